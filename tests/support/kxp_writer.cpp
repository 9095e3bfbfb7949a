/*
 * Builds KXP model bytes from a KxpModel in one pass. KxpFile maps the version to one of five
 * layouts, then writes positions, skins, faces, textures, materials, motions, bones and the
 * trailer in file order, and each helper checks that layout for the parts it holds. Counts, string
 * lengths and indices go through Writer::Field, which can append each one's name, offset and width
 * to a list before writing it. KxpFieldFind and KxpPatch use that list to rewrite those bytes in
 * place. KxpRichModel and KxpGridModel build models for KxpFile.
 */
#include "support/kxp_writer.h"

#include <cmath>
#include <initializer_list>

namespace kxtest {
namespace {

// Picks the newest layout at or below `version`. For example, 2008500 gives 2008000, and every
// version under 2005000, including those under 2004002, gives 2004002. The result, not the
// version, decides every branch below.
int32_t Layout(int32_t version) {
  if (version >= 2009000) return 2009000;
  if (version >= 2008000) return 2008000;
  if (version >= 2006000) return 2006000;
  if (version >= 2005000) return 2005000;
  return 2004002;
}

class Writer {
 public:
  Writer(int32_t layout, std::vector<KxpField>* fields) : layout_(layout), fields_(fields) {}

  int32_t Layout() const { return layout_; }
  ByteWriter& Out() { return w_; }

  // A field a test may want to break, `size` bytes wide.
  void Field(const std::string& name, int64_t v, size_t size) {
    // The entry records the offset before the write, so it points at the field's first byte. A
    // size of 1 or 2 picks U8 or U16; any other size writes four bytes.
    if (fields_) fields_->push_back({name, w_.Size(), size});
    if (size == 1) {
      w_.U8(uint32_t(v));
    } else if (size == 2) {
      w_.U16(uint32_t(v));
    } else {
      w_.U32(uint32_t(v));
    }
  }
  void Str(const std::string& name, const std::string& s) {
    // The length is a four-byte field named after the string, so "texture 1" gives "texture 1 name
    // length". The characters follow it.
    Field(name + " name length", int64_t(s.size()), 4);
    w_.Chars(s);
  }
  template <size_t N>
  void Floats(const std::array<float, N>& v) {
    for (float f : v) w_.F32(f);
  }
  template <size_t N>
  void FloatArrays(const std::vector<std::array<float, N>>& v) {
    for (const auto& a : v) Floats(a);
  }

 private:
  int32_t layout_;
  std::vector<KxpField>* fields_;
  ByteWriter w_;
};

void SkinWrite(Writer& w, const KxpSkin& s, bool compact) {
  if (compact) {
    // The compact form is used from 2008000 and in every sub-mesh. It stores both bone indices and
    // auto_bind as one byte each, 7 bytes per entry. The other form uses uint16 bones and an int32
    // auto_bind, 12 bytes per entry.
    w.Out().U8(s.bone0).U8(s.bone1).F32(s.weight).U8(uint32_t(s.auto_bind));
  } else {
    w.Out().U16(s.bone0).U16(s.bone1).F32(s.weight).I32(s.auto_bind);
  }
}

void SkinsWrite(Writer& w, const std::vector<KxpSkin>& skin, size_t count, bool compact) {
  // Writes exactly `count` entries. A missing entry becomes a default KxpSkin (bones 0 and 0,
  // weight 1, auto_bind 0), and entries past `count` are dropped.
  for (size_t i = 0; i < count; ++i) SkinWrite(w, i < skin.size() ? skin[i] : KxpSkin{}, compact);
}

// `wide`: int32 indices (2006000 on); else the leading int32 and uint16s.
void FaceWrite(Writer& w, const KxpFace& f, const std::string& name, bool wide) {
  // Only the narrow layouts open a face with the lead int32. A triangle takes 4 + 1 + 3 × 8 + 4 =
  // 33 bytes narrow and 1 + 3 × 16 + 4 = 53 bytes wide.
  if (!wide) w.Out().I32(f.lead);
  w.Field(name + " corner count", int64_t(f.corners.size()), 1);
  const size_t index_size = wide ? 4 : 2;
  for (size_t c = 0; c < f.corners.size(); ++c) {
    const KxpCorner& k = f.corners[c];
    const std::string corner = name + " corner " + std::to_string(c);
    w.Field(corner + " position", k.position, index_size);
    w.Field(corner + " normal", k.normal, index_size);
    w.Field(corner + " color", k.color, index_size);
    w.Field(corner + " uv", k.uv, index_size);
  }
  w.Field(name + " material", f.material, 4);
}

void SubMeshWrite(Writer& w, const KxpSubMesh& s, const std::string& name) {
  const size_t n = s.positions.size();
  // The vertex count comes from positions alone. Normals, colours, uvs and skin are each written
  // for exactly that many entries, zero-filled when short and cut when long.
  w.Field(name + " vertex count", int64_t(n), 4);
  w.FloatArrays(s.positions);
  for (size_t i = 0; i < n; ++i) w.Floats(i < s.normals.size() ? s.normals[i] : F3{0, 0, 0});
  for (size_t i = 0; i < n; ++i) w.Floats(i < s.colors.size() ? s.colors[i] : F4{0, 0, 0, 0});
  for (size_t i = 0; i < n; ++i) w.Floats(i < s.uvs.size() ? s.uvs[i] : F2{0, 0});
  SkinsWrite(w, s.skin, n, true);
  w.Field(name + " face count", int64_t(s.faces.size()), 4);
  for (size_t f = 0; f < s.faces.size(); ++f) {
    // Faces inside a sub-mesh are always wide: there is no lead int32 and every index takes four
    // bytes.
    FaceWrite(w, s.faces[f], name + " face " + std::to_string(f), true);
  }
}

void MaterialWrite(Writer& w, const KxpMaterial& m, const std::string& name) {
  w.Str(name, m.name);
  w.Field(name + " texture", m.texture, 4);
  w.Floats(m.color);
  w.Out().I32(m.draw_mode).U8(m.draw_mode_extra);
  w.Floats(m.extra);
  w.Out().I32(m.double_sided).I32(m.extra_int).I32(m.mirror).I32(m.specular_on);
  for (int32_t v : m.specular) w.Out().I32(v);
  // This is the 34-byte extension: 6 bytes for the textured and extra_flag pairs, 10 for glow and
  // extra_flag2, 3 each for bump and displacement with their two-byte texture fields, 4 for the
  // scale and 8 for reflection.
  if (w.Layout() >= 2008000) {
    w.Out().U8(m.textured).I16(m.textured_value).U8(m.extra_flag).I16(m.extra_flag_value);
    w.Out().U8(m.glow).F32(m.glow_value).U8(m.extra_flag2).F32(m.extra_flag2_value);
    w.Out().U8(m.bump_on);
    w.Field(name + " bump texture", m.bump_texture, 2);
    w.Out().U8(m.displacement_on);
    w.Field(name + " displacement texture", m.displacement_texture, 2);
    w.Out().F32(m.displacement_scale);
    w.Out().U8(m.reflective).I16(m.reflective_value).U8(m.reflectivity_on).F32(m.reflectivity);
  }
  // From 2009000 each material carries its own sub-mesh right after the extension, with field
  // names prefixed by "<material> sub-mesh".
  if (w.Layout() >= 2009000) SubMeshWrite(w, m.sub_mesh, name + " sub-mesh");
}

void MotionWrite(Writer& w, const KxpMotion& m, size_t materials, const std::string& name) {
  w.Out().I32(m.lead);
  // There is one track per material of the model, not per entry of tracks. With two materials and
  // one track, the second gets a zero key count; tracks past the material count are not written.
  if (w.Layout() >= 2006000) {
    for (size_t t = 0; t < materials; ++t) {
      static const std::vector<KxpMaterialKey> kNone;
      const std::vector<KxpMaterialKey>& keys = t < m.tracks.size() ? m.tracks[t] : kNone;
      const std::string track = name + " track " + std::to_string(t);
      w.Field(track + " key count", int64_t(keys.size()), 4);
      for (size_t k = 0; k < keys.size(); ++k) {
        // Each key is 24 bytes: an int32 frame, an int16 value, the texture as a two-byte field,
        // then four uint32s.
        w.Out().I32(keys[k].frame).I16(keys[k].value);
        w.Field(track + " key " + std::to_string(k) + " texture", keys[k].texture, 2);
        for (uint32_t v : keys[k].extra) w.Out().U32(v);
      }
    }
  }
  w.Str(name, m.name);
  w.Out().I32(m.frames);
}

void BoneWrite(Writer& w, const KxpBone& b, size_t motions, const std::string& name) {
  // The oldest layout keeps no bone name, transform or keys. Only the first motion's key count is
  // written, and 0 when the bone has no lists.
  if (w.Layout() == 2004002) {
    w.Field(name + " motion 0 key count", b.keys.empty() ? 0 : int64_t(b.keys[0].size()), 4);
    return;
  }
  w.Str(name, b.name);
  w.Field(name + " parent", b.parent, 4);
  w.Floats(b.position);
  w.Floats(b.rotation);
  w.Floats(b.scale);
  // Every motion gets a key count, 0 when the bone has fewer lists. Each key is 44 bytes: a frame,
  // then three position, four rotation and three scale floats.
  for (size_t m = 0; m < motions; ++m) {
    static const std::vector<KxpKey> kNone;
    const std::vector<KxpKey>& keys = m < b.keys.size() ? b.keys[m] : kNone;
    w.Field(name + " motion " + std::to_string(m) + " key count", int64_t(keys.size()), 4);
    for (const KxpKey& k : keys) {
      w.Out().I32(k.frame);
      w.Floats(k.position);
      w.Floats(k.rotation);
      w.Floats(k.scale);
    }
  }
}

void TrailerWrite(Writer& w, const KxpModel& model) {
  // Writes 3 bytes per material (alpha test and reference), then 3 per motion (the loop byte and
  // the two-byte "motion n next" field).
  for (size_t i = 0; i < model.materials.size(); ++i) {
    w.Out().U8(model.materials[i].alpha_test).I16(model.materials[i].alpha_ref);
  }
  for (size_t i = 0; i < model.motions.size(); ++i) {
    w.Out().U8(model.motions[i].loop);
    w.Field("motion " + std::to_string(i) + " next", model.motions[i].next, 2);
  }
  // UV scroll exists only from 2009000, as one byte per material. The two speed floats follow only
  // when that byte is exactly 1; any other value adds nothing.
  if (w.Layout() < 2009000) return;
  for (size_t i = 0; i < model.materials.size(); ++i) {
    const KxpMaterial& m = model.materials[i];
    w.Field("material " + std::to_string(i) + " uv scroll", m.uv_scroll, 1);
    if (m.uv_scroll == 1) w.Out().F32(m.scroll_u).F32(m.scroll_v);
  }
}

// A face of the given corners (built in place: GCC 12 warns wrongly about
// assigning a brace list to an empty vector).
KxpFace Face(std::initializer_list<KxpCorner> corners, int32_t material = 0, int32_t lead = 0) {
  return KxpFace{lead, std::vector<KxpCorner>(corners), material};
}

}  // namespace

Bytes KxpFile(const KxpModel& model, std::vector<KxpField>* fields) {
  // Only the layout steers what is written. The header still stores model.version as given, so
  // 2008500 is written in the 2008000 layout but keeps 2008500.
  const int32_t layout = Layout(model.version);
  Writer w(layout, fields);
  w.Out().Chars(model.magic);
  w.Out().I32(model.version);
  // The four element counts are two bytes wide before 2006000 and four after. The face count stays
  // two bytes until 2009000.
  const size_t count_size = layout >= 2006000 ? 4 : 2;
  w.Field("position count", int64_t(model.positions.size()), count_size);
  w.Field("normal count", int64_t(model.normals.size()), count_size);
  w.Field("color count", int64_t(model.colors.size()), count_size);
  w.Field("uv count", int64_t(model.uvs.size()), count_size);
  w.FloatArrays(model.positions);
  w.FloatArrays(model.normals);
  w.FloatArrays(model.colors);
  w.FloatArrays(model.uvs);
  SkinsWrite(w, model.skin, model.positions.size(), layout >= 2008000);
  w.Field("face count", int64_t(model.faces.size()), layout >= 2009000 ? 4 : 2);
  for (size_t f = 0; f < model.faces.size(); ++f) {
    FaceWrite(w, model.faces[f], "face " + std::to_string(f), layout >= 2006000);
  }
  // The texture count is two bytes in every layout. An unused entry writes only its int32 and
  // records no name-length field.
  w.Field("texture count", int64_t(model.textures.size()), 2);
  for (size_t t = 0; t < model.textures.size(); ++t) {
    w.Out().I32(model.textures[t].used);
    if (model.textures[t].used != 0) w.Str("texture " + std::to_string(t), model.textures[t].name);
  }
  // The int16 and float pair after the textures appears only from 2006000, as does the subdivision
  // int16 after the lighting values.
  if (layout >= 2006000) w.Out().I16(model.extra_int).F32(model.extra_float);
  w.Field("material count", int64_t(model.materials.size()), 4);
  for (size_t m = 0; m < model.materials.size(); ++m) {
    MaterialWrite(w, model.materials[m], "material " + std::to_string(m));
  }
  w.Out().I32(model.lighting).I32(model.vertex_colors).I32(model.immediate_draw);
  w.Out().F32(model.normal_offset);
  if (layout >= 2006000) w.Out().I16(model.subdivision);
  if (layout >= 2005000) {
    w.Field("motion count", int64_t(model.motions.size()), 4);
    for (size_t m = 0; m < model.motions.size(); ++m) {
      MotionWrite(w, model.motions[m], model.materials.size(), "motion " + std::to_string(m));
    }
  }
  w.Field("bone count", int64_t(model.bones.size()), 4);
  const size_t motions = layout >= 2005000 ? model.motions.size() : 1;
  for (size_t b = 0; b < model.bones.size(); ++b) {
    BoneWrite(w, model.bones[b], motions, "bone " + std::to_string(b));
  }
  if (layout >= 2008000) TrailerWrite(w, model);
  return w.Out().Take();
}

// Returns the first entry with that name. KxpFile appends to the list without clearing it, so with
// a list reused across files the earliest match wins.
const KxpField* KxpFieldFind(const std::vector<KxpField>& fields, const std::string& name) {
  for (const KxpField& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

void KxpPatch(Bytes* bytes, const KxpField& field, int64_t value) {
  // Writes the low `size` bytes of `value`, least significant first. For example, 0x1234 in a
  // two-byte field becomes 34 12, and -1 becomes FF FF.
  for (size_t i = 0; i < field.size; ++i) bytes->at(field.offset + i) = uint8_t(uint64_t(value) >> (8 * i));
}

KxpModel KxpRichModel(int32_t version) {
  KxpModel m;
  m.version = version;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 2}};
  m.normals = {{0, 0, -1}, {0, 1, 0}};
  m.colors = {{255, 0, 0, 255}, {0, 255, 0, 128}};
  m.uvs = {{0, 0}, {1, 1}};
  // One skin entry per position, mixing single and two-bone weights and both auto_bind values.
  m.skin = {{1, 0, 1.0f, 0}, {2, 1, 0.25f, 1}, {2, 0, 1.0f, 0}, {1, 2, 0.5f, 1}, {2, 0, 1.0f, 0}};
  // A triangle with lead 7 on material 0 and a quad on material 1; the lead is written only before
  // 2006000.
  m.faces = {Face({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 0, 1, 1}}, 0, 7),
             Face({{0, 1, 0, 0}, {3, 1, 1, 1}, {4, 0, 0, 1}, {1, 1, 1, 0}}, 1)};
  m.textures = {{0, ""}, {1, "skin.bmp"}, {1, "rock.png"}};
  m.extra_int = 0;
  m.extra_float = 2.5f;

  KxpMaterial plain;
  plain.name = "body";
  plain.color = {10, 20, 30, 255};
  plain.draw_mode = 3;
  plain.draw_mode_extra = 3;
  plain.extra = {0.5f, 0.25f, 2, 3};
  plain.double_sided = 1;
  plain.extra_int = 9;
  plain.mirror = 1;
  plain.specular_on = 1;
  plain.specular = {1, 2, 3};
  plain.textured = 0;
  plain.alpha_test = 1;
  plain.alpha_ref = 77;
  // The second material fills the extension, sub-mesh and UV scroll fields; layouts before 2008000
  // or 2009000 leave them out.
  KxpMaterial textured;
  textured.name = "肌";
  textured.texture = 1;
  textured.color = {255, 255, 255, 200};
  textured.textured = 1;
  textured.textured_value = -3;
  textured.glow = 1;
  textured.glow_value = 0.5f;
  textured.bump_on = 1;
  textured.bump_texture = 2;
  textured.displacement_scale = 4;
  textured.reflective = 1;
  textured.reflectivity = 0.75f;
  textured.uv_scroll = 1;
  textured.scroll_u = 2;
  textured.scroll_v = -1;
  textured.sub_mesh.positions = {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}};
  textured.sub_mesh.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  textured.sub_mesh.colors = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  textured.sub_mesh.uvs = {{0, 0}, {0, 1}, {1, 0}};
  textured.sub_mesh.skin = {{1, 0, 1.0f, 0}, {2, 0, 1.0f, 0}, {1, 2, 0.5f, 0}};
  textured.sub_mesh.faces = {Face({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}})};
  m.materials = {plain, textured};
  m.lighting = 0;
  m.vertex_colors = 1;
  m.immediate_draw = 1;
  m.normal_offset = 0.5f;
  m.subdivision = 2;

  KxpMotion idle;
  idle.lead = 5;
  idle.name = "idle";
  idle.frames = 40;
  idle.next = 1;
  KxpMaterialKey key0;
  key0.frame = 0;
  key0.texture = 1;
  key0.value = 3;
  key0.extra = {1, 2, 3, 4};
  KxpMaterialKey key1 = key0;
  key1.frame = 20;
  key1.texture = 2;
  // Idle's track 0 is empty and track 1 holds two keys. Walk lists only track 0, so its track for
  // material 1 is written with no keys.
  idle.tracks = {{}, {key0, key1}};
  KxpMotion walk;
  walk.name = "歩き";
  walk.frames = 30;
  walk.loop = 0;
  walk.next = -1;
  walk.tracks = {{key1}};
  m.motions = {idle, walk};

  // Three bones form a chain: bone 0 names itself as parent, bones 1 and 2 the one before. Each
  // has two key lists (two keys, then one), and bone 2 gets a third key at frame 30. Rotations are
  // unit quaternions (0.6² + 0.8² = 1).
  for (int32_t b = 0; b < 3; ++b) {
    KxpBone bone;
    bone.name = "b" + std::to_string(b);
    bone.parent = b == 0 ? 0 : b - 1;
    bone.position = {0, float(b), 0};
    bone.rotation = {0, 0, 0.6f, 0.8f};
    bone.scale = {1, 2, 1};
    KxpKey a;
    a.frame = 0;
    KxpKey c;
    c.frame = 20;
    c.position = {float(b), 1, 0};
    c.rotation = {0.6f, 0, 0, 0.8f};
    c.scale = {1, 1, 3};
    bone.keys = {{a, c}, {c}};
    if (b == 2) bone.keys[0].push_back(KxpKey{30, {0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1}});
    m.bones.push_back(bone);
  }
  return m;
}

// Shared positions are laid out row by row with (columns + 1) × (rows + 1) entries. With columns
// 2, the position at x 1, y 1 is index 1 × 3 + 1 = 4.
KxpModel KxpGridModel(int32_t columns, int32_t rows, int32_t bones, int32_t motions, int32_t keys) {
  KxpModel m;
  m.version = 2009000;
  const int32_t stride = columns + 1;
  for (int32_t y = 0; y <= rows; ++y) {
    for (int32_t x = 0; x <= columns; ++x) {
      m.positions.push_back({float(x), std::sin(float(x + y) * 0.1f), float(y)});
      m.uvs.push_back({float(x) / float(columns), float(y) / float(rows)});
      // Uses integer maths: bone0 is 1 + ((x × bones) / (columns + 1)) % (bones − 1). For bones 4,
      // columns 7, x 5: 20 / 8 = 2, 2 % 3 = 2, giving bone 3. With bones at most 1 the modulus is
      // 1, so every entry gets bone 1.
      m.skin.push_back({uint8_t(1 + (x * bones) / (columns + 1) % (bones > 1 ? bones - 1 : 1)), 0,
                        1.0f, 0});
    }
  }
  m.normals = {{0, 1, 0}};
  m.colors = {{255, 255, 255, 255}};
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < columns; ++x) {
      // The quad's corners are a (x, y), b (x + 1, y), c (x + 1, y + 1) and d (x, y + 1), split
      // into triangles a, d, c and a, c, b. Each corner's uv index equals its position index.
      const int32_t a = y * stride + x, b = a + 1, c = a + stride + 1, d = a + stride;
      m.faces.push_back(Face({{a, 0, 0, a}, {d, 0, 0, d}, {c, 0, 0, c}}));
      m.faces.push_back(Face({{a, 0, 0, a}, {c, 0, 0, c}, {b, 0, 0, b}}));
    }
  }
  m.textures = {{0, ""}};
  m.materials.resize(1);
  m.motions.resize(size_t(motions));
  // Each bone holds `motions` lists of `keys` keys, ten frames apart. The angle grows with key,
  // bone and motion index and goes into the y and w terms of the quaternion.
  for (int32_t b = 0; b < bones; ++b) {
    KxpBone bone;
    bone.parent = b == 0 ? 0 : b - 1;
    bone.position = {b == 0 ? 0.0f : 1.0f, 0, 0};
    for (int32_t mo = 0; mo < motions; ++mo) {
      std::vector<KxpKey> list;
      for (int32_t k = 0; k < keys; ++k) {
        KxpKey key;
        key.frame = k * 10;
        const float angle = 0.05f * float(k + b + mo);
        key.rotation = {0, std::sin(angle), 0, std::cos(angle)};
        list.push_back(key);
      }
      bone.keys.push_back(list);
    }
    m.bones.push_back(bone);
  }
  return m;
}

}  // namespace kxtest
