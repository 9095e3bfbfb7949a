// Writes KXP model files from a description, laid out by the format's own
// table of versions (not by the library's reader), so the tests, the fuzz
// seeds, the benchmarks and the data generator get exactly the bytes a model
// of each version holds. Any field can then be broken: the writer lists the
// offset and width of every count, corner count, string length and index it
// wrote, for a test to overwrite (KxpPatch), and kxtest::Prefix cuts a file
// anywhere. Platform-free, no GoogleTest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace kxtest {

using F2 = std::array<float, 2>;
using F3 = std::array<float, 3>;
using F4 = std::array<float, 4>;

struct KxpSkin {
  uint8_t bone0 = 0, bone1 = 0;
  float weight = 1.0f;
  int32_t auto_bind = 0;  // a byte from 2008000, an int32 before
};

struct KxpCorner {
  int32_t position = 0, normal = 0, color = 0, uv = 0;  // uint16 before 2006000
};

struct KxpFace {
  int32_t lead = 0;  // the int32 before the corners of 2004002 and 2005000
  std::vector<KxpCorner> corners;
  int32_t material = 0;
};

struct KxpTexture {
  int32_t used = 0;   // the name follows when non-zero
  std::string name;
};

struct KxpSubMesh {
  std::vector<F3> positions, normals;  // every array has positions.size() entries
  std::vector<F4> colors;
  std::vector<F2> uvs;
  std::vector<KxpSkin> skin;
  std::vector<KxpFace> faces;  // in the 2006000 face layout
};

struct KxpMaterial {
  std::string name = "mat";
  int32_t texture = 0;
  F4 color = {200, 200, 200, 255};
  int32_t draw_mode = 4;
  uint8_t draw_mode_extra = 0;
  F4 extra = {0, 0, 1, 1};
  int32_t double_sided = 0, extra_int = 4, mirror = 0, specular_on = 0;
  std::array<int32_t, 3> specular = {64, 64, 64};
  // The 34-byte extension, from 2008000.
  uint8_t textured = 1;
  int16_t textured_value = 0;
  uint8_t extra_flag = 0;
  int16_t extra_flag_value = 1;
  uint8_t glow = 0;
  float glow_value = 1;
  uint8_t extra_flag2 = 0;
  float extra_flag2_value = 1;
  uint8_t bump_on = 0;
  int16_t bump_texture = 0;
  uint8_t displacement_on = 0;
  int16_t displacement_texture = 0;
  float displacement_scale = 1;
  uint8_t reflective = 0;
  int16_t reflective_value = 0;
  uint8_t reflectivity_on = 0;
  float reflectivity = 1;
  KxpSubMesh sub_mesh;  // 2009000
  // Trailer values, from 2008000 (UV scroll from 2009000; the speeds are
  // written only when uv_scroll is exactly 1).
  uint8_t alpha_test = 0;
  int16_t alpha_ref = 1;
  uint8_t uv_scroll = 0;
  float scroll_u = 0, scroll_v = 0;
};

struct KxpMaterialKey {
  int32_t frame = 0;
  int16_t value = 0;
  int16_t texture = 0;
  std::array<uint32_t, 4> extra = {0, 0, 0, 0};
};

struct KxpMotion {
  int32_t lead = 0;  // the int32 that starts a motion record
  // Tracks from 2006000, one per material of the model; materials beyond the
  // list get a track of no keys.
  std::vector<std::vector<KxpMaterialKey>> tracks;
  std::string name = "motion";
  int32_t frames = 60;
  uint8_t loop = 1;    // trailer, from 2008000
  int16_t next = -1;
};

struct KxpKey {
  int32_t frame = 0;
  F3 position = {0, 0, 0};
  F4 rotation = {0, 0, 0, 1};
  F3 scale = {1, 1, 1};
};

struct KxpBone {
  std::string name = "bone";
  int32_t parent = 0;
  F3 position = {0, 0, 0};
  F4 rotation = {0, 0, 0, 1};
  F3 scale = {1, 1, 1};
  // One list per motion of the model (missing lists are written empty). In
  // 2004002 only the first list's length is written.
  std::vector<std::vector<KxpKey>> keys;
};

struct KxpModel {
  std::string magic = "KXP";
  // 2004002, 2005000, 2006000, 2008000 or 2009000 pick a layout; any other
  // version is written with the layout of the newest one below it (the
  // oldest's below 2004002).
  int32_t version = 2009000;
  std::vector<F3> positions, normals;
  std::vector<F4> colors;
  std::vector<F2> uvs;
  std::vector<KxpSkin> skin;  // one per position (missing entries written rigid)
  std::vector<KxpFace> faces;
  std::vector<KxpTexture> textures;
  int16_t extra_int = 0;  // the pair after the textures, from 2006000
  float extra_float = 1;
  std::vector<KxpMaterial> materials;
  int32_t lighting = 1, vertex_colors = 0, immediate_draw = 0;
  float normal_offset = 1;
  int16_t subdivision = 4;  // from 2006000
  std::vector<KxpMotion> motions;  // from 2005000
  std::vector<KxpBone> bones;
};

// A field the writer wrote, for a test to overwrite: `size` bytes (1, 2 or 4)
// at `offset`. Names: "position count", "normal count", "color count",
// "uv count", "face count", "face 2 corner count", "face 2 corner 1 position",
// "face 2 material", "texture count", "texture 1 name length", "material
// count", "material 0 name length", "material 0 texture", "material 0 sub-mesh
// vertex count", "material 0 sub-mesh face count", "material 0 sub-mesh face
// 1 corner 0 position", "motion count", "motion 1 track 0 key count", "motion
// 1 track 0 key 2 texture", "motion 1 name length", "bone count", "bone 3 name
// length", "bone 3 parent", "bone 3 motion 1 key count", "material 0 uv
// scroll", "motion 1 next".
struct KxpField {
  std::string name;
  size_t offset;
  size_t size;
};

// The bytes of `model`; `fields`, when given, receives every field above.
Bytes KxpFile(const KxpModel& model, std::vector<KxpField>* fields = nullptr);

// The field called `name`, or null.
const KxpField* KxpFieldFind(const std::vector<KxpField>& fields, const std::string& name);

// Overwrites a field with `value` (its low `size` bytes, little-endian).
void KxpPatch(Bytes* bytes, const KxpField& field, int64_t value);

// One model per version with something in every section that version holds:
// a triangle and a quad over five positions, two normals, colours and uvs,
// three textures (entry 0 unused), two materials (the second textured, with a
// sub-mesh and UV scroll from 2009000), two motions with material tracks and
// trailer values, three bones with keys. The file a parser must read whole,
// and the fuzzer's seeds.
KxpModel KxpRichModel(int32_t version);

// A grid of `columns` x `rows` quads (two triangles each, shared positions),
// one material, `bones` bones in a chain and `motions` motions of `keys` keys
// per bone: a large model for benchmarks.
KxpModel KxpGridModel(int32_t columns, int32_t rows, int32_t bones, int32_t motions, int32_t keys);

}  // namespace kxtest
