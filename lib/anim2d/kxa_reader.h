// The KXA 2D object format: "KXA", an int32 version (2003000, 2004000 or
// 2004050), then textures with their centre points, motions, and parts with
// their parents and keys per motion. Platform-free: the caller reads the file,
// shows the texts below and loads the textures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/format_read.h"
#include "anim2d/obj2_records.h"

namespace KXL {

constexpr int32_t kKxaVersionOldest = 2003000;
constexpr int32_t kKxaVersionCentres = 2004000;  // this and older: centres from the images

inline constexpr char kKxaWrongKindText[] = "%s は、KXA形式ではありません。";
inline constexpr char kKxaTooOldText[] =
    "KXA形式のバージョンが古いので\n読み込むことができません。\n\n%s";
inline constexpr char kKxaTooNewText[] =
    "KXA形式のバージョンが新しいので\n読み込むことができません。\n"
    "最新版へバージョンアップして下さい。\n\n%s";
inline constexpr FormatTexts kKxaTexts = {kKxaWrongKindText, kKxaTooOldText, kKxaTooNewText};
// Trace text of Obj2_Load (%d the id, %s the path).
inline constexpr char kObj2LoadTrace[] = "Obj2_Load id:%d %s";

// Reads a KXA file into `obj`, normally a new object with its defaults. The
// reader of the file's exact version fills the version, textures (names and
// centres), motions and parts; an unlisted version between the readable ones
// changes nothing. Limits: at most 32 textures, 100 motions, 33 parts and
// 255-byte names, else Malformed. Key lists hold as many keys as the file
// gives; a motion entry beyond the first adds that motion; a parent outside
// the parts, or a chain of parents that never reaches part 0, becomes part 0.
// On a result that FormatAccepted refuses, `obj` is unchanged.
FormatRead KxaParse(const void* data, size_t size, Obj2Data* obj);

}  // namespace KXL
