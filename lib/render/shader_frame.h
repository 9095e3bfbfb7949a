// The shader path of the frame, for a program that sets the shader mode of
// LibConfig: the scene drawn through the HLSL_3D effect into the shader
// targets (shadow map, shadowed scene, reflective materials, depth of field,
// optional bloom, their blend into target 5), then the screen effect that
// puts target 5 on the back buffer through the HLSL_2D effect.
//
// Which target each pass draws into and reads:
//   shadow map  drawn by the shadow pass; read as "ShadowTex"
//   4           the shadowed scene, then the reflective materials on top;
//               read as "Tex2" of the blend
//   1           a copy of target 4 made before the reflective materials:
//               "Tex2" of the reflection pass, which never reads the target
//               it draws into
//   0           the depth-of-field pass (its blur factor in alpha); "Tex1"
//               of the blend, "Tex2" of the glow pass and the bloom copies
//   2           the glowing materials (bloom only); read by the copies
//   3           four down-scaled copies of target 2 (bloom only); "Tex3" of
//               the blend
//   5           the blend; read by the screen effect
// A pass never samples the target it draws into: the shadow pass does not
// read "ShadowTex", and every entry's "Tex1" is a white texel of the shader
// targets until its material gives it a texture of its own.
// The shadow, depth-of-field and glow passes draw a bump-mapped model
// through their own shaders as they draw an OFF one (the renderer's
// colour_pass is 0 while they draw); its bump effect shades only the scene
// and the reflection.
//
// Main thread, inside the scene frame under the LibraryLock, between
// BeginScene and the overlay pass.
#pragma once

#include <d3dx9.h>

#include "render/render_lists.h"
#include "render/shader_quads.h"

namespace KXL {

// Whether the shader path can draw: false, with the shader mode of LibConfig
// switched off and "ShadowMap 未対応のため、シェーダーモードを使用できません。"
// logged, when the shader targets have no shadow surface (the device renders
// into neither shadow-map format). The frame then takes the fixed-function
// path, from this frame on.
bool ShaderFrameUsable();

// The shader path's step of the frame: the default render states,
// ShaderPipelineRender, then ScreenEffectDraw.
void ShaderFrameRender();

// The passes into the shader targets, in order: shadow map, scene,
// reflection, depth of field, with the bloom flag the glow pass and the bloom
// copies, the blend. The device's render target and depth surface are kept
// and put back. Without an HLSL_3D effect it returns before touching a
// target.
void ShaderPipelineRender();

// One pass over the render lists (opaque entries, then transparent ones)
// through the effect's current technique; the scene time ("g_fTime") grows
// by 0.01 each call. A null effect logs "*** Error *** RenderHLSL_3D() fx ==
// NULL" and draws nothing.
void RenderHLSL_3D(ID3DXEffect* effect);

// One entry through the effect's current technique: its object's world
// matrix as the world transform and "World", its material's texture scroll,
// and one MaterialDraw in every pass, an alpha-tested material cut by the
// pass's pixel shader (AlphaCutEffectSet) rather than the fixed function.
// An HLSL model with bones is drawn through the technique's skinning twin
// ("<name>_Bone"), the current technique again after.
void ShaderEntryDraw(ID3DXEffect* effect, const DrawEntry& entry);

// What a surface that the scene pass draws through an effect of its own (the
// bump effects) needs to take the shadow map's shadow as the pass's own
// shader gives it: "LightVProj", "ShadowTex", "LightColor" and "Margin" as
// the pass has them. Null outside the scene pass, and so outside shader
// mode.
struct SceneShadow {
  D3DXMATRIX light_view_projection;
  IDirect3DTexture9* map;
  D3DXVECTOR4 colour;
  float margin;
};
const SceneShadow* SceneShadowGet();

// Puts shader target 5 on the back buffer as a window-sized quad through the
// HLSL_2D technique of KX.ScreenEffectSettings.Kind ("g_fTime" grows by 0.001
// each call, "op" := Op). Without an HLSL_2D effect the picture is drawn as
// it is by the fixed function.
void ScreenEffectDraw();

// Draws `quad` as a pre-transformed triangle fan with the current texture
// and effect pass.
void ScreenQuadDraw(const ScreenQuad& quad);

}  // namespace KXL
