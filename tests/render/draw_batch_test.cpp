// The 2D primitive batch: which runs join, that runs come out in call order
// with their own state, and the capacity limit.
#include "render/draw_batch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using KXL::BatchKey;
using KXL::DrawBatch;
using KXL::ScreenVertex;

// One run as the batch hands it to its callback: the key it was drawn with and the x of each
// vertex, in order, so a test can tell which Add each vertex came from.
struct BatchRun {
  BatchKey key;
  std::vector<float> xs;  // x of each vertex, to follow the order
};

// The batch's callback, called once per run it draws; `context` is the vector of runs given to the
// constructor, and `count` vertices are read from `vertices`.
void Record(void* context, const BatchKey& key, const ScreenVertex* vertices, int count) {
  auto* runs = static_cast<std::vector<BatchRun>*>(context);
  BatchRun run{key, {}};
  for (int i = 0; i < count; ++i) run.xs.push_back(vertices[i].x);
  runs->push_back(run);
}

// A screen vertex set apart from the others only by x, so a run's xs trace the order of the Add
// calls.
ScreenVertex At(float x) { return ScreenVertex{x, 0, 0, 1, 0, 0, 0}; }

// Two different ints, so the keys can point at two different textures.
const int kTex1 = 1, kTex2 = 2;
const BatchKey kQuad0{KXL::kBatchTriangles, KXL::kBlendAlpha, &kTex1};
const BatchKey kQuad1{KXL::kBatchTriangles, KXL::kBlendAdd, &kTex1};
const BatchKey kTriangle{KXL::kBatchTriangles, KXL::kBatchBlendAsIs, &kTex1};
const BatchKey kPoint{KXL::kBatchPoints, KXL::kBatchBlendAsIs, &kTex1};
const BatchKey kLine{KXL::kBatchLines, KXL::kBatchBlendAsIs, &kTex1};

TEST(DrawBatchTest, WhatMayJoinARun) {
  struct Case {
    BatchKey pending, next;
    bool joins;
    const char* why;
  };
  const BatchKey quad0_tex2{KXL::kBatchTriangles, KXL::kBlendAlpha, &kTex2};
  const Case cases[] = {
      {kQuad0, kQuad0, true, "quads of type 0"},
      {kQuad1, kQuad1, true, "quads of type 1: applied before, type 0 after, as for each"},
      {kQuad0, kTriangle, true, "a triangle after type-0 quads finds type 0 on the device"},
      {kQuad1, kTriangle, false, "a triangle after an additive quad blends as type 0"},
      {kTriangle, kQuad0, false, "a quad after triangles applies a type they did not have"},
      {kQuad0, kQuad1, false, "another blend type"},
      {kQuad0, quad0_tex2, false, "another texture"},
      {kPoint, kLine, false, "another primitive"},
      {kPoint, kPoint, true, "points"},
      {kLine, kLine, true, "lines"},
  };
  // Joins takes the pending run's key first and the new one second; the order matters, as the
  // quad-then-triangle and triangle-then-quad cases give opposite answers.
  for (const Case& c : cases) EXPECT_EQ(DrawBatch::Joins(c.pending, c.next), c.joins) << c.why;
}

TEST(DrawBatchTest, RunsComeOutInCallOrderWithTheirOwnState) {
  std::vector<BatchRun> runs;
  DrawBatch batch(Record, &runs);
  const ScreenVertex tri[3] = {At(1), At(2), At(3)};
  const ScreenVertex quad[6] = {At(4), At(5), At(6), At(4), At(6), At(7)};
  const ScreenVertex point = At(8);
  batch.Add(kPoint, &point, 1);
  batch.Add(kPoint, &point, 1);
  batch.Add(kQuad0, quad, 6);
  batch.Add(kTriangle, tri, 3);  // joins the type-0 quads
  batch.Add(kQuad1, quad, 6);
  batch.Add(kPoint, &point, 1);
  EXPECT_EQ(runs.size(), 3u);  // the last run is still pending
  EXPECT_EQ(batch.Pending(), 1);
  batch.Flush();
  batch.Flush();  // nothing more to draw

  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].key.Primitive, KXL::kBatchPoints);
  EXPECT_EQ(runs[0].xs, (std::vector<float>{8, 8}));
  EXPECT_EQ(runs[1].key.Blend, KXL::kBlendAlpha);
  // The triangle's 1, 2, 3 come after the quad's six in the same run: a joined run keeps call
  // order.
  EXPECT_EQ(runs[1].xs, (std::vector<float>{4, 5, 6, 4, 6, 7, 1, 2, 3}));
  EXPECT_EQ(runs[2].key.Blend, KXL::kBlendAdd);
  EXPECT_EQ(runs[2].xs.size(), 6u);
  EXPECT_EQ(runs[3].key.Primitive, KXL::kBatchPoints);
}

TEST(DrawBatchTest, AFullRunIsDrawnBeforeTheNextPrimitive) {
  std::vector<BatchRun> runs;
  DrawBatch batch(Record, &runs);
  const ScreenVertex quad[6] = {At(0), At(1), At(2), At(0), At(2), At(3)};
  // Pending can reach exactly kCapacity below only if kCapacity is a multiple of 6.
  const int per_run = DrawBatch::kCapacity / 6;
  for (int i = 0; i < per_run; ++i) batch.Add(kQuad0, quad, 6);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(batch.Pending(), DrawBatch::kCapacity);
  // This quad no longer fits, so the full run is drawn first and the quad starts a new pending run
  // of six.
  batch.Add(kQuad0, quad, 6);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].xs.size(), static_cast<size_t>(DrawBatch::kCapacity));
  EXPECT_EQ(batch.Pending(), 6);

  // Discard drops the pending vertices without calling back, so the Flush that follows has nothing
  // to draw.
  batch.Discard();
  batch.Flush();
  EXPECT_EQ(runs.size(), 1u);  // the discarded quad is never drawn
}

}  // namespace
