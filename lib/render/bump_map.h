// The bump-map shader of draw type BUMPMAP: every material of the model drawn
// through "BumpMap.fx" (effect slot 3, technique "BumpMapDraw") from
// vertices with a tangent, its texture as the decal and its bump texture as
// the normal map. Main thread, inside the frame.
#pragma once

#include <d3dx9.h>

#include "models/model_records.h"
#include "models/model_store.h"
#include "render/draw_types.h"
#include "render/render_lists.h"

namespace KXL {

// Loads the effect into slot 3 (the source, else the precompiled file; the
// "ERROR" box once per marking when neither loads), makes the vertex
// declaration and looks up the technique and parameters. A declaration that
// cannot be made leaves the slot marked, so the next bump draw tries again.
void BumpMapShaderInit();

// Draws every material of the call's model (DrawMode not 0) with the effect:
// the material's texture (the companion's, or a part's from its texture
// table) on stage 0, its bump texture (none for index 0 or an index outside
// the textures) as "NormalMap", the light in the model's space and the eye
// in the world. Each triangle adds 1 to the renderer's polygon counter.
// False, drawing nothing, while the effect or the declaration is missing.
bool BumpModelDraw(const MaterialDrawCall& call);

// The `draw` column of BUMPMAP: a marked slot is loaded first; without the
// effect the material is drawn plainly from the model arrays, as OFF draws
// it. In a pass that writes other values than the shaded colour (the
// renderer's colour_pass 0: the shader frame's shadow map, depth of field
// and glow) the material is drawn as OFF draws it, through that pass's
// shaders, without its alpha test (the bump effect has none).
void BumpMapMaterialDraw(const MaterialDrawCall& call);
// The `part` column of BUMPMAP: a part's whole model the same way, or
// without the effect every material plainly.
void BumpMapPartDraw(const MaterialDrawCall& call);

// Lets go of the vertex declaration (the effect is the slot's), and the
// device resource that does so before the device is released.
void BumpMapShaderRelease();
class DeviceResource;
DeviceResource& BumpMapResource();

// The light and eye vectors of both bump paths: (x, y, z, w) x m with the
// result's x, y, z normalised (a zero vector stays zero, never NaN) and its
// w := `w`; and the inverse of m, or the identity when m has none.
D3DXVECTOR4 BumpDirection(const D3DXVECTOR4& v, const D3DXMATRIX& m, float w);
D3DXMATRIX BumpInverse(const D3DXMATRIX& m);

// The shadow map's shadow for both bump effects: "World" := the device's
// world transform, and in the shader frame's scene pass "LightVProj",
// "ShadowTex", "LightColor" and "Margin" as that pass has them; elsewhere
// "LightColor" 0, which darkens nothing.
void BumpShadowSet(ID3DXEffect* effect);

}  // namespace KXL
