// KXP parsing into a new model, then what the load road and the model
// operations do with an accepted result: the load's finishing steps (normals,
// texture paths), auto-binding, a weld, a quad split and a UV scroll step.
#include <cstddef>
#include <cstdint>

#include "models/kxp_reader.h"
#include "models/model_edit.h"
#include "models/model_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const KXL::ModelDefaults defaults = {"Data", false};
  std::unique_ptr<KXL::ModelData> model = KXL::ModelNew(defaults);
  KXL::KxpReadInfo info;
  const KXL::KxpRead result = KXL::KxpParse(data, size, model.get(), defaults, &info);
  if (result == KXL::KxpRead::TooOld || result == KXL::KxpRead::TooNew) return 0;
  KXL::KxpLoadFinish(model.get(), info.Version, "Data\\fuzz.kxp");
  KXL::Vec3 bind[KXL::kModelBoneMax];
  KXL::ModelBindPositionsGet(*model, bind);
  KXL::ModelAutoBind(model.get(), bind);
  KXL::ModelUvScroll(model.get());
  KXL::ModelWeld(model.get());
  // Each split multiplies the quads by four: one pass on a small model.
  if (model->FaceCount < 2000) KXL::ModelQuadSplit(model.get(), 0);
  KXL::ModelVBTypeSet(model.get(), KXL::VB_TYPE::DISPLACEMENT, false);
  KXL::ModelNormalCalc(model.get());
  return 0;
}
