# The platform-free part of 2D objects, bone meshes and particle effects,
# included by lib/CMakeLists.txt into the kx_pure object library.
set(kx_anim2d_pure
  anim2d/format_read.cpp
  anim2d/obj2_records.cpp
  anim2d/obj2_list.cpp
  anim2d/obj2_animation.cpp
  anim2d/kxa_reader.cpp
  anim2d/bone_mesh_records.cpp
  anim2d/bone_mesh_table.cpp
  anim2d/kxb_reader.cpp
  anim2d/effect_records.cpp
  anim2d/effect_store.cpp
  anim2d/particle_list.cpp
  anim2d/kxe_reader.cpp
)
target_sources(kx_pure PRIVATE ${kx_anim2d_pure})
# Poses, skinned vertices and particles are compared bit for bit between the
# Windows and the native build: no fused multiply-adds.
set_source_files_properties(anim2d/key_interpolation.cpp ${kx_anim2d_pure}
  PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
