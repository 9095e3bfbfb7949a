// The render lists over the library's scene: the model store, the render
// companions, the particle effects and the device's view transform. Main
// thread, inside the LibraryLock held by the scene frame.
#pragma once

#include "render/render_lists.h"

namespace KXL {

// True when the object exists, is in use, visible, not hidden this frame and
// names a model.
bool ObjectDrawableCheck(const OBJECT* object);

// The frame's gathering of the objects of `objects` into the renderer's
// lists, with keys from the device's current view transform.
void RenderListBuild(ObjectTable* objects);
// The fixed-function drawing of both lists, each entry under its world
// transform, through the renderer's material drawing.
void RenderListDraw(ObjectTable* objects);

}  // namespace KXL
