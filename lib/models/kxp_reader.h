// The KXP model format, versions 2004002, 2005000, 2006000, 2008000 and
// 2009000: a 3-byte magic (not compared), an int32 version, the vertex arrays
// and skin, faces, texture names, materials (with sub-meshes from 2009000),
// the model options, motions with material tracks, bones with their keys and
// a trailer. Platform-free: the caller reads the file, shows or logs the texts
// below, and loads the textures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "models/model_records.h"

namespace KXL {

constexpr int32_t kKxpVersionOldest = 2004002;
constexpr int32_t kKxpVersionNewest = 2009000;

inline constexpr char kKxpTooOldText[] = "KXP 2004 以上に対応しています。\n\n%s";
inline constexpr char kKxpTooNewText[] =
    "KXP形式のバージョンが新しいので\n読み込むことができません。\n"
    "最新版へバージョンアップして下さい。\n\n%s";
// Log line of a file read whole whose face, material, texture, parent or
// next-motion numbers pointed outside their tables (one %s: the path).
inline constexpr char kKxpRepairedLog[] = "%s に範囲外の番号があったので 0 にしました。";

// What the reader made of a file.
enum class KxpRead {
  Loaded,         // every section read
  Repaired,       // read whole; out-of-range numbers were set to 0 (next motion -1)
  UnreadVersion,  // a version between the readable ones: the model is unchanged
  TooOld,         // below 2004002: refused, the model is unchanged
  TooNew,         // above 2009000: refused, the model is unchanged
  Truncated,      // the bytes end inside a section or before the version ends:
                  // the model is back to defaults
  Malformed,      // a negative count or string length: the model is back to defaults
};

struct KxpReadInfo {
  int32_t Version = 0;
  int32_t Repairs = 0;  // numbers set back to 0 (or -1)
};

// The version of a KXP file: the int32 after the 3-byte magic, 0 for fewer
// than 7 bytes.
int32_t KxpVersionRead(const void* data, size_t size);

// Reads a KXP file into `model`, which holds the values of a new model
// (ModelNew or ModelReset with `defaults`); a preallocated vertex array
// receives the data in place. What a file may hold beyond the record's limits
// is read and dropped: bones past 128, corners past 4, material-track keys
// past 16, tracks past the 256th material, name bytes past 255; the counts
// then say what was kept. A 2004002 bone's identity keys are capped at 256.
// Every vertex array, Materials and Textures keep at least one entry, so
// index 0 is always valid. On Truncated and Malformed the model is reset to
// `defaults` with its Folder, FileName, Path and a pending release kept: it
// is never left half read. Nothing is allocated that the bytes present could
// not fill.
KxpRead KxpParse(const void* data, size_t size, ModelData* model, const ModelDefaults& defaults,
                 KxpReadInfo* info = nullptr);

// The message-box text for `r` (one %s: the path), or null.
const char* KxpMessageText(KxpRead r);
// The log line for `r` (one %s: the path), or null.
const char* KxpLogText(KxpRead r);

// The platform-free steps after a KXP load that was not refused (also after
// an unread version): FileName := `path` (cut to 255 bytes), FillMode 2, the
// normals (ModelNormalCalc), each used texture's Path := its folder and name
// joined by '\' (left empty when it would not fit), every material Textured
// for versions before 2008000, and NormalRecalc 1.
void KxpLoadFinish(ModelData* model, int32_t version, const char* path);

}  // namespace KXL
