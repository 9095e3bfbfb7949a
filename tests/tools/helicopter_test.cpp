// movie_sample's helicopter as the generator writes it, read back and posed
// through the library's own reader, animation and skinning.
#include "datagen/helicopter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "tools/model_check.h"

namespace {

using KXL::Vec3;
namespace heli_bone = datagen::heli_bone;

TEST(HelicopterModel, ReadsBackAsClosedPartsOfTheBodyAndBothRotors) {
  auto m = kxtest::ModelRead(datagen::HelicopterModel());
  EXPECT_EQ(m->Version, 2006000);
  EXPECT_EQ(m->BoneCount, 3);
  ASSERT_EQ(m->Motions.size(), 1u);
  const std::map<int, kxtest::BoneSurface> surfaces = kxtest::BoneSurfaces(*m);
  EXPECT_EQ(surfaces.size(), 3u);
  for (const auto& [bone, surface] : surfaces) {
    SCOPED_TRACE("bone " + std::to_string(bone));
    EXPECT_EQ(surface.unmatched_edges, 0u);
    EXPECT_GT(surface.volume, 0.05);
  }
  Vec3 lo = m->Positions[0], hi = lo;
  for (int32_t i = 0; i < m->PositionCount; ++i) {
    const Vec3 p = m->Positions[size_t(i)];
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  EXPECT_EQ(lo.y, 0.0f);  // standing on its skids
  EXPECT_GT(hi.x - lo.x, 14.0f);
  EXPECT_LT(hi.x - lo.x, 20.0f);
}

// Degrees `p` has turned from `rest` about the line through `centre` along
// axis `a` (0 x, 1 y, 2 z), and how far it moved along that line and away
// from it.
struct Turn {
  float degrees, along, radial;
};
Turn TurnOf(Vec3 rest, Vec3 p, Vec3 centre, int a) {
  const float r[3] = {rest.x - centre.x, rest.y - centre.y, rest.z - centre.z};
  const float q[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
  const int u = (a + 1) % 3, v = (a + 2) % 3;
  float degrees = (std::atan2(q[v], q[u]) - std::atan2(r[v], r[u])) * 57.29578f;
  while (degrees > 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  return {degrees, q[a] - r[a], std::hypot(q[u], q[v]) - std::hypot(r[u], r[v])};
}

// From every frame of the motion to the next, looping back to the first,
// each rotor turns by the same step about its own axle in the same
// direction, and the body stays where it stands.
TEST(HelicopterModel, TheRotorsTurnSteadilyThroughTheLoopAndTheBodyStays) {
  auto m = kxtest::ModelRead(datagen::HelicopterModel());
  const int32_t frames = m->Motions[0].Frames;
  const struct {
    int32_t bone;
    int axis;
    float step;  // degrees per frame
  } rotors[] = {{heli_bone::kRotor, 1, 22.5f}, {heli_bone::kTailRotor, 2, 45.0f}};
  std::map<int32_t, float> senses;
  for (int32_t frame = 0; frame < frames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const kxtest::Pose now = kxtest::Posed(m.get(), 0, frame), next = kxtest::Posed(m.get(), 0, (frame + 1) % frames);
    for (const auto& rotor : rotors) {
      const Vec3 hub = now.Joint(rotor.bone);
      size_t checked = 0;
      for (int32_t i = 0; i < m->PositionCount; ++i) {
        if (m->Skin[size_t(i)].Bone0 != rotor.bone) continue;
        const Vec3 a = now.positions[size_t(i)], b = next.positions[size_t(i)];
        if (std::hypot(a.x - hub.x, a.y - hub.y, a.z - hub.z) < 1.0f) continue;  // the hub itself hardly moves
        const Turn t = TurnOf(a, b, hub, rotor.axis);
        ASSERT_NEAR(std::fabs(t.degrees), rotor.step, 3.0f) << "bone " << rotor.bone << " position " << i;
        float& sense = senses[rotor.bone];  // the way it turned first
        if (sense == 0) sense = t.degrees;
        ASSERT_GT(t.degrees * sense, 0.0f) << "bone " << rotor.bone << " position " << i;
        ASSERT_NEAR(t.along, 0.0f, 1e-3f);
        ASSERT_NEAR(t.radial, 0.0f, 1e-2f);
        ++checked;
      }
      EXPECT_GT(checked, 0u);
    }
    for (int32_t i = 0; i < m->PositionCount; ++i) {
      if (m->Skin[size_t(i)].Bone0 != heli_bone::kBody) continue;
      const Vec3 rest = m->Positions[size_t(i)], p = now.positions[size_t(i)];
      ASSERT_TRUE(rest.x == p.x && rest.y == p.y && rest.z == p.z) << "position " << i;
    }
  }
}

}  // namespace
