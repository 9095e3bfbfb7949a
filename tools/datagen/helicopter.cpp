#include "datagen/helicopter.h"

#include <vector>

#include "datagen/mesh_builder.h"

namespace datagen {
namespace {

enum Material { kPaint, kGlass, kRotorGrey, kMetal, kMaterialCount };

struct MaterialSpec {
  const char* name;
  kxtest::F4 colour;
};
const MaterialSpec kMaterials[kMaterialCount] = {
    {"機体", {215, 55, 40, 255}},
    {"窓", {120, 185, 230, 255}},
    {"回転翼", {55, 55, 60, 255}},
    {"脚", {150, 150, 160, 255}},
};

// Where the rotors turn: the main rotor's hub above the cabin, the tail
// rotor on the boom's side towards the camera.
constexpr F3 kHub = {0, 5.7f, 0};
constexpr F3 kTailHub = {9.7f, 4.7f, -0.45f};

LatheAxes AlongX(F3 origin) {
  LatheAxes axes;
  axes.origin = origin;
  axes.axis = kX;
  axes.across = kY;
  axes.depth = kZ;
  return axes;
}

void BodyBuild(MeshBuilder* mesh) {
  const auto flat = [](size_t, float) { return 0.5f; };
  // Cabin: nose at -x, widest behind the canopy, narrowing into the boom.
  mesh->Lathe(kPaint, heli_bone::kBody, AlongX({0, 2.6f, 0}), {1.0f, 0.78f},
              {{-5.2f, 0.0f}, {-4.7f, 1.15f}, {-3.7f, 1.85f}, {-1.6f, 2.2f}, {1.0f, 2.1f}, {2.7f, 1.35f},
               {3.6f, 0.8f}},
              flat);
  // The canopy bulges out of the cabin's front and sides.
  mesh->Lathe(kGlass, heli_bone::kBody, AlongX({-2.9f, 3.15f, 0}), {1.0f, 1.05f},
              {{-2.25f, 0.0f}, {-1.7f, 1.0f}, {-0.6f, 1.5f}, {0.8f, 1.45f}, {1.8f, 0.9f}, {2.1f, 0.0f}}, flat);
  // Tail boom with its fins, and the mast.
  mesh->Lathe(kPaint, heli_bone::kBody, AlongX({0, 3.1f, 0}), {1, 1},
              {{2.8f, 0.72f}, {6.0f, 0.5f}, {9.9f, 0.3f}, {10.1f, 0.0f}}, flat);
  mesh->Box(kPaint, heli_bone::kBody, {8.9f, 3.0f, -0.1f}, {10.0f, 5.6f, 0.1f}, 0.5f, 0.5f);
  mesh->Box(kPaint, heli_bone::kBody, {9.6f, 5.2f, -0.1f}, {10.6f, 5.6f, 0.1f}, 0.5f, 0.5f);
  mesh->Box(kPaint, heli_bone::kBody, {7.4f, 3.0f, -1.5f}, {8.4f, 3.2f, 1.5f}, 0.5f, 0.5f);
  LatheAxes mast;
  mast.origin = {0, 0, 0};
  mesh->Lathe(kRotorGrey, heli_bone::kBody, mast, {1, 1}, {{4.4f, 0.32f}, {kHub[1] - 0.1f, 0.25f}}, flat);
  // Skids on struts.
  for (float z : {-1.5f, 1.5f}) {
    mesh->Lathe(kMetal, heli_bone::kBody, AlongX({0, 0.2f, z}), {1, 1},
                {{-4.0f, 0.0f}, {-3.8f, 0.2f}, {3.4f, 0.2f}, {3.6f, 0.0f}}, flat);
    for (float x : {-2.2f, 1.6f}) mesh->Box(kMetal, heli_bone::kBody, {x - 0.14f, 0.2f, z - 0.12f}, {x + 0.14f, 1.6f, z + 0.12f}, 0.5f, 0.5f);
  }
}

void RotorsBuild(MeshBuilder* mesh) {
  // Four blades crossing at the hub, long enough to span the cabin and boom.
  const float reach = 7.2f, half_width = 0.28f, half_thickness = 0.06f;
  mesh->Box(kRotorGrey, heli_bone::kRotor, {kHub[0] - reach, kHub[1] - half_thickness, kHub[2] - half_width},
            {kHub[0] + reach, kHub[1] + half_thickness, kHub[2] + half_width}, 0.5f, 0.5f);
  mesh->Box(kRotorGrey, heli_bone::kRotor, {kHub[0] - half_width, kHub[1] - half_thickness, kHub[2] - reach},
            {kHub[0] + half_width, kHub[1] + half_thickness, kHub[2] + reach}, 0.5f, 0.5f);
  mesh->Ball(kRotorGrey, heli_bone::kRotor, kHub, 0.42f, 0.5f);
  // Tail rotor: two blades across each other in the boom's side plane.
  const float tail_reach = 1.5f, tail_half_width = 0.14f;
  mesh->Box(kRotorGrey, heli_bone::kTailRotor,
            {kTailHub[0] - tail_reach, kTailHub[1] - tail_half_width, kTailHub[2] - 0.05f},
            {kTailHub[0] + tail_reach, kTailHub[1] + tail_half_width, kTailHub[2] + 0.05f}, 0.5f, 0.5f);
  mesh->Box(kRotorGrey, heli_bone::kTailRotor,
            {kTailHub[0] - tail_half_width, kTailHub[1] - tail_reach, kTailHub[2] - 0.05f},
            {kTailHub[0] + tail_half_width, kTailHub[1] + tail_reach, kTailHub[2] + 0.05f}, 0.5f, 0.5f);
}

// A spin about `axis`: `keys` keys two frames apart, `step` degrees each.
// Quaternions repeat only every two turns, so the keys of a loop span whole
// pairs of turns: its last key then leads smoothly into its first.
std::vector<kxtest::KxpKey> Spin(F3 axis, float step, int keys) {
  std::vector<kxtest::KxpKey> list;
  for (int k = 0; k < keys; ++k) {
    kxtest::KxpKey key;
    key.frame = 2 * k;
    key.rotation = Turn(axis, step * float(k));
    list.push_back(key);
  }
  return list;
}

}  // namespace

kxtest::KxpModel HelicopterModel() {
  MeshBuilder mesh(kMaterialCount, 16);
  BodyBuild(&mesh);
  RotorsBuild(&mesh);
  kxtest::KxpModel m;
  m.version = 2006000;
  mesh.ModelFill(&m);
  m.textures = {{0, ""}};
  for (const MaterialSpec& spec : kMaterials) {
    kxtest::KxpMaterial mat;
    mat.name = spec.name;
    mat.texture = 0;
    mat.color = spec.colour;
    m.materials.push_back(mat);
  }
  // 16 keys two frames apart: the main rotor turns twice per loop (45
  // degrees a key), the tail rotor four times (90 degrees a key).
  constexpr int kKeys = 16;
  kxtest::KxpMotion spin;
  spin.name = "ローター";
  spin.frames = 2 * kKeys;
  m.motions = {spin};
  kxtest::KxpBone body, rotor, tail;
  body.name = "機体";
  kxtest::KxpKey rest;
  body.keys = {{rest}};
  rotor.name = "メインローター";
  rotor.position = kHub;
  rotor.keys = {Spin(kY, 45.0f, kKeys)};
  tail.name = "テールローター";
  tail.position = kTailHub;
  tail.keys = {Spin(kZ, 90.0f, kKeys)};
  m.bones = {body, rotor, tail};
  return m;
}

}  // namespace datagen
