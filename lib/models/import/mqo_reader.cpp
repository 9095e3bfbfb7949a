/*
 * Reads a Metasequoia text document line by line into one merged ImportModel. MqoParse checks the
 * two header lines. Read then sends each Material line to MaterialChunkRead and each Object line
 * to ObjectRead, which tracks brace depth and hands vertex and face blocks to VerticesRead and
 * FacesRead. Every object appends to the shared model_: its vertices take the next positions, and
 * its face lines index them through the object's base. Counts of vertex and face lines seen
 * against those kept, and the highest material a face uses, are settled in Finish into cut notes
 * and the material list.
 */
#include "models/import/mqo_reader.h"

#include <algorithm>

#include "models/import/line_reader.h"

namespace KXL {

// For a line such as V(1 2 3) M(0), the first call yields "V(1 2 3)" as one token because the
// parenthesis body is swallowed, and rest then begins at " M(0)".
bool MqoTokenGet(std::string_view* rest, std::string_view* token) {
  const std::string_view s = *rest;
  auto line_end = [&](size_t i) { return i >= s.size() || s[i] == '\r' || s[i] == '\n'; };
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // Stopping at CR or LF as well as at the end means the line ends kept by the reader never form a
  // token; rest is emptied so every later call also returns false.
  if (line_end(i)) {
    *rest = std::string_view();
    return false;
  }
  size_t start, end;
  if (s[i] == '"') {
    start = ++i;
    while (!line_end(i) && s[i] != '"') ++i;
    end = i;
    // An unclosed quote leaves i at the line end, so the token runs to there and there is no quote
    // to step over.
    if (i < s.size() && s[i] == '"') ++i;
  } else {
    start = i;
    while (!line_end(i) && s[i] != ' ' && s[i] != '\t') {
      // Each character is consumed; only after a '(' does the inner scan run, so blanks inside a
      // list such as col(1 0 0 1) do not split the token.
      if (s[i++] != '(') continue;
      while (!line_end(i) && s[i] != ')') ++i;
      // A missing ')' leaves i at the line end, which also ends the outer scan.
      if (!line_end(i)) ++i;
    }
    end = i;
  }
  *token = s.substr(start, end - start);
  *rest = s.substr(i);
  return true;
}

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The text between a list token's '(' and its ')'.
std::string_view ListBody(std::string_view token) {
  const size_t open = token.find('(');
  // Without '(' the body is empty, so FloatsRead reads nothing and callers keep their default
  // values.
  if (open == std::string_view::npos) return std::string_view();
  std::string_view body = token.substr(open + 1);
  const size_t close = body.find(')');
  return close == std::string_view::npos ? body : body.substr(0, close);
}

// Up to `n` numbers of a list body; returns how many were there.
int FloatsRead(std::string_view body, float* out, int n) {
  int got = 0;
  while (got < n) {
    size_t used;
    const float v = TextFloat(body, &used);
    // TextFloat using no characters marks text that is not a number; the loop stops there, leaving
    // the rest of out untouched and the count short of n.
    if (used == 0) break;
    out[got++] = v;
    body.remove_prefix(used);
  }
  return got;
}

// The file part of a texture path: after the last backslash that is not the
// second byte of a Shift-JIS character.
std::string_view PathFilePart(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    // A Shift-JIS lead byte makes the loop step over its second byte, so a trailing byte equal to
    // '\\' is never taken for a separator.
    if (ShiftJisLead(uint8_t(path[i]))) ++i;
    else if (path[i] == '\\') start = i + 1;
  }
  return path.substr(std::min(start, path.size()));
}

// tex("name"): the characters after the letters, the parenthesis and the
// opening quote, up to the closing quote (or the token's end).
std::string_view TextureTokenName(std::string_view token) {
  // The five characters skipped are tex(" ; a token of five or fewer characters has no name.
  if (token.size() <= 5) return std::string_view();
  std::string_view name = token.substr(5);
  const size_t quote = name.find('"');
  if (quote != std::string_view::npos) name = name.substr(0, quote);
  else if (!name.empty() && name.back() == ')') name.remove_suffix(1);
  return PathFilePart(name);
}

// A line whose first token begins with '}'.
bool ClosesBlock(std::string_view line) {
  std::string_view first;
  return MqoTokenGet(&line, &first) && StartsWith(first, "}");
}

bool IsEof(std::string_view line) { return StartsWith(line, "Eof") || StartsWith(line, "eof"); }

// Counts the lone "{" tokens of a line: the levels it opens.
int OpenedLevels(std::string_view rest) {
  int n = 0;
  std::string_view token;
  while (MqoTokenGet(&rest, &token)) n += token == "{";
  return n;
}

// Holds the state shared across chunks: the line source, the model built so far, the current
// material chunk, the next texture number and the counters behind the cut notes.
class MqoDocument {
 public:
  MqoDocument(const void* data, size_t size, const ImportLimits& limits)
      : lines_(data, size, kMqoLineMax, LineEnds::LfKept), limits_(limits) {
    // Entry 0 of colours and uvs is what every face corner refers to unless it gets its own uv
    // (the corners of ImportFace{} start at index 0).
    model_.Colors.push_back(ImportColor{255, 255, 255, 255});
    model_.Uvs.push_back(ImportUv{0, 0});
  }

  bool HeaderRead() {
    std::string_view a, b;
    // Lines are compared with their line ends kept, so both header lines must end in CR LF exactly
    // as the constants do.
    return lines_.Next(&a) && a == kMqoHeaderLine1 && lines_.Next(&b) && b == kMqoHeaderLine2;
  }
  void Read();
  ImportModel Finish();

 private:
  struct Material {
    ImportMaterial m;
    // Decides whether faces of this material get their own per-corner uvs.
    bool textured = false;
  };

  void MaterialChunkRead(std::string_view rest);
  void MaterialLineRead(std::string_view line, Material* out);
  // False when the document ended inside the object.
  bool ObjectRead(std::string_view rest);
  // Each reads up to `n` lines of its block; true when a closing brace
  // ended the block first.
  bool VerticesRead(int32_t n, int32_t* object_vertices);
  bool FacesRead(int32_t n, int32_t base, int32_t object_vertices);
  void FaceLineRead(std::string_view line, int32_t base, int32_t object_vertices);

  LineReader lines_;
  const ImportLimits limits_;
  ImportModel model_ = ImportLoadedStart();
  std::vector<Material> materials_;
  // The texture index the next accepted tex token receives, counting from 1.
  int32_t next_texture_ = 1;
  // Index of the object being read, -1 before the first; ObjectRead uses it to pick the material a
  // mirror line marks.
  int32_t object_ = -1;
  // Highest material number of a stored face; Finish makes at least that many materials plus one.
  int32_t highest_material_ = -1;
  // Every vertex and face line met, kept or not; more than were kept sets the cut notes in Finish.
  int64_t vertices_brought_ = 0;
  int64_t faces_brought_ = 0;
  // Set when Eof turned up inside an object, which stops Read.
  bool ended_ = false;
};

void MqoDocument::Read() {
  std::string_view line;
  while (!ended_ && lines_.Next(&line)) {
    if (IsEof(line)) break;
    std::string_view rest = line, first;
    // Blank lines and top-level lines other than Material and Object are passed over.
    if (!MqoTokenGet(&rest, &first)) continue;
    if (first == "Material") MaterialChunkRead(rest);
    else if (first == "Object") ended_ = !ObjectRead(rest);
  }
}

void MqoDocument::MaterialChunkRead(std::string_view rest) {
  std::string_view count_token;
  // A missing count token gives 0, so the chunk reads no lines.
  const int32_t n = MqoTokenGet(&rest, &count_token) ? TextInt(count_token) : 0;
  // A later Material chunk replaces the earlier one entirely.
  materials_.clear();
  for (int32_t j = 0; j < n; ++j) {
    std::string_view line;
    if (!lines_.Next(&line)) return;
    // A closing brace before n lines ends the chunk early; when the count is too small, the rest
    // of the chunk is read at the top level.
    if (ClosesBlock(line)) return;
    // Lines past kImportMaterialMax materials are still consumed, so the chunk is read to its end.
    if (materials_.size() >= size_t(kImportMaterialMax)) continue;
    Material m;
    MaterialLineRead(line, &m);
    materials_.push_back(m);
  }
}

void MqoDocument::MaterialLineRead(std::string_view line, Material* out) {
  ImportMaterial& m = out->m;
  m.Color = ImportColor{255, 255, 255, 255};
  std::string_view token;
  if (MqoTokenGet(&line, &token)) {
    m.Name = ImportNameCut(token.data(), token.size());
    m.Named = true;
  }
  while (MqoTokenGet(&line, &token)) {
    if (StartsWith(token, "col")) {
      float c[4] = {1, 1, 1, 1};
      FloatsRead(ListBody(token), c, 4);
      // Missing values stay 1, so col(0.5 0.5 0.5) gives 127.5 for each colour channel and alpha
      // 255.
      m.Color = ImportColor{c[0] * 255, c[1] * 255, c[2] * 255, c[3] * 255};
    } else if (StartsWith(token, "tex")) {
      const std::string_view name = TextureTokenName(token);
      // An empty name or a full texture table leaves the material untextured, so its faces keep uv
      // 0.
      if (name.empty() || next_texture_ >= kImportTextureMax) continue;
      model_.Textures.push_back(ImportTexture{1, ImportNameCut(name.data(), name.size())});
      m.TextureIndex = next_texture_++;
      out->textured = true;
    }
  }
}

bool MqoDocument::ObjectRead(std::string_view rest) {
  ++object_;
  // Positions held by earlier objects; this object's face vertex numbers are offset by it.
  const int32_t base = int32_t(model_.Positions.size());
  int32_t object_vertices = 0;
  // The Object line's own "{" opens the first level; without one, one level is still assumed.
  int depth = std::max(1, OpenedLevels(rest));
  std::string_view line;
  while (lines_.Next(&line)) {
    if (IsEof(line)) return false;
    std::string_view after = line, first;
    if (!MqoTokenGet(&after, &first)) continue;
    // Any token beginning with '}' closes a level; reaching zero ends the object.
    if (StartsWith(first, "}")) {
      if (--depth == 0) return true;
    } else if (first == "mirror") {
      if (size_t(object_) < materials_.size()) materials_[size_t(object_)].m.Mirror = 1;
    } else if (first == "vertex" || first == "face") {
      std::string_view count_token;
      const int32_t n = MqoTokenGet(&after, &count_token) ? TextInt(count_token) : 0;
      // Returning here leaves the object's remaining lines to Read, where they match no keyword,
      // so neither its vertices nor its faces are loaded.
      if (first == "vertex" && n > kMqoObjectVertexMax) return true;
      // The block's own "{" adds a level, and one is assumed when it is missing.
      depth += std::max(1, OpenedLevels(after));
      // A count larger than the block's lines ends at the block's brace.
      const bool closed = first == "vertex" ? VerticesRead(n, &object_vertices)
                                            : FacesRead(n, base, object_vertices);
      // A block ended by its own brace gives back its level; a block that read its full count
      // leaves the level to its '}' line, which this loop meets next.
      depth -= closed;
    } else if (first == "BVertex") {
      // A BVertex block ends the object at once, and its lines are read at the top level.
      return true;
    } else {
      // Other keywords may open nested blocks; counting their braces keeps a matching '}' from
      // ending the object early.
      depth += OpenedLevels(after);
    }
  }
  // Running out of bytes inside an object is not Eof, so Read is allowed to go on, and it then
  // finds no more lines.
  return true;
}

bool MqoDocument::VerticesRead(int32_t n, int32_t* object_vertices) {
  std::string_view line;
  for (int32_t i = 0; i < n && lines_.Next(&line); ++i) {
    if (ClosesBlock(line)) return true;
    // Counted before the limit check, so dropped vertices still reach the note.
    ++vertices_brought_;
    // A vertex past the limit is neither stored nor added to object_vertices, so faces that use it
    // fail the range check and are dropped.
    if (model_.Positions.size() >= size_t(std::max(limits_.Vertices, 0))) continue;
    float v[3] = {0, 0, 0};
    FloatsRead(line, v, 3);
    // For example, 10 20 30 becomes (1, 2, -3).
    model_.Positions.push_back(Vec3{0.1f * v[0], 0.1f * v[1], -0.1f * v[2]});
    ++*object_vertices;
  }
  return false;
}

bool MqoDocument::FacesRead(int32_t n, int32_t base, int32_t object_vertices) {
  std::string_view line;
  for (int32_t i = 0; i < n && lines_.Next(&line); ++i) {
    if (ClosesBlock(line)) return true;
    FaceLineRead(line, base, object_vertices);
  }
  return false;
}

void MqoDocument::FaceLineRead(std::string_view line, int32_t base, int32_t object_vertices) {
  std::string_view token;
  if (!MqoTokenGet(&line, &token)) return;
  const int32_t k = TextInt(token);
  if (k < 2 || k > kImportCornerMax) return;
  float vertices[kImportCornerMax] = {};
  float uvs[2 * kImportCornerMax] = {};
  bool has_vertices = false;
  int32_t material = 0;
  while (MqoTokenGet(&line, &token)) {
    if (StartsWith(token, "V(")) {
      // Fewer than k numbers leave the face unusable; a later V token replaces the earlier result.
      has_vertices = FloatsRead(ListBody(token), vertices, k) == k;
    } else if (StartsWith(token, "M(")) {
      material = TextInt(ListBody(token));
      if (material < 0 || material >= kImportMaterialMax) material = 0;
    } else if (StartsWith(token, "UV(")) {
      // Missing uv values stay 0.
      FloatsRead(ListBody(token), uvs, 2 * k);
    }
  }
  if (!has_vertices) return;
  ImportFace face{};
  face.CornerCount = uint8_t(k);
  face.Material = material;
  for (int32_t c = 0; c < k; ++c) {
    const float v = vertices[c];
    // Each vertex number must be whole and below the vertices kept for this object, e.g. 2.5, or 5
    // when 5 are kept, drops the whole face without counting it.
    if (!(v >= 0 && v < float(object_vertices)) || v != float(int32_t(v))) return;
    face.Corners[c].Position = base + int32_t(v);
  }
  // Only faces that passed every check count toward the face note.
  ++faces_brought_;
  if (model_.Faces.size() >= size_t(std::max(limits_.Faces, 0))) return;
  const bool textured = size_t(material) < materials_.size() && materials_[size_t(material)].textured;
  // Only faces of a textured material get uvs, appended in corner order; the others keep uv 0.
  for (int32_t c = 0; c < k && textured; ++c) {
    face.Corners[c].Uv = int32_t(model_.Uvs.size());
    model_.Uvs.push_back(ImportUv{uvs[2 * c], uvs[2 * c + 1]});
  }
  // Counted only for stored faces, so a dropped face never widens the material list.
  highest_material_ = std::max(highest_material_, material);
  model_.Faces.push_back(face);
}

ImportModel MqoDocument::Finish() {
  if (vertices_brought_ > int64_t(model_.Positions.size()))
    ImportNoteSet(&model_, ImportNote::VerticesCut, vertices_brought_, limits_.Vertices);
  if (faces_brought_ > int64_t(model_.Faces.size()))
    ImportNoteSet(&model_, ImportNote::FacesCut, faces_brought_, limits_.Faces);
  // The larger of the chunk's size and the highest used number + 1, clamped to
  // 1..kImportMaterialMax; e.g. 3 chunk materials and a face using 7 give 8, and the last five
  // keep their defaults.
  const size_t count = std::clamp<size_t>(
      std::max(materials_.size(), size_t(highest_material_ + 1)), 1, kImportMaterialMax);
  model_.Materials.assign(count, ImportMaterial{});
  for (size_t j = 0; j < count; ++j) {
    if (j < materials_.size()) model_.Materials[j] = materials_[j].m;
    model_.Materials[j].Tag = 10;
  }
  return std::move(model_);
}

}  // namespace

ImportModel MqoParse(const void* data, size_t size, const ImportLimits& limits) {
  MqoDocument doc(data, size, limits);
  if (!doc.HeaderRead()) return ImportRefused();
  doc.Read();
  return doc.Finish();
}

}  // namespace KXL
