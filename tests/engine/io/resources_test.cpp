#include "engine/io/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/texture.h"
#include "engine/io/image_io.h"
#include "engine/runtime/engine.h"
#include "support/harness.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSmall = 16 * 16 * 4;  // the bytes of one of the small pictures below

// A picture whose every pixel differs, so that a wrong or stale decode shows.
Texture pattern(int w, int h, int seed) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t.setPixel(x, y, Color32{static_cast<std::uint8_t>(x * 7 + seed), static_cast<std::uint8_t>(y * 5 + seed),
                               static_cast<std::uint8_t>(x ^ y ^ seed), static_cast<std::uint8_t>(255 - x - seed)});
  return t;
}

// An assets folder of its own: Pics/A..D (16 x 16), Pics/Big (512 x 512), Pics/Broken (not a PNG).
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tinto_resources_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "textures" / "Pics");
    int seed = 0;
    for (const char* name : {"A", "B", "C", "D"}) ASSERT_TRUE(savePng(file(name), pattern(16, 16, seed += 40)));
    ASSERT_TRUE(savePng(file("Big"), pattern(512, 512, 3)));
    std::ofstream(file("Broken"), std::ios::binary) << "\x89PNG\r\n\x1a\n but then nothing of the sort";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path file(const std::string& name) const { return root_ / "textures" / "Pics" / (name + ".png"); }
  Resources make(std::size_t keepBytes, int workers) {
    return Resources(root_, [this](const std::string& e) { errors_.push_back(e); }, {keepBytes, workers});
  }

  fs::path root_;
  std::vector<std::string> errors_;
};

void expectSamePicture(const Texture& got, const Texture& want) {
  EXPECT_EQ(got.width(), want.width());
  EXPECT_EQ(got.height(), want.height());
  EXPECT_EQ(got.resourcePath(), want.resourcePath());
  EXPECT_EQ(got.version(), want.version());
  EXPECT_EQ(got.lastUpload(), want.lastUpload());
  EXPECT_EQ(got.pendingDirty(), want.pendingDirty());
  EXPECT_TRUE(got.pixels() == want.pixels());
}

TEST_F(ResourcesTest, PicturesNobodyHoldsAreKeptWithinTheBudgetAndReloadedAfterwards) {
  Resources r = make(2 * kSmall, 0);
  std::weak_ptr<Texture> a = r.texture("Pics/A"), b = r.texture("Pics/B"), c = r.texture("Pics/C");
  ASSERT_FALSE(a.expired());  // still kept: nothing is let go before the frame ends
  r.afterFrame();
  EXPECT_TRUE(a.expired()) << "the least recently used one goes first";
  EXPECT_FALSE(b.expired());
  EXPECT_FALSE(c.expired());
  EXPECT_EQ(r.keptBytes(), 2 * kSmall);

  // Asked for again, a kept picture is the same texture and a dropped one a new one, decoded anew.
  EXPECT_EQ(r.texture("Pics/C"), c.lock());
  const std::size_t decodes = r.decodeCount();
  std::shared_ptr<Texture> again = r.texture("Pics/A");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(r.decodeCount(), decodes + 1);
  Resources fresh = make(0, 0);
  expectSamePicture(*again, *fresh.texture("Pics/A"));
  EXPECT_EQ(r.keptBytes(), 2 * kSmall) << "A is held by the test, B and C are kept";
  const std::weak_ptr<Texture> a2 = again;
  again.reset();
  r.afterFrame();
  EXPECT_TRUE(b.expired()) << "three let go exceed the budget: B, the least recently used, goes";
  EXPECT_FALSE(a2.expired());

  // What the game holds never counts and is never dropped.
  std::vector<std::shared_ptr<Texture>> held;
  for (const char* p : {"Pics/A", "Pics/B", "Pics/C", "Pics/D"}) held.push_back(r.texture(p));
  r.afterFrame();
  EXPECT_EQ(r.keptBytes(), 0u);
  EXPECT_EQ(r.aliveBytes(), 4 * kSmall);
  for (const auto& t : held) EXPECT_EQ(t.use_count(), 2) << t->resourcePath();
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ResourcesTest, APrefetchedPictureIsTheSameAsAPlainLoadAndIsNotDecodedAgain) {
  for (const int workers : {0, 1}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    errors_.clear();
    Resources ahead = make(0, workers), plain = make(0, workers);
    const std::vector<std::string> paths{"Pics/Big", "Pics/A", "Pics/Missing", "Pics/B"};
    ahead.prefetch(paths);
    ahead.waitForPrefetches();
    EXPECT_EQ(ahead.decodeCount(), paths.size() - 1) << "a picture with no file is not decoded ahead";
    EXPECT_EQ(ahead.prefetchedBytes(), 512u * 512 * 4 + 2 * kSmall) << "by their headers; a missing one is nothing";
    for (const std::string& p : paths) {
      SCOPED_TRACE(p);
      const auto got = ahead.texture(p), want = plain.texture(p);
      ASSERT_EQ(got == nullptr, want == nullptr);
      if (got) expectSamePicture(*got, *want);
    }
    EXPECT_EQ(ahead.decodeCount(), paths.size()) << "every request was served by the prefetch, the missing one's by a look";
    EXPECT_EQ(ahead.prefetchesPending(), 0u);
    EXPECT_EQ(ahead.texture("Pics/Missing"), nullptr) << "looked for once";
    EXPECT_EQ(ahead.decodeCount(), paths.size());
    fs::path webp = file("Missing");
    webp.replace_extension(".webp");
    const std::string missing = "picture \"Pics/Missing\" is missing: no file " + webp.string() + " or " + file("Missing").string();
    EXPECT_EQ(errors_, (std::vector<std::string>{missing, missing})) << "reported once by each cache";
  }
}

TEST_F(ResourcesTest, ABadPictureInAPrefetchIsReportedOnceWhenTheGameAsksForIt) {
  for (const int workers : {0, 1}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    errors_.clear();
    Resources plain = make(0, workers);
    ASSERT_EQ(plain.texture("Pics/Broken"), nullptr);
    ASSERT_EQ(errors_.size(), 1u);
    const std::string expected = errors_[0];
    EXPECT_NE(expected.find(file("Broken").string()), std::string::npos) << expected;
    errors_.clear();

    Resources ahead = make(0, workers);
    ahead.prefetch({"Pics/Broken", "Pics/A"});
    ahead.waitForPrefetches();
    EXPECT_TRUE(errors_.empty()) << "nothing is reported before the game asks";
    EXPECT_NE(ahead.texture("Pics/A"), nullptr);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(ahead.texture("Pics/Broken"), nullptr);
    EXPECT_EQ(errors_, std::vector<std::string>{expected});
    EXPECT_EQ(ahead.texture("Pics/Broken"), nullptr);
    ahead.prefetch({"Pics/Broken"});
    ahead.waitForPrefetches();
    EXPECT_EQ(ahead.texture("Pics/Broken"), nullptr);
    EXPECT_EQ(errors_.size(), 1u) << "reported once, however often it is asked for";
  }
}

TEST_F(ResourcesTest, APictureWhoseFileComesLaterIsReadOnceItIsThere) {
  // The page's packs bring a level's files while the game runs: a picture named ahead or asked
  // for before its file came is read once it has come, not refused for good. Its absence is
  // reported once.
  for (const bool askedBefore : {false, true}) {
    for (const int workers : {0, 1}) {
      SCOPED_TRACE(std::string(askedBefore ? "asked for before, " : "") + "workers " + std::to_string(workers));
      errors_.clear();
      fs::remove(file("Late"));
      Resources r = make(0, workers);
      r.prefetch({"Pics/Late", "Pics/A"});
      r.waitForPrefetches();
      if (askedBefore) {
        EXPECT_EQ(r.texture("Pics/Late"), nullptr);
        EXPECT_EQ(r.texture("Pics/Late"), nullptr);
        EXPECT_EQ(errors_.size(), 1u);
      }
      ASSERT_TRUE(savePng(file("Late"), pattern(16, 16, 9)));
      r.prefetch({"Pics/Late"});
      r.waitForPrefetches();
      auto late = r.texture("Pics/Late");
      ASSERT_NE(late, nullptr);
      expectSamePicture(*late, *make(0, 0).texture("Pics/Late"));
      EXPECT_EQ(errors_.size(), askedBefore ? 1u : 0u);
    }
  }
}

TEST_F(ResourcesTest, APrefetchReplacesTheLastOneAndHoldsWhatItNamesAgainstTheBudget) {
  Resources r = make(kSmall, 1);
  std::weak_ptr<Texture> c = r.texture("Pics/C");  // let go at once: only the cache keeps it
  r.afterFrame();
  ASSERT_FALSE(c.expired());

  r.prefetch({"Pics/A", "Pics/B", "Pics/C"});
  r.waitForPrefetches();
  EXPECT_EQ(r.prefetchedBytes(), 3 * kSmall);
  r.afterFrame();
  EXPECT_FALSE(c.expired()) << "a named picture stays, although the prefetch exceeds the budget";
  EXPECT_EQ(r.texture("Pics/C"), c.lock());

  const std::size_t decodes = r.decodeCount();
  r.prefetch({"Pics/B", "Pics/D"});  // A is no longer wanted
  r.waitForPrefetches();
  EXPECT_EQ(r.prefetchesPending(), 2u);
  EXPECT_EQ(r.decodeCount(), decodes + 1);
  ASSERT_NE(r.texture("Pics/A"), nullptr);
  EXPECT_EQ(r.decodeCount(), decodes + 2) << "a dropped prefetch decodes again when asked";
  ASSERT_NE(r.texture("Pics/B"), nullptr);
  EXPECT_EQ(r.decodeCount(), decodes + 2);
}

// Without workers a large picture decoded ahead is followed by frames that decode nothing ahead (as
// many as its size asks), small ones follow frame by frame, and a picture asked for meanwhile is
// decoded at once, the same picture.
TEST_F(ResourcesTest, WithoutWorkersALargePictureDecodedAheadLeavesTheNextFramesFree) {
  constexpr std::size_t kBig = 512 * 512 * 4;
  static_assert(kBig / Resources::kAheadBytesPerFrame == 2, "Big is followed by two free frames");
  Resources r(root_, {}, {0, 0});
  r.prefetch({"Pics/Big", "Pics/A", "Pics/B", "Pics/C"});
  std::vector<std::size_t> counts;
  for (int frame = 0; frame < 5; ++frame) {
    r.afterFrame();
    counts.push_back(r.decodeCount());
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 2, 3})) << "Big, two free frames, then A and B";

  // A free frame does not keep a picture from the game: asked for, it is decoded there and then.
  Resources ahead(root_, {}, {0, 0}), plain(root_, {}, {0, 0});
  ahead.prefetch({"Pics/Big", "Pics/A"});
  ahead.afterFrame();
  ahead.afterFrame();
  ASSERT_EQ(ahead.decodeCount(), 1u);
  std::shared_ptr<Texture> a = ahead.texture("Pics/A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ahead.decodeCount(), 2u);
  expectSamePicture(*a, *plain.texture("Pics/A"));
}

// Runs frames until `want` pictures are decoded (or long enough that they will not be), then some
// more so that anything decoded beyond them shows; the pictures decoded by then.
std::size_t settleDecodes(Resources& r, std::size_t want) {
  for (int i = 0; i < 200 && r.decodeCount() < want; ++i) {
    r.afterFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int i = 0; i < 10; ++i) r.afterFrame();  // and nothing more comes
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return r.decodeCount();
}

// Ahead of its use a prefetch decodes only while the pictures loaded stay within their ceiling;
// the rest follows once pictures are let go, or at once when the game asks for them.
TEST_F(ResourcesTest, APrefetchDecodesAheadWithinItsCeilingAndTheRestOncePicturesAreLetGo) {
  for (const int workers : {0, 1, 2}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Resources r(root_, {}, {0, workers, 3 * kSmall});
    std::shared_ptr<Texture> a = r.texture("Pics/A");
    r.prefetch({"Pics/B", "Pics/C", "Pics/D"});
    const auto settle = [&](std::size_t want) { return settleDecodes(r, want); };
    EXPECT_EQ(settle(3), 3u) << "A and two more fit";
    a.reset();
    r.afterFrame();  // A goes, there is room for D
    EXPECT_EQ(settle(4), 4u);
    for (const char* p : {"Pics/B", "Pics/C", "Pics/D"}) EXPECT_NE(r.texture(p), nullptr);
    EXPECT_EQ(r.decodeCount(), 4u);

    // What the game asks for is decoded although there is no room for it.
    std::vector<std::shared_ptr<Texture>> held;
    for (const char* p : {"Pics/A", "Pics/B", "Pics/C"}) held.push_back(r.texture(p));
    r.prefetch({"Pics/Big"});
    EXPECT_EQ(settle(6), 5u);
    EXPECT_NE(r.texture("Pics/Big"), nullptr);
    EXPECT_EQ(r.decodeCount(), 6u);
  }
}

// With a ceiling on what is decoded ahead alone (a small memory's budget, set once the cache runs),
// only the first pictures named are decoded before they are asked for, whatever the game holds; each
// one asked for makes room for the next.
TEST_F(ResourcesTest, APrefetchDecodesOnlyItsFirstPicturesAheadWithinTheirOwnCeiling) {
  for (const int workers : {0, 1, 2}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Resources r(root_, {}, {0, workers});
    ResourceOptions budgets = r.options();
    budgets.aheadOnlyBytes = 2 * kSmall;
    r.setBudgets(budgets);
    EXPECT_EQ(r.options().workers, workers);
    std::shared_ptr<Texture> a = r.texture("Pics/A");  // held: not counted against the ceiling
    r.prefetch({"Pics/B", "Pics/C", "Pics/D"});
    const auto settle = [&](std::size_t want) { return settleDecodes(r, want); };
    EXPECT_EQ(settle(3), 3u) << "A, then B and C ahead";
    EXPECT_EQ(r.prefetchedBytes(), 3 * kSmall);  // D named, not decoded
    std::shared_ptr<Texture> b = r.texture("Pics/B");
    EXPECT_EQ(r.decodeCount(), 3u) << "B was ready";
    EXPECT_EQ(settle(4), 4u) << "B taken: room for D";
    for (const char* p : {"Pics/C", "Pics/D"}) EXPECT_NE(r.texture(p), nullptr);
    EXPECT_EQ(r.decodeCount(), 4u);
  }
}

// All the pictures alive at once stay within the budget: a picture that would pass it first lets go
// of what only the cache keeps (pictures let go by the game, then pictures decoded ahead); if it
// still does not fit it is refused like an unreadable one, reported once, and read when asked for
// again once there is room.
TEST_F(ResourcesTest, PicturesAliveAtOnceStayWithinTheirBudget) {
  ResourceOptions options{std::size_t{1} << 20, 0};
  options.holdBytes = 3 * kSmall;
  Resources r(root_, [this](const std::string& e) { errors_.push_back(e); }, options);
  std::shared_ptr<Texture> a = r.texture("Pics/A"), b = r.texture("Pics/B");
  std::weak_ptr<Texture> c = r.texture("Pics/C");  // kept by the cache alone
  ASSERT_FALSE(c.expired());
  std::shared_ptr<Texture> d = r.texture("Pics/D");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(c.expired()) << "what nobody holds is let go to make room";
  EXPECT_EQ(r.heldBytes(), 3 * kSmall);
  EXPECT_TRUE(errors_.empty());

  EXPECT_EQ(r.texture("Pics/C"), nullptr) << "no room: everything alive is held";
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "picture \"Pics/C\" is not loaded: " + file("C").string() +
                            " (16 x 16, 1 MB) would take the pictures held at once past their budget of 1 MB");
  EXPECT_EQ(r.texture("Pics/C"), nullptr);
  EXPECT_EQ(errors_.size(), 1u) << "reported once";
  EXPECT_EQ(r.heldBytes(), 3 * kSmall);
  a.reset();
  EXPECT_NE(r.texture("Pics/C"), nullptr) << "read once there is room";
  EXPECT_EQ(r.heldBytes(), 3 * kSmall);
  EXPECT_EQ(errors_.size(), 1u);

  // Pictures decoded ahead and not asked for yet go too, when that is what it takes.
  const std::size_t big = 512 * 512 * 4;
  options.holdBytes = big + kSmall;
  Resources ahead(root_, [this](const std::string& e) { errors_.push_back(e); }, options);
  ahead.prefetch({"Pics/A", "Pics/B"});
  ahead.waitForPrefetches();
  ASSERT_EQ(ahead.heldBytes(), 2 * kSmall);
  std::shared_ptr<Texture> bigOne = ahead.texture("Pics/Big");
  ASSERT_NE(bigOne, nullptr);
  EXPECT_EQ(ahead.prefetchesPending(), 1u) << "one decoded picture was let go, which made room";
  EXPECT_EQ(ahead.heldBytes(), big + kSmall);
  // Each let go at once, so each makes room for the next.
  EXPECT_NE(ahead.texture("Pics/A"), nullptr);
  EXPECT_NE(ahead.texture("Pics/B"), nullptr);
  EXPECT_EQ(ahead.heldBytes(), big + kSmall);
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(ResourcesTest, AskingForAPictureBeingDecodedWaitsForIt) {
  // Many copies of the big picture keep the worker busy while the game asks for them in reverse.
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    fs::copy_file(file("Big"), file("Big" + std::to_string(i)));
    paths.push_back("Pics/Big" + std::to_string(i));
  }
  Resources plain = make(0, 0);
  const auto want = plain.texture("Pics/Big");
  for (const int workers : {1, 2}) {
    Resources r = make(0, workers);
    r.prefetch(paths);
    for (auto p = paths.rbegin(); p != paths.rend(); ++p) {
      const auto got = r.texture(*p);
      ASSERT_NE(got, nullptr) << *p;
      EXPECT_TRUE(got->pixels() == want->pixels()) << *p;
    }
    EXPECT_EQ(r.decodeCount(), paths.size()) << "each decoded once, ahead or on asking";
  }
}

TEST_F(ResourcesTest, AnEngineEndsWithPrefetchesUnderWay) {
  for (int i = 0; i < 6; ++i) fs::copy_file(file("Big"), file("Big" + std::to_string(i)));
  for (const int picturesAskedFor : {0, 1, 3}) {
    EngineOptions options;
    options.assets = root_;
    options.resources.workers = 2;
    auto engine = std::make_unique<Engine>(options);
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back("Pics/Big" + std::to_string(i));
    engine->resources().prefetch(paths);
    for (int i = 0; i < picturesAskedFor; ++i) EXPECT_NE(engine->resources().texture(paths[static_cast<std::size_t>(i)]), nullptr);
    engine.reset();  // joins the workers, whatever they are doing
  }
}

TEST_F(ResourcesTest, AScenesPicturesAreThoseItsFileAndItsTemplatesName) {
  fs::create_directories(root_ / "scenes");
  fs::create_directories(root_ / "prefabs");
  std::ofstream(root_ / "scenes" / "0-S.json")
      << R"({"name": "S", "objects": [{"name": "P", "components": [{"type": "RawImage", "texture": "Pics/A"},
            {"type": "Spawner", "what": {"template": "T"}, "label": "Pics/Missing"}]},
           {"name": "Q", "components": [{"type": "RawImage", "texture": "Pics/Broken"}]}]})";
  std::ofstream(root_ / "prefabs" / "T.json")
      << R"({"name": "T", "components": [{"type": "RawImage", "texture": "Pics/B"}, {"type": "RawImage", "texture": "Pics/A"},
            {"type": "Spawner", "what": {"template": "T"}}]})";
  std::ofstream(root_ / "scenes" / "1-Bad.json") << "{ not json";
  EngineOptions options;
  options.assets = root_;
  Engine engine(options);
  std::vector<std::string> got = engine.scenePictures(0);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Pics/A", "Pics/B", "Pics/Broken"})) << "each once; a template's too";
  EXPECT_TRUE(engine.scenePictures(1).empty());
  EXPECT_TRUE(engine.scenePictures(9).empty()) << "no such scene";
  // A picture that comes later (the page downloads packs as the game goes) is named from then on,
  // although the scene's file was read before.
  fs::copy_file(file("A"), file("Missing"));
  got = engine.scenePictures(0);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Pics/A", "Pics/B", "Pics/Broken", "Pics/Missing"}));
  EXPECT_TRUE(engine.dataErrors().empty()) << "a hint reports nothing; loading the scene will";
}

TEST(ScenePictures, OfTheFixtureScene) {
  testing::Harness h;
  EXPECT_EQ(h.engine.scenePictures(0), std::vector<std::string>{"Ui/Swatch"});
}

}  // namespace
}  // namespace tinto
