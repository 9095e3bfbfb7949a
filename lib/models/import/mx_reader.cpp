/*
 * Decodes an mx file in one pass over three sections that follow a fixed header: a table of
 * texture size pairs, fixed-size quad records, and 16-byte texture names. MxParse takes the
 * section sizes from the header and copies the size table into pairs. It counts whole records and
 * names with SectionItems, then builds the texture list from the names. Each record from
 * RecordRead becomes one four-corner face with its own four positions, normals, colours and uvs,
 * and UvDivide turns texel uvs into fractions using the size pair at texture number + 1.
 */
#include "models/import/mx_reader.h"

#include <algorithm>
#include <cstring>

#include "core/base/byte_reader.h"

namespace KXL {
namespace {

constexpr size_t kSizeTableBytes = kMxSizeUnit * kMxSizeUnitMax;
// 2,040 bytes hold 255 float pairs; pair k + 1 belongs to texture k, and pair 0 serves untextured
// faces.
constexpr int32_t kSizePairs = int32_t(kSizeTableBytes / 8);

// Fields in record order: 40 floats (160 bytes), then the 4-byte colour and two 2-byte numbers,
// 168 bytes in all.
struct MxRecord {
  float position[4][4];
  float normal[4][4];
  float uv[4][2];
  uint32_t colour;
  int16_t texture;
  int16_t material;
};

bool RecordRead(ByteReader& in, MxRecord* r) {
  for (auto& p : r->position)
    for (float& v : p) in.F32(&v);
  for (auto& n : r->normal)
    for (float& v : n) in.F32(&v);
  for (auto& t : r->uv)
    for (float& v : t) in.F32(&v);
  in.U32(&r->colour);
  in.I16(&r->texture);
  in.I16(&r->material);
  return in.Ok();
}

// A section of `declared` bytes at `offset`: how many whole items of
// `item` bytes it holds, at most `max` and at most what the file has.
int32_t SectionItems(size_t file_size, int64_t offset, int64_t declared, size_t item, int32_t max) {
  // A non-positive size or an offset past the end gives 0; e.g. 500 declared bytes with 400 left
  // give 400 / 168 = 2 records.
  if (declared <= 0 || offset >= int64_t(file_size)) return 0;
  const int64_t present = std::min<int64_t>(declared, int64_t(file_size) - offset);
  return int32_t(std::min<int64_t>(present / int64_t(item), max));
}

// A zero size gives uv 0 rather than dividing by zero.
float UvDivide(float texels, float size) { return size != 0.0f ? texels / size : 0.0f; }

}  // namespace

ImportModel MxParse(const void* data, size_t size, const ImportLimits& limits) {
  if (!data) size = 0;
  ByteReader in(data, size);
  int32_t header[8] = {};
  for (int32_t& h : header) in.I32(&h);
  // Header words 2, 4 and 6 give the three section sizes.
  const int64_t sizes_bytes = std::max(header[2], 0);
  const int64_t faces_bytes = std::max(header[4], 0);
  const int64_t names_bytes = std::max(header[6], 0);
  const int64_t sizes_at = kMxHeaderSize;
  const int64_t faces_at = sizes_at + sizes_bytes;
  const int64_t names_at = faces_at + faces_bytes;

  // The size table is taken in whole units; what the file lacks stays zero.
  float pairs[kSizePairs][2] = {};
  {
    // Whole units only, e.g. 130 declared bytes give 2 units (120 bytes), fewer when the file ends
    // sooner.
    const int32_t units = int32_t(std::min<int64_t>(sizes_bytes / int64_t(kMxSizeUnit), kMxSizeUnitMax));
    const int64_t available = std::max<int64_t>(0, int64_t(size) - sizes_at);
    const size_t bytes = size_t(std::min<int64_t>(int64_t(units) * int64_t(kMxSizeUnit), available));
    // With no bytes the pointer is not moved past the data.
    ByteReader table(static_cast<const uint8_t*>(data) + (bytes ? sizes_at : 0), bytes);
    for (int32_t k = 0; k < kSizePairs && table.Remaining() >= 8; ++k) {
      table.F32(&pairs[k][0]);
      table.F32(&pairs[k][1]);
    }
  }

  const int32_t name_count = SectionItems(size, names_at, names_bytes, kMxNameSize, kMxNameMax);
  int32_t face_count = SectionItems(size, faces_at, faces_bytes, kMxFaceSize, kMxFaceMax);

  ImportModel m = ImportLoadedStart();
  // Each face needs four vertices, so the face limit is also capped at limits.Vertices / 4; e.g.
  // limits of 1000 faces and 2000 vertices keep 500.
  const int32_t fitting = std::max(0, std::min(limits.Faces, limits.Vertices / 4));
  if (face_count > fitting) {
    ImportNoteSet(&m, ImportNote::FacesCut, face_count, limits.Faces);
    face_count = fitting;
  }

  // Names: texture k + 1 for record k, so that a face's texture number + 1
  // is the texture it shows even when an earlier record is empty.
  const int32_t texture_count = std::min(name_count, kImportTextureMax - 1);
  // Entry 0 stays default, so texture number k lands in slot k + 1.
  m.Textures.resize(size_t(texture_count) + 1);
  for (int32_t k = 0; k < texture_count; ++k) {
    const char* record = static_cast<const char*>(data) + names_at + int64_t(k) * int64_t(kMxNameSize);
    const void* end = std::memchr(record, 0, kMxNameSize);
    // A name without a NUL uses all 16 bytes.
    const size_t length = end ? size_t(static_cast<const char*>(end) - record) : kMxNameSize;
    // An empty name leaves its slot default and adds no table entry, so TableTextures may hold
    // fewer entries than there are names.
    if (length == 0) continue;
    const std::string file = std::string(record, length) + ".bmp";
    m.Textures[size_t(k) + 1] = ImportTexture{1, file};
    m.TableTextures.push_back(file);
  }
  m.Materials.resize(size_t(std::max(name_count, 1)));

  ByteReader faces(face_count ? static_cast<const uint8_t*>(data) + faces_at : nullptr,
                   size_t(face_count) * kMxFaceSize);
  m.Faces.reserve(size_t(face_count));
  for (int32_t i = 0; i < face_count; ++i) {
    MxRecord r{};
    if (!RecordRead(faces, &r)) break;
    // The last test keeps the size-pair index texture + 1 inside the table.
    const bool textured = r.texture >= 0 && r.texture < texture_count && r.texture + 1 < kSizePairs;
    const int32_t texture = textured ? r.texture : -1;
    const int32_t material = r.material >= 0 && r.material < kImportMaterialMax ? r.material : 0;
    if (size_t(material) >= m.Materials.size()) m.Materials.resize(size_t(material) + 1);
    // Several faces sharing a material overwrite this, so the last face decides.
    m.Materials[size_t(material)].TextureIndex = texture + 1;
    const float* pair = pairs[texture + 1];
    // Bits 16 to 23 are red, 8 to 15 green and 0 to 7 blue, e.g. 0x00FF8000 gives (255, 128, 0).
    const ImportColor colour{float((r.colour >> 16) & 0xFF), float((r.colour >> 8) & 0xFF),
                             float(r.colour & 0xFF), 255};
    ImportFace face{};
    face.CornerCount = 4;
    face.Material = material;
    for (int c = 0; c < 4; ++c) {
      // Corner c takes record position and normal 3 - c.
      const float* p = r.position[3 - c];
      const float* n = r.normal[3 - c];
      const int32_t index = int32_t(m.Positions.size());
      m.Positions.push_back(Vec3{p[0], -p[1], -p[2]});
      m.Normals.push_back(Vec3{n[0], -n[1], -n[2]});
      m.Colors.push_back(colour);
      m.Uvs.push_back(ImportUv{UvDivide(r.uv[c][0], pair[0]), UvDivide(r.uv[c][1], pair[1])});
      // All four indices point at the corner's own new entry, 4i + c.
      face.Corners[c] = ImportCorner{index, index, index, index};
    }
    m.Faces.push_back(face);
  }
  return m;
}

}  // namespace KXL
