#include "render/parts_draw.h"

namespace KXL {

// Multi-part motion objects are not built yet: there is none to draw.
void PartsObjectDraw() {}

}  // namespace KXL
