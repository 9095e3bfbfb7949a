// Processor skinning, two bones per vertex with positions and normals, in ns
// per vertex beside two peers doing the same blend: a plain scalar loop built
// with the same compiler and flags, and D3DXVec3TransformCoordArray /
// D3DXVec3TransformNormalArray applied per bone followed by the blend. A
// second mesh mixes single-bone vertices irregularly among the blended ones,
// as real meshes do: a skinning that branches on the weight loses there. A
// third gives every vertex a bone pair of its own, at random, so that no
// two neighbours share their bones as a limb's vertices do. Each row times
// its two sides in alternating rounds. ID3DXSkinInfo::UpdateSkinnedMesh
// would be the natural peer; where it is a stub the row says so.
#include <d3dx9.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bench.h"
#include "render/model_skin.h"

namespace {

using KXL::Mat4;
using KXL::ModelSkin;
using KXL::SkinBone;
using KXL::Vec3;

constexpr int32_t kBones = 32;
constexpr int32_t kVertices = 20000;

struct SkinSet {
  std::vector<SkinBone> bones;
  std::vector<Vec3> positions, normals;
  std::vector<ModelSkin> skin;
  std::vector<int32_t> first;  // first vertex of each bone's run (bone 0 of the skin)
};

// Vertices in runs by bone, each blended between its bone and the next, the
// way a limb's vertices lie in a model. With `mixed`, about half of them,
// picked at random, follow their bone alone (weight 1). With `scattered`,
// each vertex's bone is picked at random instead (no runs: `first` is
// left empty).
SkinSet Make(bool mixed, bool scattered = false) {
  SkinSet s;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1, 1);
  std::bernoulli_distribution single(0.5);
  s.bones.resize(kBones);
  for (SkinBone& b : s.bones) {
    for (auto& row : b.pose.m)
      for (float& x : row) x = value(random);
    b.pose.m[0][3] = b.pose.m[1][3] = b.pose.m[2][3] = 0;
    b.pose.m[3][3] = 1;
    b.bind = Vec3{value(random), value(random), value(random)};
  }
  for (int32_t i = 0; i < kVertices; ++i) {
    const int32_t bone = scattered ? int32_t(random() % (kBones - 1)) : i * (kBones - 1) / kVertices;
    if (!scattered && int32_t(s.first.size()) <= bone) s.first.push_back(i);
    s.positions.push_back(Vec3{value(random) * 5, value(random) * 5, value(random) * 5});
    s.normals.push_back(Vec3{value(random), value(random), value(random)});
    const float blend = 0.05f + 0.9f * (value(random) + 1) / 2;
    s.skin.push_back(ModelSkin{uint8_t(bone), uint8_t(bone + 1), mixed && single(random) ? 1.0f : blend, 0});
  }
  if (!scattered) s.first.push_back(kVertices);
  return s;
}

// The blend written out plainly, one component at a time.
void ScalarSkin(const SkinSet& s, Vec3* out, Vec3* normals_out) {
  for (int32_t i = 0; i < kVertices; ++i) {
    const ModelSkin& k = s.skin[size_t(i)];
    const Vec3& p = s.positions[size_t(i)];
    Vec3 r[2];
    for (int32_t j = 0; j < 2; ++j) {
      const SkinBone& b = s.bones[j == 0 ? k.Bone0 : k.Bone1];
      const float x = p.x - b.bind.x, y = p.y - b.bind.y, z = p.z - b.bind.z;
      const auto& m = b.pose.m;
      r[j].x = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
      r[j].y = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
      r[j].z = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    }
    const float w = 1.0f - k.Weight;
    out[i] = Vec3{r[0].x + (r[1].x - r[0].x) * w, r[0].y + (r[1].y - r[0].y) * w, r[0].z + (r[1].z - r[0].z) * w};
    const Vec3& n = s.normals[size_t(i)];
    const auto& m = s.bones[k.Bone0].pose.m;
    normals_out[i] = Vec3{n.x * m[0][0] + n.y * m[1][0] + n.z * m[2][0], n.x * m[0][1] + n.y * m[1][1] + n.z * m[2][1],
                          n.x * m[0][2] + n.y * m[1][2] + n.z * m[2][2]};
  }
}

// Per bone: its run through TransformCoordArray with the bind position folded
// into the matrix, the next bone's share the same way, then the blend; the
// normals through TransformNormalArray.
void D3dxSkin(const SkinSet& s, const std::vector<D3DXMATRIX>& folded, Vec3* p0, Vec3* p1, Vec3* out,
              Vec3* normals_out) {
  const UINT stride = sizeof(Vec3);
  for (int32_t b = 0; b + 1 < int32_t(s.first.size()); ++b) {
    const int32_t start = s.first[size_t(b)], count = s.first[size_t(b) + 1] - start;
    if (count <= 0) continue;
    const D3DXVECTOR3* in = reinterpret_cast<const D3DXVECTOR3*>(&s.positions[size_t(start)]);
    D3DXVec3TransformCoordArray(reinterpret_cast<D3DXVECTOR3*>(p0 + start), stride, in, stride, &folded[size_t(b)],
                                UINT(count));
    D3DXVec3TransformCoordArray(reinterpret_cast<D3DXVECTOR3*>(p1 + start), stride, in, stride,
                                &folded[size_t(b) + 1], UINT(count));
    D3DXVec3TransformNormalArray(reinterpret_cast<D3DXVECTOR3*>(normals_out + start), stride,
                                 reinterpret_cast<const D3DXVECTOR3*>(&s.normals[size_t(start)]), stride,
                                 reinterpret_cast<const D3DXMATRIX*>(&s.bones[size_t(b)].pose), UINT(count));
  }
  for (int32_t i = 0; i < kVertices; ++i) {
    const float w = 1.0f - s.skin[size_t(i)].Weight;
    out[i] = Vec3{p0[i].x + (p1[i].x - p0[i].x) * w, p0[i].y + (p1[i].y - p0[i].y) * w,
                  p0[i].z + (p1[i].z - p0[i].z) * w};
  }
}

// Our pass: the model-array skinning of positions and the rotation normals
// (normal mode 1).
std::unique_ptr<KXL::ModelData> KxModel(const SkinSet& s) {
  std::unique_ptr<KXL::ModelData> model = KXL::ModelNew(KXL::ModelDefaults{"", false});
  model->Positions = s.positions;
  model->Normals = s.normals;
  model->Skin = s.skin;
  model->PositionCount = kVertices;
  model->NormalRecalc = 1;
  model->SkinNormalMode = 1;
  return model;
}
void KxSkin(const SkinSet& s, KXL::ModelData* model) {
  KXL::ModelArraysSkin(model, s.bones.data(), kBones, nullptr, nullptr);
}

// The medians of a pair timed in alternating rounds, in ns per vertex.
kxbench::PairNs PerVertex(const std::function<void()>& kx, const std::function<void()>& peer) {
  const kxbench::PairNs ns = kxbench::NsPerOpPair(kx, peer, 20, 31);
  return kxbench::PairNs{ns.kx / kVertices, ns.peer / kVertices};
}

HRESULT UpdateSkinnedMeshProbe() {
  ID3DXSkinInfo* info = nullptr;
  HRESULT hr = D3DXCreateSkinInfoFVF(4, D3DFVF_XYZ, 1, &info);
  if (FAILED(hr)) return hr;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  float in[12] = {}, out[12] = {};
  hr = info->UpdateSkinnedMesh(&identity, nullptr, in, out);
  info->Release();
  return hr;
}

void SkinRows() {
  const SkinSet s = Make(false);
  std::unique_ptr<KXL::ModelData> model = KxModel(s);
  std::vector<Vec3> out(kVertices), normals(kVertices), p0(kVertices), p1(kVertices);
  std::vector<D3DXMATRIX> folded(kBones);
  for (int32_t b = 0; b < kBones; ++b) {
    D3DXMATRIX to_origin;
    D3DXMatrixTranslation(&to_origin, -s.bones[size_t(b)].bind.x, -s.bones[size_t(b)].bind.y,
                          -s.bones[size_t(b)].bind.z);
    D3DXMatrixMultiply(&folded[size_t(b)], &to_origin, reinterpret_cast<const D3DXMATRIX*>(&s.bones[size_t(b)].pose));
  }
  const SkinSet mixed = Make(true);
  std::unique_ptr<KXL::ModelData> mixed_model = KxModel(mixed);
  const auto ours = [&] { KxSkin(s, model.get()); };
  const auto ours_mixed = [&] { KxSkin(mixed, mixed_model.get()); };
  kxbench::Row("skin 2 bones pos+nrm / scalar loop",
               PerVertex(ours, [&] { ScalarSkin(s, out.data(), normals.data()); }));
  kxbench::Row("skin 2 bones pos+nrm / D3DX arrays",
               PerVertex(ours, [&] { D3dxSkin(s, folded, p0.data(), p1.data(), out.data(), normals.data()); }));
  kxbench::Row("skin mixed weights / scalar loop",
               PerVertex(ours_mixed, [&] { ScalarSkin(mixed, out.data(), normals.data()); }));
  const SkinSet scattered = Make(false, true);
  std::unique_ptr<KXL::ModelData> scattered_model = KxModel(scattered);
  kxbench::Row("skin scattered bones / scalar loop",
               PerVertex([&] { KxSkin(scattered, scattered_model.get()); },
                         [&] { ScalarSkin(scattered, out.data(), normals.data()); }));
  std::printf("   ns per vertex, %d vertices, %d bones; aim: 0.40 of the scalar loop or less for the meshes in runs\n",
              kVertices, kBones);
  // The two meshes against each other, in turns too.
  const kxbench::PairNs weights = PerVertex(ours_mixed, ours);
  std::printf("   mixed weights (half single-bone, at random): %.2f ns per vertex, %.2f of the blended mesh's %.2f;"
              " aim: within 10%%\n",
              weights.kx, weights.kx / weights.peer, weights.peer);
  const HRESULT hr = UpdateSkinnedMeshProbe();
  std::printf("   ID3DXSkinInfo::UpdateSkinnedMesh: 0x%08lX%s\n", static_cast<unsigned long>(hr),
              hr == E_NOTIMPL ? " (E_NOTIMPL: a stub on this platform, no row)" : "");
}

const kxbench::Register kSkin("skin", SkinRows);

}  // namespace
