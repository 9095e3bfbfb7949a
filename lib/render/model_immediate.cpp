#include "render/model_immediate.h"

namespace KXL {

// The immediate (outline) pass is not built yet: a model's ImmediateDraw
// byte draws nothing.
void ModelImmediateDraw() {}

}  // namespace KXL
