// The KXE particle-effect format, versions 2009000, 2009100 and 2009110: a
// 4-byte magic ("KXE" and any byte), an int32 version, the frame count,
// texture files, (2009110) model files, and parts with their keys. Platform-
// free: the caller reads the file, shows the texts below, loads the textures
// and models and builds the key tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim2d/effect_records.h"
#include "core/base/format_read.h"

namespace KXL {

constexpr int32_t kKxeVersionOldest = 2009000;
constexpr int32_t kKxeVersionPacked = 2009000;  // emission period and count in one int32
constexpr int32_t kKxeVersionBlocks = 2009100;  // every channel block stored

inline constexpr char kKxeWrongKindText[] = "%s は、KXE形式ではありません。";
inline constexpr char kKxeTooOldText[] =
    "KXE形式のバージョンが古いので\n読み込むことができません。\n\n%s";
inline constexpr char kKxeTooNewText[] =
    "KXE形式のバージョンが新しいので\n読み込むことができません。\n"
    "最新版へバージョンアップして下さい。\n\n%s";
inline constexpr FormatTexts kKxeTexts = {kKxeWrongKindText, kKxeTooOldText, kKxeTooNewText};
// Trace text of KXE_Load (%d the data id, %s the path).
inline constexpr char kKxeLoadTrace[] = "KXE_Load id:%d %s";

// Reads a KXE file into `data`: its version and frame count; the texture list
// (and for 2009110 the model list) replaced by the file's entries with id -1;
// the part list replaced by exactly the file's parts in file order. Files of
// 2009000 and 2009100 leave the model list as it was and give every key model
// index 0; 2009000 keys hold only the accelerations and second jitters of
// their channels (the rest 0). Limits: at most 16 keys per part, 255-byte
// names, no negative count, else Malformed. On a result that FormatAccepted
// refuses `data` is unchanged; UnreadVersion also leaves it unchanged.
FormatRead KxeParse(const void* bytes, size_t size, EffectData* data);

}  // namespace KXL
