// The promises of an imported model (models/import/import_model.h) checked
// in one place, for the reader tests and the fuzz targets. Platform-free.
#pragma once

#include <cmath>
#include <cstddef>

#include "models/import/import_model.h"

namespace kxtest {

// Null when `m` keeps every promise, else what it breaks.
inline const char* ImportProblem(const KXL::ImportModel& m) {
  using KXL::ImportOutcome;
  if (m.Outcome == ImportOutcome::Refused) {
    const bool empty = m.Positions.empty() && m.Normals.empty() && m.Colors.empty() && m.Uvs.empty() &&
                       m.Faces.empty() && m.Materials.empty() && m.Textures.empty() && m.TableTextures.empty();
    if (!empty) return "a refused model holds data";
    return m.Note == KXL::ImportNote::Refused ? nullptr : "a refused model without its note";
  }
  if (m.Note == KXL::ImportNote::Refused) return "a loaded model with the refused note";
  if (m.Materials.empty() || m.Materials.size() > size_t(KXL::kImportMaterialMax)) return "material count";
  if (m.Textures.empty() || m.Textures.size() > size_t(KXL::kImportTextureMax)) return "texture count";
  if (m.Textures[0].Used != 0) return "texture 0 names a file";
  for (const auto& t : m.Textures)
    if (t.Name.size() > KXL::kImportNameMax || (t.Used == 1) == t.Name.empty()) return "texture name";
  for (const auto& mat : m.Materials) {
    if (mat.Name.size() > KXL::kImportNameMax) return "material name";
    if (mat.TextureIndex < 0 || size_t(mat.TextureIndex) >= m.Textures.size()) return "material texture";
  }
  const size_t normals = m.Normals.empty() ? 1 : m.Normals.size();
  for (const auto& f : m.Faces) {
    if (f.CornerCount < 1 || f.CornerCount > KXL::kImportCornerMax) return "corner count";
    if (f.Material < 0 || size_t(f.Material) >= m.Materials.size()) return "face material";
    for (int c = 0; c < KXL::kImportCornerMax; ++c) {
      const auto& k = f.Corners[c];
      if (k.Position < 0 || size_t(k.Position) >= m.Positions.size()) return "position index";
      if (k.Normal < 0 || size_t(k.Normal) >= normals) return "normal index";
      if (k.Color < 0 || size_t(k.Color) >= m.Colors.size()) return "colour index";
      if (k.Uv < 0 || size_t(k.Uv) >= m.Uvs.size()) return "uv index";
    }
  }
  return nullptr;
}

}  // namespace kxtest

#include <cstdio>
#include <cstdlib>

namespace kxtest {

// The fuzz targets' body: parses with the default limits and with small
// ones (so the cutting paths run too) and aborts on a broken promise.
template <typename Parse>
int ImportFuzzOne(Parse parse, const uint8_t* data, size_t size) {
  KXL::ImportLimits small;
  small.Faces = 5;
  small.Vertices = 12;
  for (const KXL::ImportLimits& limits : {KXL::ImportLimits{}, small}) {
    const KXL::ImportModel m = parse(data, size, limits);
    if (const char* problem = ImportProblem(m)) {
      std::fprintf(stderr, "import promise broken: %s\n", problem);
      std::abort();
    }
    char line[600];
    KXL::ImportLogFormat(m, "fuzz.file", line, sizeof line);
  }
  return 0;
}

}  // namespace kxtest
