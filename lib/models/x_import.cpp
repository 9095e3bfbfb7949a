/*
 * Loads a DirectX X mesh held in memory through D3DX and turns it into an ImportModel. XMeshParse
 * loads the mesh and reads its material buffer with MaterialsRead. It then clones the mesh into
 * the fixed 36-byte XVertex layout if the mesh has another format. Last, it locks the attribute
 * buffer and hands it to GeometryRead, which locks the vertex and index buffers, copies vertices
 * and triangles and unlocks them. Every COM object the loader returns is released on every path
 * through ReleaseNull.
 */
#include "models/x_import.h"

#include <d3dx9.h>

#include <algorithm>
#include <cstring>

#include "kxlib/kx.h"

namespace KXL {
namespace {

// The flag order matches the XVertex fields: position, normal, diffuse colour, one two-float
// texture coordinate.
constexpr DWORD kXVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x152

#pragma pack(push, 1)
// Packed so the struct can be laid straight over the locked vertex bytes: 6 floats, one DWORD and
// 2 floats make 36 bytes with no padding.
struct XVertex {
  float x, y, z;
  float nx, ny, nz;
  DWORD colour;
  float u, v;
};
#pragma pack(pop)
// XMeshParse also compares the mesh's bytes per vertex with this size before any vertex is read
// through the struct.
static_assert(sizeof(XVertex) == 36, "one vertex of the mesh's format");

// Nulls the pointer after releasing, so a second call, or a call on an output the loader never
// filled, does nothing.
template <typename T>
void ReleaseNull(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

void MaterialsRead(ID3DXBuffer* buffer, DWORD count, ImportModel* out) {
  // With no buffer n is 0; a count above kImportMaterialMax is cut to it.
  const DWORD n = buffer ? std::min<DWORD>(count, kImportMaterialMax) : 0;
  const auto* materials = buffer ? static_cast<const D3DXMATERIAL*>(buffer->GetBufferPointer()) : nullptr;
  if (n == 0) return;  // the default material of ImportLoadedStart stays
  // Replaces the default material with n fresh ones before filling them.
  out->Materials.assign(n, ImportMaterial{});
  for (DWORD g = 0; g < n; ++g) {
    const D3DCOLORVALUE& d = materials[g].MatD3D.Diffuse;
    ImportMaterial& mt = out->Materials[g];
    mt.Tag = 10;
    // The diffuse components run 0..1 and are scaled without rounding; for example 0.5 becomes
    // 127.5.
    mt.Color = ImportColor{d.r * 255.0f, d.g * 255.0f, d.b * 255.0f, d.a * 255.0f};
    const char* file = materials[g].pTextureFilename;
    // A material without a texture name, or one met after the texture table is full, still gets
    // its colour and tag but keeps the default texture index and name.
    if (!file || !*file || out->Textures.size() >= size_t(kImportTextureMax)) continue;
    mt.TextureIndex = int32_t(out->Textures.size());
    // The texture keeps the whole file name, cut by ImportNameCut; the material name is what
    // KX.FileExtCut leaves of it.
    out->Textures.push_back(ImportTexture{1, ImportNameCut(file, std::strlen(file))});
    const std::string base = KX.FileExtCut(file);
    mt.Name = ImportNameCut(base.data(), base.size());
    mt.Named = true;
  }
}

// The vertices and faces of a mesh in the 0x152 format, whose attribute
// buffer `attributes` is locked.
void GeometryRead(ID3DXMesh* mesh, const DWORD* attributes, bool normals, const ImportLimits& limits,
                  ImportModel* out) {
  // A negative vertex limit counts as 0, and the count never exceeds the mesh's own vertices.
  const DWORD vertex_count = std::min<DWORD>(mesh->GetNumVertices(), DWORD(std::max(limits.Vertices, 0)));
  void* vertex_data = nullptr;
  void* index_data = nullptr;
  // On a lock failure the model keeps no geometry. The vertex buffer is unlocked again if only the
  // index lock fails, so no lock is left held.
  if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertex_data))) return;
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &index_data))) {
    mesh->UnlockVertexBuffer();
    return;
  }
  const auto* vertices = static_cast<const XVertex*>(vertex_data);
  out->Positions.resize(vertex_count);
  out->Colors.resize(vertex_count);
  out->Uvs.resize(vertex_count);
  // Normals stays empty when the mesh brought none; the corners then use normal index 0.
  if (normals) out->Normals.resize(vertex_count);
  for (DWORD i = 0; i < vertex_count; ++i) {
    const XVertex& v = vertices[i];
    out->Positions[i] = Vec3{v.x, v.y, v.z};
    if (normals) out->Normals[i] = Vec3{v.nx, v.ny, v.nz};
    // The colour is a D3DCOLOR in ARGB byte order. For example, 0x80FF0000 reads as (255, 0, 0,
    // 255), while any colour with a zero alpha byte reads white.
    if ((v.colour >> 24) == 0) {
      out->Colors[i] = ImportColor{255, 255, 255, 255};
    } else {
      out->Colors[i] = ImportColor{float((v.colour >> 16) & 0xFF), float((v.colour >> 8) & 0xFF),
                                   float(v.colour & 0xFF), 255};
    }
    out->Uvs[i] = ImportUv{v.u, v.v};
  }

  const DWORD face_count = mesh->GetNumFaces();
  const DWORD faces = std::min<DWORD>(face_count, DWORD(std::max(limits.Faces, 0)));
  // The note records both the mesh's face count and the limit as given.
  if (faces < face_count) ImportNoteSet(out, ImportNote::FacesCut, face_count, limits.Faces);
  // The mesh options decide whether the index buffer holds 16- or 32-bit indices.
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  const int32_t materials = int32_t(out->Materials.size());
  out->Faces.reserve(faces);
  for (DWORD i = 0; i < faces; ++i) {
    ImportFace face = {};
    face.CornerCount = 3;
    bool inside = true;
    for (int c = 0; c < 3; ++c) {
      const DWORD at = 3 * i + DWORD(c);
      const DWORD index = wide ? static_cast<const uint32_t*>(index_data)[at] : static_cast<const uint16_t*>(index_data)[at];
      inside = inside && index < vertex_count;
      const int32_t k = int32_t(index);
      // One X vertex carries every attribute, so position, normal, colour and UV all use the same
      // index.
      face.Corners[c] = ImportCorner{k, normals ? k : 0, k, k};
    }
    // A face on a vertex beyond the maximum would index past the arrays.
    if (!inside) continue;
    // The attribute is indexed by the mesh face i, so a skipped face does not shift the materials
    // of later faces.
    face.Material = attributes[i] < DWORD(materials) ? int32_t(attributes[i]) : 0;
    out->Faces.push_back(face);
  }
  // Unlocks in the reverse order of locking.
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
}

}  // namespace

ImportModel XMeshParse(const void* data, size_t size, IDirect3DDevice9* device, const ImportLimits& limits,
                       XMeshRead* read) {
  XMeshRead dummy;
  if (!read) read = &dummy;
  *read = XMeshRead::Refused;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD material_count = 0;
  ID3DXMesh* mesh = nullptr;
  // D3DX may have filled some outputs before failing, so all three are released; ReleaseNull skips
  // the ones left null.
  if (!device || !data || size == 0 ||
      FAILED(D3DXLoadMeshFromXInMemory(data, DWORD(size), D3DXMESH_SYSTEMMEM, device, &adjacency, &materials,
                                       nullptr, &material_count, &mesh))) {
    ReleaseNull(adjacency);
    ReleaseNull(materials);
    ReleaseNull(mesh);
    return ImportRefused();
  }
  ImportModel out = ImportLoadedStart();
  MaterialsRead(materials, material_count, &out);
  ReleaseNull(materials);

  // Taken from the mesh as loaded. A clone into kXVertexFormat always has a normal slot, but that
  // slot is not counted as normals from the file.
  const bool normals = (mesh->GetFVF() & D3DFVF_NORMAL) != 0;
  // The stride check catches a mesh whose FVF matches but whose vertices are not 36 bytes apart.
  if (mesh->GetFVF() != kXVertexFormat || mesh->GetNumBytesPerVertex() != sizeof(XVertex)) {
    ID3DXMesh* copy = nullptr;
    // If the clone fails, the original mesh is kept, and the FVF check below then gives
    // NoGeometry.
    if (SUCCEEDED(mesh->CloneMeshFVF(mesh->GetOptions(), kXVertexFormat, device, &copy))) {
      mesh->Release();
      mesh = copy;
    }
  }
  // The faces keep the mesh's order: their materials come from the
  // attribute buffer itself, not from a sorted copy.
  DWORD* attributes = nullptr;
  // NoGeometry still returns the materials and textures already read.
  if (mesh->GetFVF() != kXVertexFormat || FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
    *read = XMeshRead::NoGeometry;
  } else {
    *read = XMeshRead::Loaded;
    GeometryRead(mesh, attributes, normals, limits, &out);
    mesh->UnlockAttributeBuffer();
  }
  // Index 0 stays valid without vertices.
  if (out.Colors.empty()) out.Colors.push_back(ImportColor{255, 255, 255, 255});
  if (out.Uvs.empty()) out.Uvs.push_back(ImportUv{0, 0});
  // The adjacency buffer is never read; it is only released.
  ReleaseNull(adjacency);
  ReleaseNull(mesh);
  return out;
}

}  // namespace KXL
