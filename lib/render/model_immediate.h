// The models' immediate pass, the last 3D step of the fixed-function frame:
// every ready model whose ImmediateDraw is 1 is drawn once more straight
// from its model arrays, pushed out along its normals by NormalOffset x 0.05,
// with its triangles turned round and in opaque black. Under the default
// back-face culling only the far side of that hull shows, around the model:
// its outline. Main thread, inside the frame.
#pragma once

namespace KXL {

// Model k is drawn under the world matrix of 3D object k, and only while that
// object is drawn at all; each triangle (mirror copies included) adds 1 to the
// renderer's polygon counter. Leaves lighting on and the fill mode solid.
void ModelImmediateDraw();

}  // namespace KXL
