// The bump-mapped ground of the library's data folder, written below the
// working directory: "BumpGround\BumpGround.x" (a flat square of 100 x 100
// units at y = 0 in 20 x 20 quads facing up, its picture repeated every 10
// units), "BumpGround\BumpGround.jpg" (a pavement of stone blocks) and
// "BumpGround\BumpGroundNormal.tga" (the blocks' relief as a normal map).
#pragma once

namespace datagen {

// Writes the three files; the picture needs a display (D3DX encodes it).
bool GroundContentWrite();

}  // namespace datagen
