// The parts of the material drawing that the bone effect shares with the
// buffer path: the stage-0 texture rule, and the HLSL draw type itself (the
// matrix palette and the Bone technique). Internal to lib/render.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <algorithm>
#include <cstdint>

#include "models/model_records.h"
#include "models/model_store.h"
#include "render/draw_buffers.h"
#include "render/draw_types.h"

namespace KXL {

// Stage 0's texture for material m of the call's model: a keyed material
// track's current texture, else the material's texture (none for index 0 or
// an index outside the companion's textures, or for a part outside its
// texture table), which for a placed object in shader mode also goes to the
// scene effect's "Tex1". `textured_rule` adds what the buffer path does: no
// texture at all when the material's Textured byte is 0.
void MaterialTextureSet(const MaterialDrawCall& call, int32_t m, bool textured_rule);

// The triangles of a material's sub-mesh that its index buffer holds: the
// buffer has Count indices, and a larger face count would read past it.
inline int32_t SubMeshTriangles(const ModelSubMesh& sub, const MaterialBuffers& buffers) {
  return std::min(sub.FaceCount, buffers.Count / 3);
}

// The device's world x view x projection transforms, for the effects.
D3DXMATRIX WorldViewProjectionGet();

// Stage 1 := the toon ramp, modulating, while the ramp is loaded.
void ToonStageSet();

// Gives `texture` to the scene effect's "Tex1" while that effect is loaded
// and the program draws the shader path.
void SceneEffectTextureSet(IDirect3DTexture9* texture);

// The HLSL draw type: the material's sub-mesh skinned by the bone effect, or,
// while that effect is missing, its rest shape through the fixed function.
// In shader mode the shader frame's pass draws it, and the bone palette goes
// to that pass's effect ("matWorld"), whose skinning twin of the pass's
// technique blends the vertices as the bone effect does.
void BoneMaterialDraw(const MaterialDrawCall& call);

}  // namespace KXL
