#include "render/draw_types.h"

#include "render/bump_ground.h"
#include "render/bump_map.h"
#include "render/draw_buffers_device.h"
#include "render/material_bone.h"
#include "render/material_draw.h"
#include "render/parts_draw.h"

namespace KXL {
namespace {

// By VB_TYPE: build, skin, draw, release, part.
const DrawTypeRow kDrawTypes[kDrawTypeCount] = {
    /* OFF */ {nullptr, ModelArraysSkin, OffMaterialDraw, nullptr},
    /* CPU */ {CpuDrawDataBuild, CpuSkin, CpuMaterialDraw, CpuDrawDataRelease},
    /* ON */ {OnDrawDataBuild, OnSkin, OnMaterialDraw, nullptr},
    /* INDEX */ {IndexDrawDataBuild, IndexSkin, IndexMaterialDraw, IndexDrawDataRelease},
    // A part of this type is not drawn (and says so in the log once).
    /* GROUP */ {GroupDrawDataBuild, GroupSkin, GroupMaterialDraw, nullptr, GroupPartSkip},
    // Skinned by the bone effect as it draws.
    /* HLSL */ {HlslDrawDataBuild, nullptr, BoneMaterialDraw, nullptr},
    // Drawn from the model arrays through the bump-map effect.
    /* BUMPMAP */ {nullptr, ModelArraysSkin, BumpMapMaterialDraw, nullptr, BumpMapPartDraw},
    // The ground's own mesh in place of the model's materials.
    /* BUMPGROUND */ {nullptr, nullptr, BumpGroundMaterialDraw, nullptr, BumpGroundMaterialDraw},
    // The displaced copy is drawn in its rest shape.
    /* DISPLACEMENT */ {DisplacementDrawDataBuild, nullptr, DisplacementMaterialDraw, DisplacementDrawDataRelease},
    /* INDEXUP */ {IndexUpDrawDataBuild, IndexUpSkin, IndexUpMaterialDraw, IndexUpDrawDataRelease},
};

const DrawTypeRow kNoDrawType = {nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const DrawTypeRow& DrawTypeGet(int32_t type) {
  return type >= 0 && type < kDrawTypeCount ? kDrawTypes[type] : kNoDrawType;
}

}  // namespace KXL
