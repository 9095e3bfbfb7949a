// The multi-part motion objects of the fixed-function frame.
#pragma once

namespace KXL {

// The frame's first 3D step, before the render lists.
void PartsObjectDraw();

}  // namespace KXL
