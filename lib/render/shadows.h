// The shadows of the fixed-function frame, drawn after the render lists in
// this order.
#pragma once

namespace KXL {

// Blob shadows of the models whose shadow kind asks for one.
void BlobShadowDraw();
// Shadows flattened onto the models' shadow planes.
void PlanarShadowDraw();
// Stencil shadow volumes.
void ShadowVolumeRender();

}  // namespace KXL
