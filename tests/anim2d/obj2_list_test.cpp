/*
 * Tests Obj2List and the free functions that act on its objects. Ids are dense indices from 0, and
 * lookups outside the range give null. The position setters refuse null. DeleteFlush removes the
 * objects whose state has Delete set, keeps the order of the survivors and renumbers them. The
 * release callback runs for each removed state and for each state left when the list is destroyed.
 * Obj2_SourceSet either stores a folder, a file and their joined path, or refuses them whole when
 * a name is too long.
 */
#include "anim2d/obj2_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim2d/obj2_animation.h"

namespace {

using KXL::Obj2Data;
using KXL::Obj2List;
using KXL::Obj2State;

// Shared by the tests that pass RecordRelease, so it is cleared before and after each of them to
// keep one test's releases out of the next.
std::vector<Obj2State*> g_released;
void RecordRelease(Obj2State* state) { g_released.push_back(state); }

TEST(Obj2List, IdsAreIndicesAndLookupsOutsideGiveNull) {
  Obj2List list;
  EXPECT_EQ(list.Count(), 0);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.Create(), i);
    EXPECT_EQ(list.Count(), i + 1);
    EXPECT_EQ(list.Get(i)->Id, i);
  }
  EXPECT_EQ(list.Get(-1), nullptr);
  EXPECT_EQ(list.Get(3), nullptr);
  EXPECT_EQ(list.StateGet(3), nullptr);
  EXPECT_NE(list.Get(2), list.Get(1));

  // A new object draws nothing: its part 1 refers to texture 0, which holds none.
  std::vector<KXL::Obj2Quad> quads;
  KXL::Obj2_Update(list.Get(0));
  KXL::Obj2_DrawBuild(*list.Get(0), list.StateGet(0), &quads);
  EXPECT_TRUE(quads.empty());
}

TEST(Obj2List, PositionSetters) {
  Obj2List list;
  Obj2Data* obj = list.Get(list.Create());
  EXPECT_TRUE(KXL::Obj2_PosSetInt(obj, 640, 360));
  EXPECT_EQ(obj->PosX, 640.0f);
  EXPECT_EQ(obj->PosY, 360.0f);
  EXPECT_TRUE(KXL::Obj2_PosSet(obj, 1.5f, -2.25f));
  EXPECT_EQ(obj->PosY, -2.25f);
  EXPECT_FALSE(KXL::Obj2_PosSet(nullptr, 1, 2));
  EXPECT_FALSE(KXL::Obj2_PosSetInt(nullptr, 1, 2));
}

TEST(Obj2List, DeleteFlushRemovesMarkedObjectsAndRenumbers) {
  struct Case {
    const char* name;
    std::vector<int> marked;
    std::vector<int> survivors;  // former ids, in their new order
  };
  const Case cases[] = {
      {"one in the middle", {1}, {0, 2, 3}},
      {"two adjacent", {1, 2}, {0, 3}},
      {"first and last", {0, 3}, {1, 2}},
      {"all", {0, 1, 2, 3}, {}},
      {"none", {}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_released.clear();
    Obj2List list(RecordRelease);
    std::vector<Obj2Data*> objects;
    std::vector<Obj2State*> states;
    for (int i = 0; i < 4; ++i) {
      const int32_t id = list.Create();
      objects.push_back(list.Get(id));
      states.push_back(list.StateGet(id));
    }
    // Marking only sets the Delete flag; the object stays reachable by its old id until
    // DeleteFlush runs.
    for (int i : c.marked) list.StateGet(i)->Delete = 1;
    list.DeleteFlush();
    ASSERT_EQ(list.Count(), int32_t(c.survivors.size()));
    for (size_t i = 0; i < c.survivors.size(); ++i) {
      EXPECT_EQ(list.Get(int32_t(i)), objects[size_t(c.survivors[i])]);
      EXPECT_EQ(list.StateGet(int32_t(i)), states[size_t(c.survivors[i])]);
      EXPECT_EQ(list.Get(int32_t(i))->Id, int32_t(i));
    }
    ASSERT_EQ(g_released.size(), c.marked.size());
    // States are released in ascending order of their old ids, the same order the cases list them
    // in.
    for (size_t i = 0; i < c.marked.size(); ++i) EXPECT_EQ(g_released[i], states[size_t(c.marked[i])]);
    // The next object takes the next free id.
    EXPECT_EQ(list.Create(), int32_t(c.survivors.size()));
  }
  g_released.clear();
}

TEST(Obj2List, EveryRemainingStateIsReleasedWithTheList) {
  g_released.clear();
  {
    Obj2List list(RecordRelease);
    list.Create();
    list.Create();
  }
  EXPECT_EQ(g_released.size(), 2u);
  g_released.clear();
}

TEST(Obj2List, SourceNamesAreJoinedOrRefusedWhole) {
  Obj2List list;
  Obj2Data* obj = list.Get(list.Create());
  ASSERT_TRUE(KXL::Obj2_SourceSet(obj, "2D\\KXA_オブジェクト", "親子.KXA"));
  EXPECT_STREQ(obj->Folder, "2D\\KXA_オブジェクト");
  EXPECT_STREQ(obj->File, "親子.KXA");
  EXPECT_STREQ(obj->Path, "2D\\KXA_オブジェクト\\親子.KXA");
  const std::string long_name(256, 'a');
  EXPECT_FALSE(KXL::Obj2_SourceSet(obj, long_name.c_str(), "x.KXA"));
  EXPECT_FALSE(KXL::Obj2_SourceSet(obj, "d", long_name.c_str()));
  EXPECT_STREQ(obj->Path, "2D\\KXA_オブジェクト\\親子.KXA");
}

}  // namespace
