// 3D model work beside a peer doing the same: parsing a large KXP model from
// memory beside a memcpy of the same bytes, ModelNormalCalc beside
// D3DXComputeNormals and ModelWeld beside D3DXWeldVertices on the same mesh.
#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench.h"
#include "models/kxp_reader.h"
#include "models/model_edit.h"
#include "models/model_mesh.h"
#include "support/d3d_fixture.h"
#include "support/kxp_writer.h"

namespace {

const KXL::ModelDefaults kDefaults = {"", false};

struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

std::unique_ptr<KXL::ModelData> Parsed(const kxtest::Bytes& file) {
  std::unique_ptr<KXL::ModelData> m = KXL::ModelNew(kDefaults);
  KXL::KxpParse(file.data(), file.size(), m.get(), kDefaults);
  return m;
}

// The model's triangles as a D3DX mesh with 32-bit indices, one vertex per
// position.
ID3DXMesh* MeshOf(IDirect3DDevice9* device, const KXL::ModelData& m) {
  ID3DXMesh* mesh = nullptr;
  if (FAILED(D3DXCreateMeshFVF(DWORD(m.FaceCount), DWORD(m.PositionCount), D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT,
                               kMeshFvf, device, &mesh))) {
    return nullptr;
  }
  MeshVertex* v = nullptr;
  mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
  for (int32_t i = 0; i < m.PositionCount; ++i) {
    const KXL::Vec3& p = m.Positions[size_t(i)];
    const KXL::ModelUv& t = m.Uvs[size_t(i < m.UvCount ? i : 0)];
    v[i] = MeshVertex{p.x, p.y, p.z, 0, 0, 0, t.u, t.v};
  }
  mesh->UnlockVertexBuffer();
  DWORD* index = nullptr;
  mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&index));
  for (int32_t f = 0; f < m.FaceCount; ++f)
    for (int c = 0; c < 3; ++c) *index++ = DWORD(m.Faces[size_t(f)].Corners[c].Position);
  mesh->UnlockIndexBuffer();
  DWORD* attributes = nullptr;
  mesh->LockAttributeBuffer(0, &attributes);
  std::memset(attributes, 0, sizeof(DWORD) * size_t(m.FaceCount));
  mesh->UnlockAttributeBuffer();
  return mesh;
}

// Every triangle with its own three positions and uvs: what a weld joins.
void Unweld(KXL::ModelData* m) {
  std::vector<KXL::Vec3> positions;
  std::vector<KXL::ModelUv> uvs;
  for (int32_t f = 0; f < m->FaceCount; ++f) {
    KXL::ModelFace& face = m->Faces[size_t(f)];
    for (int c = 0; c < 3; ++c) {
      KXL::ModelCorner& corner = face.Corners[c];
      positions.push_back(m->Positions[size_t(corner.Position)]);
      uvs.push_back(m->Uvs[size_t(corner.Uv)]);
      corner.Position = corner.Uv = int32_t(positions.size() - 1);
    }
  }
  m->Positions = positions;
  m->Uvs = uvs;
  m->PositionCount = m->UvCount = int32_t(positions.size());
  m->Skin.assign(positions.size(), KXL::ModelSkin{1, 0, 1.0f, 0});
  m->SkinnedPositions.resize(positions.size());
  m->SkinnedNormals.resize(positions.size());
}

void ParseRows() {
  // 320 x 320 quads: 103,041 vertices, 204,800 triangles; 64 bones with 4
  // motions of 16 keys.
  const kxtest::Bytes file = kxtest::KxpFile(kxtest::KxpGridModel(320, 320, 64, 4, 16));
  std::unique_ptr<KXL::ModelData> model = KXL::ModelNew(kDefaults);
  std::vector<uint8_t> copy(file.size());
  const kxbench::PairNs ns = kxbench::RowPair(
      "KxpParse / memcpy (whole file)",
      [&] {
        KXL::ModelReset(model.get(), kDefaults);
        KXL::KxpParse(file.data(), file.size(), model.get(), kDefaults);
      },
      [&] { std::memcpy(copy.data(), file.data(), file.size()); }, 5);
  const double parse = ns.kx, memcpy_ns = ns.peer;
  std::printf("   %.1f MB, %d vertices, %d faces: parse %.2f GB/s, memcpy %.2f GB/s\n",
              double(file.size()) / 1e6, model->PositionCount, model->FaceCount,
              double(file.size()) / parse, double(file.size()) / memcpy_ns);
}

void NormalRows(IDirect3DDevice9* device) {
  const kxtest::Bytes file = kxtest::KxpFile(kxtest::KxpGridModel(320, 320, 2, 1, 1));
  std::unique_ptr<KXL::ModelData> model = Parsed(file);
  ID3DXMesh* mesh = MeshOf(device, *model);
  if (!mesh) {
    std::printf("   (D3DXCreateMeshFVF failed: no peer)\n");
    return;
  }
  HRESULT hr = S_OK;
  // D3DX weights each face's normal by the corner's angle; ModelNormalCalc
  // adds them as they are, and makes the face normals too.
  kxbench::RowPair("ModelNormalCalc / D3DXComputeNormals (by angle)", [&] { KXL::ModelNormalCalc(model.get()); },
                   [&] { hr = D3DXComputeNormals(mesh, nullptr); }, 5);
  std::printf("   %d vertices, %d triangles%s\n", model->PositionCount, model->FaceCount,
              SUCCEEDED(hr) ? "" : " (D3DXComputeNormals failed)");
  mesh->Release();
}

void WeldRows(IDirect3DDevice9* device) {
  // 200 x 200 quads as a triangle soup: 240,000 corners welding to 40,401.
  std::unique_ptr<KXL::ModelData> source = Parsed(kxtest::KxpFile(kxtest::KxpGridModel(200, 200, 2, 1, 1)));
  Unweld(source.get());
  std::unique_ptr<KXL::ModelData> work = KXL::ModelNew(kDefaults);
  ID3DXMesh* mesh = MeshOf(device, *source);
  if (!mesh) {
    std::printf("   (D3DXCreateMeshFVF failed: no peer)\n");
    return;
  }
  // D3DX welds whole vertices along the faces' adjacency, which it must find
  // first from the positions (ModelWeld needs none, shares positions,
  // colours and uvs each apart, and then makes the normals): timed without
  // and with that step. Each side works on a fresh copy of the soup, whose
  // making is timed alone and taken off.
  std::vector<DWORD> adjacency(size_t(source->FaceCount) * 3);
  mesh->GenerateAdjacency(0.0f, adjacency.data());
  D3DXWELDEPSILONS epsilons;
  std::memset(&epsilons, 0, sizeof epsilons);
  ID3DXMesh* clone = nullptr;
  const auto copy = [&] { KXL::ModelDataCopy(source.get(), work.get(), false); };
  const auto clone_make = [&] { mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kMeshFvf, device, &clone); };
  const kxbench::PairNs copies = kxbench::NsPerOpPair(copy, [&] {
    clone_make();
    clone->Release();
  }, 5);
  const auto ours = [&] {
    copy();
    KXL::ModelWeld(work.get());
  };
  HRESULT hr = S_OK;
  DWORD d3dx_vertices = 0;
  auto weld = [&](bool find_adjacency) {
    clone_make();
    if (find_adjacency) clone->GenerateAdjacency(0.0f, adjacency.data());
    hr = D3DXWeldVertices(clone, D3DXWELDEPSILONS_WELDPARTIALMATCHES, &epsilons, adjacency.data(), nullptr,
                          nullptr, nullptr);
    d3dx_vertices = clone->GetNumVertices();
    clone->Release();
  };
  const kxbench::PairNs given = kxbench::NsPerOpPair(ours, [&] { weld(false); }, 5);
  kxbench::Row("ModelWeld + normals / D3DXWeldVertices, adjacency given", given.kx - copies.kx,
               given.peer - copies.peer);
  const kxbench::PairNs found = kxbench::NsPerOpPair(ours, [&] { weld(true); }, 5);
  kxbench::Row("ModelWeld + normals / D3DX adjacency + weld", found.kx - copies.kx, found.peer - copies.peer);
  const int32_t welded = work->PositionCount;
  std::printf("   %d corners: kxlib keeps %d positions, D3DX %lu vertices%s\n", source->PositionCount,
              welded, static_cast<unsigned long>(d3dx_vertices), SUCCEEDED(hr) ? "" : " (D3DX failed)");
  mesh->Release();
}

void ModelsSection() {
  ParseRows();
  const kxtest::D3DFixture fixture(64, 64);
  if (!fixture.Ok()) {
    std::printf("   (no device: the D3DX peers are skipped)\n");
    return;
  }
  NormalRows(fixture.Device());
  WeldRows(fixture.Device());
}

const kxbench::Register kRegister("models", &ModelsSection);

}  // namespace
