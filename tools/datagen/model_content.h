// The humanoid models of the 3D samples, with their textures, written below
// the working directory.
#pragma once

namespace datagen {

// "Morvix_2006\woman.KXP": vbtype_sample's figure, finely cut (about 7500
// triangles, all in one material, so every draw type has one large batch).
bool WomanContentWrite();

// "Morvix_2005\ケルバン.KXP": bones_sample's figure, coarser (about 1400
// triangles) in three materials over two textures.
bool KelvanContentWrite();

}  // namespace datagen
