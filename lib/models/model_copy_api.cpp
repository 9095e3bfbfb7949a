// The model copies of `KX` by id, on the models of the model store. Kept
// apart from the object family: only programs that copy models need the
// store's look-up.
#include "kxlib/model.h"
#include "models/model_edit.h"

namespace KXL {

bool ModelApi::ModelCopy(int32_t src, int32_t dst, bool reallocate) {
  return ModelCopyById(ModelGet, src, dst, reallocate);
}

bool ModelApi::ModelMaterialCopy(int32_t src, int32_t src_material, int32_t dst,
                                 int32_t dst_material) {
  return ModelMaterialCopyById(ModelGet, src, src_material, dst, dst_material);
}

}  // namespace KXL
