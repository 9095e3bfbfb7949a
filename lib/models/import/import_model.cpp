/*
 * The helpers the importers share: the loaded and refused shapes of a model, a note recorder where
 * the first note wins, a name cut that respects Shift-JIS, and the formatting of the log line.
 */
#include "models/import/import_model.h"

#include <cstdio>

#include "models/import/line_reader.h"

namespace KXL {

bool ImportLogFormat(const ImportModel& model, const char* path, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  int n = -1;
  switch (model.Note) {
    // A refused file and vertices beyond the maximum go unreported, as a
    // mesh's own vertex cut does; only dropped faces have a line.
    case ImportNote::None:
    case ImportNote::Refused:
    case ImportNote::VerticesCut:
      return false;
    case ImportNote::FacesCut:
      n = std::snprintf(out, size, kImportFacesCutLog, path, model.NoteCount, model.NoteMax);
      break;
  }
  // snprintf returns a negative value only on an encoding error; then false is returned.
  return n >= 0;
}

ImportModel ImportLoadedStart() {
  ImportModel m;
  m.Outcome = ImportOutcome::Loaded;
  m.Materials.resize(1);
  m.Textures.resize(1);
  return m;
}

ImportModel ImportRefused() {
  ImportModel m;
  m.Outcome = ImportOutcome::Refused;
  m.Note = ImportNote::Refused;
  return m;
}

void ImportNoteSet(ImportModel* model, ImportNote note, int64_t count, int32_t max) {
  if (model->Note != ImportNote::None) return;
  model->Note = note;
  // A count above the int32 range saturates; for example 3000000000 is stored as INT32_MAX.
  model->NoteCount = count > INT32_MAX ? INT32_MAX : int32_t(count);
  model->NoteMax = max;
}

std::string ImportNameCut(const char* text, size_t length) {
  size_t n = 0;
  while (n < length) {
    // A lead byte with a byte after it advances two. A lead byte in the last position counts
    // alone.
    const size_t step = ShiftJisLead(uint8_t(text[n])) && n + 1 < length ? 2 : 1;
    // The loop stops before passing 255 bytes, so a two-byte character that starts at byte 254 is
    // dropped whole.
    if (n + step > kImportNameMax) break;
    n += step;
  }
  return std::string(text, n);
}

}  // namespace KXL
