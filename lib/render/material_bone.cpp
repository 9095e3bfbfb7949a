#include "render/material_bone.h"

#include <algorithm>

#include "core/display/device.h"
#include "render/draw_buffers.h"
#include "render/material_draw.h"

namespace KXL {
namespace {

void BoneBlendStatesRestore() {
  Device->SetVertexShader(nullptr);
  Device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  Device->SetSoftwareVertexProcessing(FALSE);
}

}  // namespace

void SceneEffectTextureSet(IDirect3DTexture9*) {}

void BoneMaterialDraw(Renderer* renderer, const DrawEntry& entry, const ModelData& model,
                      const RenderCompanion* companion) {
  const int32_t m = entry.material;
  const ModelMaterial& material = model.Materials[size_t(m)];
  const MaterialBuffers* b =
      companion && size_t(m) < companion->Buffers.size() ? &companion->Buffers[size_t(m)] : nullptr;
  Device->SetSoftwareVertexProcessing(TRUE);
  if (material.DrawMode != 0 && b && b->Count > 0 && b->VertexBuffer && b->IndexBuffer) {
    AlphaTestSet(&model, int16_t(m));
    MaterialTextureSet(model, companion, m, false);
    Device->SetRenderState(D3DRS_SPECULARENABLE, DWORD(material.SpecularOn));
    const ModelSubMesh& sub = material.SubMesh;
    const int32_t triangles = std::min(sub.FaceCount, b->Count / 3);
    if (triangles > 0 && sub.VertexCount > 0) {
      // Without the bone effect the blend weights are ignored: the sub-mesh
      // is drawn in its rest shape under the world transform.
      Device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
      Device->SetFVF(kBlendVertexFvf);
      Device->SetStreamSource(0, b->VertexBuffer, 0, sizeof(BlendVertex));
      Device->SetIndices(b->IndexBuffer);
      Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(sub.VertexCount), 0, UINT(triangles));
      renderer->polygon_count += b->Count / 3;
    }
    AlphaTestClear(&model, int16_t(m));
  }
  BoneBlendStatesRestore();
}

}  // namespace KXL
