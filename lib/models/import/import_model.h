// What the importers of the foreign model formats (rok, mx, Metasequoia,
// LightWave, DXF) make of a file: the geometry, materials and texture names of
// one model, shaped like the model record so that storing it is a copy.
// Platform-free: the caller reads the file, stores the result into its model,
// loads the textures named here and logs the line ImportLogFormat gives.
//
// Storing a Loaded result: the counts are the sizes of the vectors; every
// index a face holds is below the size of the array it indexes, except the
// normal index, which is 0 when `Normals` is empty (the stored model then
// takes the computed vertex normals: import_store.h). `Materials` holds at least one entry and `Textures` at least
// entry 0, which names nothing. A Refused result stores nothing but the file
// name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kxlib/math.h"

namespace KXL {

constexpr int32_t kImportCornerMax = 4;
constexpr int32_t kImportMaterialMax = 256;
constexpr int32_t kImportTextureMax = 256;  // entries, the unnamed entry 0 included
constexpr size_t kImportNameMax = 255;      // bytes of a name, without its terminator

// How much of a model the library holds: `Faces` is the face capacity and
// `Vertices` the vertex maximum (four times the capacity by default).
struct ImportLimits {
  int32_t Faces = 65000;
  int32_t Vertices = 4 * 65000;
};

struct ImportColor {
  float r, g, b, a;  // 0..255
};

struct ImportUv {
  float u, v;
};

struct ImportCorner {
  int32_t Position;
  int32_t Normal;
  int32_t Color;
  int32_t Uv;
};

struct ImportFace {
  uint8_t CornerCount;  // 1 to 4 (rok, mx, DXF: 3 or 4; Metasequoia 2 to 4; LightWave 1 to 4)
  ImportCorner Corners[kImportCornerMax];  // unused corners are all 0
  int32_t Material;
};

// The material fields an importer writes; the rest keep the new-material
// values. The defaults here are those values.
struct ImportMaterial {
  std::string Name;      // Shift-JIS bytes, at most 255, stored when Named
  bool Named = false;    // false: the new-material name stays
  int32_t TextureIndex = 0;
  ImportColor Color = {200, 200, 200, 255};
  int32_t DrawMode = 4;
  uint8_t Tag = 0;       // the unnamed byte after DrawMode
  int32_t DoubleSided = 0;
  int32_t Mirror = 0;
};

struct ImportTexture {
  int32_t Used = 0;  // 1: `Name` is a texture file to load
  std::string Name;  // Shift-JIS bytes, at most 255
};

enum class ImportOutcome {
  Loaded,   // store everything
  Refused,  // the file does not follow its format: store only the file name
};

// What a load met besides the model; ImportLogFormat says which are logged.
enum class ImportNote {
  None,
  Refused,      // the file was refused
  FacesCut,     // faces beyond the capacity were dropped
  VerticesCut,  // vertices beyond the vertex maximum were dropped (with the
                // faces that use them)
};

struct ImportModel {
  ImportOutcome Outcome = ImportOutcome::Refused;
  std::vector<Vec3> Positions;
  std::vector<Vec3> Normals;
  std::vector<ImportColor> Colors;
  std::vector<ImportUv> Uvs;
  std::vector<ImportFace> Faces;
  std::vector<ImportMaterial> Materials;
  std::vector<ImportTexture> Textures;
  // Names loaded into the program's texture table from entry 1 on (mx only).
  std::vector<std::string> TableTextures;
  ImportNote Note = ImportNote::None;
  int32_t NoteCount = 0;  // the count the file brought (FacesCut, VerticesCut)
  int32_t NoteMax = 0;    // the limit it met
};

inline constexpr char kImportFacesCutLog[] = "%s : ポリゴン数 %d ( 最大%dを超えています )";

// Formats the model's log line for the file at `path` into `out` of `size`
// bytes; false (and `out` empty) when the model has nothing to log: only
// dropped faces are logged, a refused file and dropped vertices are not.
bool ImportLogFormat(const ImportModel& model, const char* path, char* out, size_t size);

// Helpers the importers share.

// A model in its loaded shape: one default material, texture entry 0.
ImportModel ImportLoadedStart();
// Refuses the model: everything is dropped, the note says so.
ImportModel ImportRefused();
// Records that `count` items met the limit `max` (the first note stays).
void ImportNoteSet(ImportModel* model, ImportNote note, int64_t count, int32_t max);
// Cuts a name to kImportNameMax bytes without splitting a Shift-JIS character.
std::string ImportNameCut(const char* text, size_t length);

}  // namespace KXL
