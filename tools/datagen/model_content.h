// The humanoid models of the 3D samples, with their textures, written below
// the working directory.
#pragma once

namespace datagen {

// "Morvix_2006\woman.KXP" (WomanStyle) with its texture.
bool WomanContentWrite();

// "Morvix_2005\ケルバン.KXP" (KelvanStyle) with its textures.
bool KelvanContentWrite();

}  // namespace datagen
