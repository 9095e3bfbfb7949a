// The models' immediate pass (their outlines), the last 3D step of the
// fixed-function frame.
#pragma once

namespace KXL {

void ModelImmediateDraw();

}  // namespace KXL
