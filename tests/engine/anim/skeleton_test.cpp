// The skeletal runtime's data as read at load (keys, bone names) and its track entries named by id.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <limits>

#include "engine/anim/skeleton.h"
#include "engine/core/keys.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

SkeletonAnimation* skeletonOf(Harness& h, const nlohmann::json& data) {
  auto* s = h.engine.world().createObject("paper")->addComponent<SkeletonAnimation>();
  s->skeleton = data;
  s->load();
  return s;
}

const char* const kTracks = R"({"bones": [{"name": "root"}],
  "animations": {"wave": {"duration": 1, "bones": {}}, "sad": {"duration": 0.5, "bones": {}},
                 "stand": {"duration": 2, "bones": {}}}})";

// Entries used to be pointers into the tracks and their queues, which move when either grows.
TEST(SkeletonTracks, AnEntryHeldWhileMoreAreQueuedReadsAsItselfUntilItIsGone) {
  Harness h;
  SkeletonAnimation* s = skeletonOf(h, nlohmann::json::parse(kTracks));
  auto& state = s->AnimationState();
  const auto playing = state.SetAnimation(0, "wave", true);
  const auto waiting = state.AddAnimation(0, "sad", false, 0);
  std::vector<SkeletonAnimation::TrackEntryId> behind;
  for (int i = 0; i < 8; ++i) behind.push_back(state.AddAnimation(0, "stand", false, 0));  // the queue grows
  const auto other = state.SetAnimation(4, "sad", false);                                 // and so do the tracks
  ASSERT_TRUE(state.entry(waiting));
  EXPECT_EQ(state.entry(waiting)->animation, "sad");
  EXPECT_EQ(state.entry(waiting)->delay, 1) << "starts when wave ends";
  ASSERT_TRUE(state.entry(playing));
  EXPECT_EQ(state.entry(playing)->animation, "wave");
  EXPECT_EQ(state.entry(behind.back())->delay, 2);

  s->update(1.25f);
  EXPECT_FALSE(state.entry(playing)) << "handed over to the next";
  ASSERT_TRUE(state.entry(waiting));
  EXPECT_EQ(state.current(0)->id, waiting) << "the same id names it once it plays";
  EXPECT_NEAR(state.entry(waiting)->time, 0.25f, 1e-6);
  EXPECT_EQ(state.queued(0).size(), 8u);

  state.SetAnimation(0, "wave", false);
  EXPECT_FALSE(state.entry(waiting)) << "replaced";
  for (const auto& id : behind) EXPECT_FALSE(state.entry(id)) << "the queue went with it";
  EXPECT_TRUE(state.entry(other));
  state.clearTracks();
  EXPECT_FALSE(state.entry(other));

  // An id names its skeleton: the same track and serial on another skeleton is not its entry.
  SkeletonAnimation* t = skeletonOf(h, nlohmann::json::parse(kTracks));
  const auto first = t->AnimationState().SetAnimation(0, "wave", true);
  state.SetAnimation(0, "wave", true);
  EXPECT_TRUE(t->AnimationState().entry(first));
  for (std::uint32_t serial = 1; serial <= 20; ++serial)
    EXPECT_FALSE(t->AnimationState().entry({s->id(), 0, serial})) << serial;
  EXPECT_FALSE(state.entry(first));

  const auto none = state.AddAnimation(0, "nope", false, 0);
  EXPECT_FALSE(none);
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(state.entry(none));
}

// Keys are read once into arrays; what an update samples from them must be, to the bit, what the
// keyframe rule gives on the data as written, in order or not, with keys it has to leave out.
TEST(SkeletonKeys, TheKeysAsReadSampleAsTheDataDoes) {
  const char* const cases[] = {
      R"({"rotate": [[0, 0], [0.5, 10], [1, 90]], "translate": [[0, 1, 2], [1, -3, 4]], "scale": [[0.25, 1, 1], [2, 2, 0.5]]})",
      R"({"rotate": [[0.3, 5]], "translate": [[0.6, 1, 1]], "scale": [[0, 2, 3]]})",
      R"({"rotate": [[0.5, 10], [0, 0], [1, 90], [0.25, -30]], "translate": [[1, 0, 0], [0, 10, 5]]})",
      R"({"rotate": [[0, 1], [0.5, 2], [0.5, 3], [1, 4], [1, 8]], "scale": [[0.5, 1, 1], [0.5, 3, 3], [1.5, 1, 2]]})",
      R"({"rotate": [[0, 1], "x", [0.2], ["t", 5], [0.4, "q"], [0.6, 2, 9]],
          "translate": [[0, 1], [0.3, 2, 3], [0.6, 4, 5, 6], [0.9, null, 7]]})",
      R"({"rotate": 5, "translate": [], "scale": {"x": 1}})",
  };
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (const char* c : cases) {
    const nlohmann::json keys = nlohmann::json::parse(c);
    for (const float step : {0.125f, 0.07f, kNaN}) {
      Harness h;
      nlohmann::json data = nlohmann::json::parse(R"({"bones": [{"name": "root"},
          {"name": "b", "parent": "root", "x": 3, "y": -2, "rotation": 30, "scaleX": 1.5, "scaleY": 0.5}],
          "animations": {"keyed": {"duration": 100, "bones": {}}}})");
      data["animations"]["keyed"]["bones"]["b"] = keys;
      SkeletonAnimation* s = skeletonOf(h, data);
      // Queued with a delay on an empty track, it starts before its first key.
      const auto id = s->AnimationState().AddAnimation(0, "keyed", false, 0.5f);
      const SkeletonAnimation::Bone base = s->bones()[1];
      for (int i = 0; i < 30; ++i) {
        s->update(step);
        const float t = s->AnimationState().entry(id)->time;
        const SkeletonAnimation::Bone& b = s->bones()[1];
        const auto r = sampleKeys(keys.value("rotate", nlohmann::json::array()), t, 1);
        const auto p = sampleKeys(keys.value("translate", nlohmann::json::array()), t, 2);
        const auto k = sampleKeys(keys.value("scale", nlohmann::json::array()), t, 2);
        const std::string where = std::string(c) + " at " + std::to_string(t);
        const float rotation = r.empty() ? base.rotation : base.rotation + r[0];
        const glm::vec2 position = p.empty() ? base.position : base.position + glm::vec2(p[0], p[1]);
        const glm::vec2 scale = k.empty() ? base.scale : base.scale * glm::vec2(k[0], k[1]);
        EXPECT_EQ(b.rotation, rotation) << where;
        EXPECT_EQ(b.position, position) << where;
        EXPECT_EQ(b.scale, scale) << where;
      }
    }
  }
}

// Names are resolved once, at load, as the data reads: a parent or a slot's bone is the last bone
// of that name before it (or the root when there is none), keys for a name move every bone of that
// name, a later track overrides what an earlier one keys, and load() reads changed data afresh.
TEST(SkeletonKeys, NamesAreResolvedAtLoadAsTheDataReads) {
  Harness h;
  nlohmann::json data = nlohmann::json::parse(R"({
    "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 1}, {"name": "a", "parent": "a", "x": 2},
              {"name": "b", "parent": "c"}, {"name": "c", "parent": "a"}],
    "slots": [{"name": "on a", "bone": "a"}, {"name": "nowhere", "bone": "zz"}],
    "animations": {
      "one": {"duration": 1, "bones": {"a": {"rotate": [[0, 10]], "translate": [[0, 5, 6]]}, "nobody": {"rotate": [[0, 45]]}}},
      "two": {"duration": 1, "bones": {"a": {"rotate": [[0, 20]]}}},
      "odd": 5, "odder": {"duration": 2, "bones": {"a": 7, "c": {"rotate": "fast"}}}}})");
  SkeletonAnimation* s = skeletonOf(h, data);
  std::vector<int> parents;
  for (const auto& b : s->bones()) parents.push_back(b.parent);
  EXPECT_EQ(parents, (std::vector<int>{-1, 0, 1, -1, 2}));
  EXPECT_EQ(s->slots()[0].bone, 2);
  EXPECT_EQ(s->slots()[1].bone, 0);

  auto& state = s->AnimationState();
  ASSERT_TRUE(state.SetAnimation(0, "one", true));
  ASSERT_TRUE(state.SetAnimation(1, "two", true));
  s->update(0.1f);
  for (int i : {1, 2}) {
    EXPECT_EQ(s->bones()[static_cast<std::size_t>(i)].rotation, 20) << "bone " << i << ": the later track's";
    EXPECT_EQ(s->bones()[static_cast<std::size_t>(i)].position, glm::vec2(static_cast<float>(i + 5), 6))
        << "bone " << i << ": the earlier track's";
  }

  data["animations"].erase("one");
  data["animations"]["two"]["bones"]["a"]["rotate"] = {{0, 30}};
  s->skeleton = data;
  s->load();
  EXPECT_FALSE(s->hasAnimation("one"));
  s->update(0.1f);
  EXPECT_EQ(s->bones()[1].rotation, 30) << "the playing entry takes the new keys";
  EXPECT_EQ(s->bones()[1].position, glm::vec2(1, 0)) << "an entry whose animation went plays nothing";

  for (const char* odd : {"odd", "odder"}) {
    state.clearTracks();
    ASSERT_TRUE(state.SetAnimation(0, odd, true)) << odd;
    s->update(0.5f);
    for (const auto& b : s->bones()) EXPECT_EQ(b.rotation, 0) << odd << ": unreadable keys move nothing";
  }
  EXPECT_EQ(s->durationOf("odder"), 2);
}

}  // namespace
}  // namespace tinto

namespace tinto {
namespace {

// Skeletons kept in files of their own: each shipped character reads with the animations its
// scenes play, and a missing or malformed file is one data error naming the file.
TEST(SkeletonData, ReadFromItsFileWhenCreated) {
  const struct {
    const char* data;
    std::vector<const char*> animations;
  } kCharacters[] = {
      {"Shadow/fox", {"fear", "sad", "stand", "walk", "happy_fan"}},
      {"Shadow/bear1", {"question_stand", "question", "Shycall"}},
      {"Shadow/bear2", {"angry_stand", "angry", "girlH"}},
      {"Shadow/owl", {"sleep_stand", "sleep", "sleepH"}},
      {"Shadow/party", {"all", "all_stand"}},
      {"Shadow/hedgehog", {"fruit_stand", "fruit", "happy"}},
  };
  Harness h(testing::sourceDir() / "assets");
  for (const auto& c : kCharacters) {
    SCOPED_TRACE(c.data);
    GameObject* o = h.engine.world().createObject(c.data);
    o->setActive(false);
    auto* s = o->addComponent<SkeletonAnimation>();
    s->skeletonData = c.data;
    o->setActive(true);
    for (const char* name : c.animations) EXPECT_TRUE(s->hasAnimation(name)) << name;
    EXPECT_GT(s->bones().size(), 5u);
  }
  EXPECT_TRUE(h.engine.dataErrors().empty());

  const std::filesystem::path bad = std::filesystem::temp_directory_path() / ("tinto-skeleton-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bad / "skeletons");
  std::ofstream(bad / "skeletons" / "broken.json") << "{\"bones\": [";
  Harness other(bad);
  for (const char* name : {"broken", "missing"}) {
    GameObject* o = other.engine.world().createObject(name);
    o->setActive(false);
    o->addComponent<SkeletonAnimation>()->skeletonData = name;
    o->setActive(true);
  }
  ASSERT_EQ(other.engine.dataErrors().size(), 2u);
  EXPECT_NE(other.engine.dataErrors()[0].find("broken.json"), std::string::npos) << other.engine.dataErrors()[0];
  EXPECT_NE(other.engine.dataErrors()[1].find("missing.json"), std::string::npos) << other.engine.dataErrors()[1];
  std::filesystem::remove_all(bad);
}

}  // namespace
}  // namespace tinto
