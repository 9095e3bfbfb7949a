// The multi-part motion objects of the fixed-function frame.
#pragma once

#include "render/draw_types.h"

namespace KXL {

// The frame's first 3D step, before the render lists: every part 1.. of every
// slot in use whose drawn flag is 1 and whose model exists, under its part
// matrix times the object placement, through PartDraw; a part whose model is
// not ready yet (still loading) is left out. Nothing while the
// screen-layout group is 14 to 18.
void PartsObjectDraw();

// The shader frame draws no multi-part object: while a slot is in use there,
// the log says so once.
void PartsObjectShaderFrameNote();

// The `part` column of GROUP: such a part is not drawn; the log says so once
// per model id.
void GroupPartSkip(const MaterialDrawCall& call);

// The log line of GroupPartSkip (one %d: the model id).
inline constexpr char kGroupPartLog[] = "PartsObjectDraw: GROUP model %d is not drawn as a part";
inline constexpr char kPartsShaderLog[] = "PartsObjectDraw: multi-part objects are drawn only with shader mode off";

}  // namespace KXL
