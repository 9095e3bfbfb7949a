/*
 * Reads the 3DFACE entities of a DXF text in two passes over the same bytes. The first pass counts
 * the "3DFACE" lines, so that the face and position vectors can be reserved and a cut can be noted
 * before any face is built. The second pass walks to each "3DFACE" and reads its twelve
 * coordinates with FaceRead. DxfLines wraps LineReader and copies each line without its blanks
 * into its own buffer, so a returned view holds only until the next call.
 */
#include "models/import/dxf_reader.h"

#include <algorithm>
#include <string_view>

#include "models/import/line_reader.h"

namespace KXL {
namespace {

// Lines with their blanks and tabs removed; empty ones are skipped.
class DxfLines {
 public:
  DxfLines(const void* data, size_t size) : lines_(data, size, kDxfLineMax, LineEnds::Any) {}

  bool Next(std::string_view* out) {
    std::string_view line;
    while (lines_.Next(&line)) {
      size_t n = 0;
      // A piece from LineReader is at most kDxfLineMax characters, the size of text_, so n stays
      // within the buffer.
      for (char c : line)
        if (c != ' ' && c != '\t') text_[n++] = c;
      if (n == 0) continue;
      *out = std::string_view(text_, n);
      return true;
    }
    return false;
  }

 private:
  LineReader lines_;
  char text_[kDxfLineMax];
};

constexpr const char* kCodes[] = {"20", "30", "11", "21", "31", "12", "22", "32", "13", "23", "33"};

// One face after its "3DFACE" line: points 0 to 3 into `p`.
bool FaceRead(DxfLines& in, Vec3 p[4]) {
  std::string_view line;
  for (;;) {
    if (!in.Next(&line)) return false;
    // Codes and values alternate, so after a code other than 10 its value line is skipped as well.
    if (line == "10") break;
    if (!in.Next(&line)) return false;
  }
  float values[12];
  if (!in.Next(&line)) return false;
  values[0] = TextFloat(line);
  for (int i = 0; i < 11; ++i) {
    // Each code must equal kCodes[i] once its blanks are removed; a code written as "020" refuses
    // the file.
    if (!in.Next(&line) || line != kCodes[i] || !in.Next(&line)) return false;
    values[i + 1] = TextFloat(line);
  }
  // Code 10 + k holds x of point k, 20 + k y, 30 + k z.
  for (int k = 0; k < 4; ++k) p[k] = Vec3{values[3 * k], values[3 * k + 1], values[3 * k + 2]};
  return true;
}

}  // namespace

ImportModel DxfParse(const void* data, size_t size, const ImportLimits& limits) {
  int64_t counted = 0;
  {
    DxfLines in(data, size);
    std::string_view line;
    while (in.Next(&line)) counted += line == "3DFACE";
  }
  if (counted == 0) return ImportRefused();

  ImportModel m = ImportLoadedStart();
  // Each face takes four positions, so the vertex maximum caps the faces too: with 65000 and
  // 260000 this gives 65000, and negative limits give 0.
  const int64_t fitting = std::max(0, std::min(limits.Faces, limits.Vertices / 4));
  if (counted > fitting) ImportNoteSet(&m, ImportNote::FacesCut, counted, limits.Faces);
  const size_t kept = size_t(std::min(counted, fitting));
  m.Faces.reserve(kept);
  m.Positions.reserve(4 * kept);

  DxfLines in(data, size);
  std::string_view line;
  for (int64_t j = 0; j < counted; ++j) {
    while (in.Next(&line) && line != "3DFACE") {
    }
    Vec3 p[4];
    if (!FaceRead(in, p)) return ImportRefused();
    // Faces past `kept` are still read, so a broken one refuses the file even after the cut.
    if (size_t(j) >= kept) continue;
    const int32_t base = int32_t(m.Positions.size());
    // The corners take points 2, 1, 0, 3, which reverses the file's winding.
    for (int k : {2, 1, 0, 3}) m.Positions.push_back(p[k]);
    ImportFace face{};
    face.CornerCount = 4;
    for (int32_t c = 0; c < 4; ++c) face.Corners[c].Position = base + c;
    m.Faces.push_back(face);
  }
  m.Colors.push_back(ImportColor{255, 255, 255, 255});
  m.Uvs.push_back(ImportUv{0, 0});
  m.Materials[0].DrawMode = 3;
  m.Materials[0].DoubleSided = 1;
  return m;
}

}  // namespace KXL
