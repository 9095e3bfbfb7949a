// The per-pass pose update of animated models (bind pose, key search and
// curves, bone matrices, blending) beside the 16.7 ms of a 60 Hz frame.
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench.h"
#include "models/model_animation.h"

namespace {

using namespace KXL;

constexpr int kBones = 64;
constexpr int kKeys = 12;
constexpr int kFrames = 120;

// A loaded model as KXP files give them: a 64-bone tree, two motions with a
// dozen keys per bone, in blend mode since its load.
std::unique_ptr<ModelData> MakeModel(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::unique_ptr<ModelData> m = ModelNew(ModelDefaults{});
  m->BoneCount = kBones;
  ModelMotionsResize(&m->Motions, 2);
  for (ModelMotion& motion : m->Motions) motion.Frames = kFrames;
  for (int b = 0; b < kBones; ++b) {
    ModelBone& bone = m->Bones[b];
    bone.Position = Vec3{u(rng), u(rng) + 1.0f, u(rng)};
    bone.Parent = b == 0 ? 0 : int32_t(std::uniform_int_distribution<int>(0, b - 1)(rng));
    bone.KeyLists.assign(2, {});
    for (auto& keys : bone.KeyLists) {
      for (int k = 0; k < kKeys; ++k) {
        Quat r{u(rng), u(rng), u(rng), u(rng)};
        MathApi().Quat_Normalize(&r);
        keys.push_back(BoneKey{k * kFrames / kKeys, Vec3{u(rng), u(rng), u(rng)}, r, {1, 1, 1}});
      }
    }
  }
  return m;
}

struct Models : PoseModels {
  std::vector<std::unique_ptr<ModelData>> models;
  std::vector<std::unique_ptr<ModelPoseState>> states;
  int32_t Count() override { return int32_t(models.size()); }
  bool Ready(int32_t id, ModelData** model, ModelPoseState** state) override {
    *model = models[size_t(id)].get();
    *state = states[size_t(id)].get();
    return true;
  }
  void BufferRebuild(KXL::ModelData*) override {}
  void SkinUpdate(KXL::ModelData*, const KXL::ModelPoseState&) override {}
};

void PoseSection() {
  std::mt19937 rng(11);
  for (int count : {1, 8, 64}) {
    Models set;
    ObjectTable objects;
    for (int i = 0; i < count; ++i) {
      set.models.push_back(MakeModel(rng));
      set.states.push_back(std::make_unique<ModelPoseState>());
      ModelPoseStateSize(set.states.back().get(), kBones);
      ModelMotionSet(set.models.back().get(), &set.states.back()->Blend, 0);
      objects.Create();
    }
    int pass = 0;
    // One pass as the frame clock drives it: a whole frame per pass, a motion
    // change every 90 passes blending over half a second.
    const double ns = kxbench::NsPerOp(
        [&] {
          for (int i = 0; i < count; ++i) {
            ModelData* m = set.models[size_t(i)].get();
            MotionBlend* blend = &set.states[size_t(i)]->Blend;
            if (pass % 90 == 89) ModelMotionChange(m, blend, m->CurrentMotion ^ 1, 0.5f);
            m->Frame = (m->Frame + 1) % kFrames;
            blend->Factor = blend->Factor + blend->Step > 1.0f ? 1.0f : blend->Factor + blend->Step;
          }
          ModelPoseUpdate(&objects, &set);
          ++pass;
        },
        count == 64 ? 50 : 400);
    char name[64];
    std::snprintf(name, sizeof name, "ModelPoseUpdate %2d x %d bones", count, kBones);
    std::printf("%-*s %12.3f %12.1f %8.3f   (ms per pass / 60 Hz frame)\n", kxbench::kNameWidth, name, ns * 1e-6,
                16.7, ns * 1e-6 / 16.7);
  }
}

const kxbench::Register kRegister("pose", &PoseSection);

}  // namespace
