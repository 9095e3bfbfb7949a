// The 3D object family of `KX`, on the scene's object table.
#include "core/system/platform_seams.h"
#include "kxlib/model.h"
#include "models/objects.h"

namespace KXL {

int32_t ModelApi::ObjectCreate() {
  const int32_t id = SceneObjects().Create();
  // A refused creation made no object to trace.
  if (id >= 0) seams::TraceWrite(kObjectCreateTrace, id);
  return id;
}

OBJECT* ModelApi::ObjectGet(int32_t id) const { return SceneObjects().Get(id); }

int32_t ModelApi::ObjectCount() const { return SceneObjects().Count(); }

OBJECT* ModelApi::ObjectDelete(int32_t id) { return SceneObjects().Delete(id); }

void ModelApi::ObjectMatrixUpdate(int32_t id) { SceneObjects().MatrixUpdate(id); }

}  // namespace KXL
