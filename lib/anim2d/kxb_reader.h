// The KXB 2D bone-mesh format, versions 2004000 and 2004020 (one layout):
// "KXB", an int32 version, vertices, colours, uvs and skin, polygons,
// textures, groups, the mesh values, motions and bones with their keys.
// Platform-free: the caller reads the file, shows the texts below, installs
// the mesh in its slot and loads its textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "anim2d/bone_mesh_records.h"
#include "core/base/format_read.h"

namespace KXL {

constexpr int32_t kKxbVersionOldest = 2004000;
constexpr int32_t kKxbVersionNewest = 2004020;

inline constexpr char kKxbNoFileText[] = "ファイル名が指定されていません。";
inline constexpr char kKxbWrongKindText[] = "%s は、KXB形式ではありません。";
inline constexpr char kKxbTooOldText[] =
    "KXB形式のバージョンが古いので\n読み込むことができません。\n\n%s";
inline constexpr char kKxbTooNewText[] =
    "KXB形式のバージョンが新しいので\n読み込むことができません。\n"
    "最新版へバージョンアップして下さい。\n\n%s";
inline constexpr FormatTexts kKxbTexts = {kKxbWrongKindText, kKxbTooOldText, kKxbTooNewText};

// Reads a KXB file into a new mesh (KXB_Create's defaults) and hands it to
// `*mesh` on Loaded or Truncated; on any other result `*mesh` is unchanged.
// Limits: at most 4 corners per polygon, 256 textures and groups, 100 motions,
// 128 bones and 255-byte names, and no negative count, else Malformed. Vertex,
// colour, uv and group indices are kept as read (the drawing checks them).
FormatRead KxbParse(const void* data, size_t size, std::unique_ptr<BoneMesh2D>* mesh);

}  // namespace KXL
