#include "models/model_import.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/display/device.h"
#include "models/model_hooks.h"
#include "core/system/lib_scene.h"
#include "kxlib/kx.h"
#include "models/import/dxf_reader.h"
#include "models/import/import_store.h"
#include "models/import/lwo_reader.h"
#include "models/import/mqo_reader.h"
#include "models/import/mx_reader.h"
#include "models/import/rok_reader.h"
#include "models/model_store.h"
#include "models/x_import.h"

namespace KXL {
namespace {

using Parser = ImportModel (*)(const void* data, size_t size, const ImportLimits& limits);

ImportLimits LimitsNow() {
  ImportLimits limits;
  limits.Faces = LibCapacity;
  limits.Vertices = LibVertexMax;
  return limits;
}

// The companion holds every texture entry of the model; each named one is
// loaded, by its name against the working directory.
void TexturesLoad(int32_t id, const ModelData* m, RenderCompanion* c) {
  if (!c) return;
  const size_t count = size_t(m->TextureCount < 0 ? 0 : m->TextureCount);
  if (c->Textures.size() < count) c->Textures.resize(count, nullptr);
  if (c->ImageInfo.size() < count) c->ImageInfo.resize(count, D3DXIMAGE_INFO{});
  for (size_t t = 1; t < count && t < m->Textures.size(); ++t) {
    if (m->Textures[t].Used == 1) ModelTextureLoad(id, int32_t(t), m->Textures[t].Name);
  }
}

// Stores `in` into the looked-up model with its textures and log line; the
// model, or null when the id has none.
ModelData* Store(int32_t id, const ModelFile& file, const ImportModel& in, const ImportStoreSteps& steps) {
  ModelData* m;
  RenderCompanion* c;
  ModelLookUp(id, &m, &c);
  if (!m) return nullptr;
  ImportStore(in, file.Path, steps, m);
  char line[600];
  if (ImportLogFormat(in, file.Path, line, sizeof line)) KX.LogPrint("%s", line);
  if (in.Outcome == ImportOutcome::Loaded) TexturesLoad(id, m, c);
  return m;
}

ImportModel Parse(Parser parse, const ModelFile& file) {
  return parse(file.Bytes->data(), file.Bytes->size(), LimitsNow());
}

// Parse and store; true when the file loaded, which then resets the frame
// timer when `timer_reset` is set.
bool PlainLoad(int32_t id, const ModelFile& file, Parser parse, bool timer_reset) {
  const ImportModel in = Parse(parse, file);
  if (!Store(id, file, in, {}) || in.Outcome != ImportOutcome::Loaded) return false;
  if (timer_reset) KX.FrameTimerReset();
  return true;
}

}  // namespace

bool RokLoad(int32_t id, const ModelFile& file) { return PlainLoad(id, file, RokParse, true); }

bool MxLoad(int32_t id, const ModelFile& file) {
  ModelData* m;
  ModelLookUp(id, &m, nullptr);
  if (!m) return false;
  // The road hands over the model's own Path, which the reset rewrites.
  const std::string path = file.Path;
  const ModelFile kept{path.c_str(), file.Version, file.Bytes};
  // A new model again, in place: the slot's record stays where the main
  // thread may be looking at it, and a release asked for meanwhile stays.
  ModelResetKeepingRelease(m, ModelDefaults{KX.DataFolder, ModelToonShading()});

  const ImportModel in = Parse(MxParse, file);
  ImportStoreSteps steps;
  steps.Weld = true;
  steps.SkinAutoBind = 1;
  // The program's texture-id entries 1, 2, ... name the file's textures, as
  // programs that draw mx models with them expect.
  for (size_t k = 0; k < in.TableTextures.size() && k + 1 < std::size(KX.TextureIdTable); ++k)
    KX.TextureIdTable[k + 1].TextureSlotLoad(in.TableTextures[k].c_str());
  Store(id, kept, in, steps);
  return true;
}

bool MqoLoad(int32_t id, const ModelFile& file) { return PlainLoad(id, file, MqoParse, false); }

bool LwoLoad(int32_t id, const ModelFile& file) {
  const ImportModel in = Parse(LwoParse, file);
  ModelData* m = Store(id, file, in, {});
  if (!m || in.Outcome != ImportOutcome::Loaded) return false;
  for (float& s : m->ColorScale) s = 255.0f;
  return true;
}

bool DxfLoad(int32_t id, const ModelFile& file) { return PlainLoad(id, file, DxfParse, true); }

bool XLoad(int32_t id, const ModelFile& file) {
  XMeshRead read;
  const ImportModel in = XMeshParse(file.Bytes->data(), file.Bytes->size(), Device, LimitsNow(), &read);
  // A file the X loader refuses leaves even the file name as it was.
  if (read == XMeshRead::Refused) return false;
  ModelData* m = Store(id, file, in, {});
  if (!m) return false;
  for (float& s : m->ColorScale) s = 255.0f;
  const int32_t bones = std::min(m->BoneCount, kModelBoneMax);
  for (int32_t b = 0; b < bones; ++b) {
    m->Bones[b].KeyLists.resize(1);
    m->Bones[b].KeyLists[0].resize(16, kBoneKeyIdentity);
  }
  return read == XMeshRead::Loaded;
}

}  // namespace KXL
