// KXB parsing, then a few passes of bone poses and skinning.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "anim2d/bone_mesh_table.h"
#include "anim2d/kxb_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<KXL::BoneMesh2D> mesh;
  if (!KXL::FormatAccepted(KXL::KxbParse(data, size, &mesh)) || !mesh) return 0;
  static KXL::BoneMeshTable table;
  // Taken before the move below empties `mesh`; from then on the table owns the mesh and `m` only
  // borrows it.
  KXL::BoneMesh2D* m = mesh.get();
  table.Install(0, std::move(mesh), "fuzz.KXB");
  for (int pass = 0; pass < 4; ++pass) {
    // Alternates motions 0 and 1 over the four passes.
    m->Motion = pass % 2;
    KXL::KXB_FrameAdvance(m, 7.25f);
    table.SkinAll();
  }
  return 0;
}
