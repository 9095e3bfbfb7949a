// DirectX X meshes through the utility library's X loader: the mesh, its
// materials and texture names as an import result, which the load road
// stores like the other foreign formats (import_store.h).
#pragma once

#include <d3d9.h>

#include <cstddef>

#include "models/import/import_model.h"

namespace KXL {

// How the X loader's part ended.
enum class XMeshRead {
  Loaded,      // mesh, materials and textures read
  Refused,     // the X loader refused the bytes (or there is no device)
  NoGeometry,  // the face attributes could not be read: materials and textures only
};

// Reads an X file held in memory with D3DXLoadMeshFromXInMemory on `device`
// (system memory). Refused gives a Refused result.
// Materials: at most 256, each coloured by its diffuse colour x 255 and
// tagged 10; one naming a texture (while fewer than 256 textures are named)
// gets the next texture index from 1 and the texture's file name without
// its extension as its name. A mesh the loader gives no material keeps one
// default material.
// Vertices: taken as position + normal + diffuse colour + one texture
// coordinate set (the mesh is copied into that format when it has another),
// unchanged; at most `limits.Vertices`. A vertex colour whose alpha byte is 0
// reads white; alpha is always 255. Normals: the mesh's own, or none (the
// store then computes them) when the file brought none.
// Faces: one triangle per mesh face in mesh order, every index of corner c
// of face i the mesh index 3i + c, the material the face's attribute (0 for
// one outside the materials); faces beyond `limits.Faces` are dropped with
// the FacesCut note, faces using a vertex beyond the maximum silently.
ImportModel XMeshParse(const void* data, size_t size, IDirect3DDevice9* device, const ImportLimits& limits,
                       XMeshRead* read = nullptr);

}  // namespace KXL
