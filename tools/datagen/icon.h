#pragma once

// Writes the programs' window icon (32x32 and 16x16, 32-bit) to `path`.
bool IconWrite(const char* path);
