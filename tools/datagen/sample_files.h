#pragma once

// The data files of the sample programs.

// draw2d_sample: into folder `dir`, "KX.bmp" (64 x 64 logo whose top rows are
// pure black, the colour key), "moyou1.bmp" (64 x 64 checker of 16-pixel
// cells) and "tex.jpg" (128 x 128 in four flat quadrants; needs a display).
bool Draw2dFilesWrite(const char* dir);

// The colours the pictures use (0xRRGGBB), for the smoke run's checks.
constexpr unsigned kLogoGround = 0xF0A020;
constexpr unsigned kLogoInk = 0xFFFFFF;
constexpr unsigned kMoyouA = 0x30B050;
constexpr unsigned kMoyouB = 0xF0E8A0;
constexpr unsigned kQuadrants[4] = {0xD02828, 0x28C040, 0x2850D8, 0xE8D028};
