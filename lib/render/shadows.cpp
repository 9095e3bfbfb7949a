#include "render/shadows.h"

namespace KXL {

// Shadows are not built yet: a model's shadow kind draws nothing.
void BlobShadowDraw() {}
void PlanarShadowDraw() {}
void ShadowVolumeRender() {}

}  // namespace KXL
