// The layout of the book's pages on the default 1920x1080 screen, page by page as the scripted
// player reaches each one and play opens: every page tells the child what to do in text a child
// can read, the turn dial lies on the page, and the hanging lantern covers neither the hint nor
// the face of an owl on the same page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/sprite.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

using Box = std::array<float, 4>;  // x0, y0, x1, y1 in screen pixels

constexpr glm::vec2 kScreen{1920, 1080};

bool overlap(const Box& a, const Box& b) { return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]; }
bool inside(const Box& inner, const Box& outer) {
  return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}
std::string show(const Box& b) {
  std::ostringstream s;
  s << "[" << b[0] << ", " << b[1] << ", " << b[2] << ", " << b[3] << "]";
  return s.str();
}

// The screen box of a rectangle of `size` centred at `centre` in an object's local space.
Box screenBox(const Camera& cam, const Transform& t, glm::vec2 centre, glm::vec2 size) {
  Box box{1e9f, 1e9f, -1e9f, -1e9f};
  for (const glm::vec2 s : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
    const glm::vec3 p = cam.worldToScreenPoint(t.transformPoint({centre + s * size * 0.5f, 0}));
    box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x), std::max(box[3], p.y)};
  }
  return box;
}

// The owl's head picture, where its pose puts it.
std::optional<Box> owlFace(const Camera& cam, GameObject& level) {
  GameObject* owl = level.findChild("Owl");
  const SkeletonAnimation* skeleton = owl ? owl->getComponent<SkeletonAnimation>() : nullptr;
  if (!skeleton) return std::nullopt;
  for (const SkeletonAnimation::Slot& slot : skeleton->slots()) {
    if (slot.name != "head") continue;
    const glm::mat3 bone = skeleton->boneMatrix(slot.bone);
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const glm::vec2 s : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
      const glm::vec3 local = bone * glm::vec3(slot.offset + s * slot.size * 0.5f, 1);
      const glm::vec3 p = cam.worldToScreenPoint(owl->transform().transformPoint({local.x, local.y, 0}));
      box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x), std::max(box[3], p.y)};
    }
    return box;
  }
  return std::nullopt;
}

struct PageCase {
  const char* level;  // the template's name, as the level's clone is named
  bool hasOwl;        // the page shows an owl whose face the lantern must leave clear
};

// In book order: the lantern, the needle, the catch game, the bears, the bird's house.
const PageCase kPages[] = {{"LevelLight", true}, {"Level", true}, {"Level", false}, {"Level", false}, {"Level", false}};

TEST(PageLayout, EveryPageHasAReadableHintAndTheLanternAndDialKeepClearOfItAndTheOwl) {
  const fs::path data = fs::temp_directory_path() / ("tinto-page-layout-" + std::to_string(::getpid()));
  fs::remove_all(data);
  RunOptions o;
  o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
  o.dataDir = data;
  std::ostringstream err;
  std::unique_ptr<Engine> engine = makeGameEngine(o, err);
  ASSERT_TRUE(engine);
  engine->setScreenSize(kScreen);
  ASSERT_TRUE(engine->loadSceneNow(kShadowScene));
  AutoPlayer player(0);
  const Ticks step = toTicks(1.0 / 30);
  std::vector<bool> seen(std::size(kPages), false), clashed(std::size(kPages), false);
  std::uint64_t current = 0;
  Ticks openSince = -1;
  for (Ticks t = 0; t < toTicks(4 * 60); t += step) {
    player.beforeFrame(*engine);
    engine->frame(t);
    ASSERT_TRUE(engine->dataErrors().empty()) << engine->dataErrors().front();
    const GameControll* c = GameControll::Instance(*engine).get();
    ASSERT_NE(c, nullptr);
    LevelControl* level = c->levelControl.get();
    if (!level || level->ownerKey() != current) {
      current = level ? level->ownerKey() : 0;
      openSince = -1;
      // Round to the first page again: every page has been played through.
      if (level && level->index == 0 && std::find(seen.begin(), seen.end(), false) == seen.end()) break;
    }
    if (!level || c->stop) continue;
    if (openSince < 0) openSince = t;
    const auto page = static_cast<std::size_t>(level->index);
    ASSERT_LT(page, std::size(kPages));
    SCOPED_TRACE("page " + std::to_string(page + 1));
    GameObject& root = level->gameObject();
    const Camera* cam = Camera::main(engine->world());
    ASSERT_NE(cam, nullptr);
    // All through play, while the lantern swings after the light or turns with the dial, it
    // covers neither the hint nor the owl's face (the first clash on a page is told).
    GameObject* lantern = engine->find(root.path() + "/Lantern");
    GameObject* hinted = engine->find(root.path() + "/Canvas/Hint");
    const SpriteRenderer* lamp = lantern ? lantern->getComponent<SpriteRenderer>() : nullptr;
    ASSERT_NE(lamp, nullptr);
    const Box lanternRect = screenBox(*cam, lantern->transform(), {0, 0}, lamp->worldSize());
    const std::optional<Box> face = owlFace(*cam, root);
    const Graphic* hintGraphic = hinted ? hinted->getComponent<Graphic>() : nullptr;
    if (!clashed[page] && hintGraphic && overlap(lanternRect, hintGraphic->screenRect())) {
      clashed[page] = true;
      ADD_FAILURE() << "at " << toSeconds(t) << " s the lantern " << show(lanternRect) << " covers the hint "
                    << show(hintGraphic->screenRect());
    }
    if (!clashed[page] && face && overlap(lanternRect, *face)) {
      clashed[page] = true;
      ADD_FAILURE() << "at " << toSeconds(t) << " s the lantern " << show(lanternRect) << " covers the owl's face "
                    << show(*face);
    }
    // Half a second into play the page has settled under the mask: the rest is checked once.
    if (t - openSince < toTicks(0.5) || seen[page]) continue;
    seen[page] = true;
    const PageCase& want = kPages[page];
    EXPECT_EQ(root.name(), std::string(want.level) + "(Clone)");

    GameObject* pageMask = engine->find("GameControll/UI/BookMask");
    ASSERT_NE(pageMask, nullptr);
    const Box pageRect = pageMask->getComponent<Graphic>()->screenRect();

    GameObject* hintObject = engine->find(root.path() + "/Canvas/Hint");
    ASSERT_NE(hintObject, nullptr) << "every page has a hint";
    ASSERT_TRUE(hintObject->activeInHierarchy());
    const Text* hint = hintObject->getComponent<Text>();
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->text.empty());
    const Box hintRect = hint->screenRect();
    const glm::vec2 box = hintObject->transform().rectMax() - hintObject->transform().rectMin();
    const float glyph = hint->fontSize * (hintRect[3] - hintRect[1]) / box.y;
    EXPECT_GE(glyph, 0.03f * kScreen.y) << "the hint's letters are " << glyph << " px high: \"" << hint->text << "\"";
    EXPECT_TRUE(inside(hintRect, pageRect)) << "hint " << show(hintRect) << " on page " << show(pageRect);

    EXPECT_EQ(owlFace(*cam, root).has_value(), want.hasOwl);

    GameObject* dial = engine->find("GameControll/UI/UICentre/DragTrunCircle");
    ASSERT_NE(dial, nullptr);
    if (dial->activeInHierarchy()) {
      // The ball runs round the ring from its rest: the ring and the ball's whole round lie on the page.
      const Box ring = dial->getComponent<Graphic>()->screenRect();
      const float perUnit = (ring[2] - ring[0]) / (dial->transform().rectMax() - dial->transform().rectMin()).x;
      GameObject* ball = engine->find("GameControll/UI/UICentre/DragTrunCircle/DragPoint");
      GameObject* rest = engine->find("GameControll/UI/UICentre/DragTrunCircle/Show");
      GameObject* pin = engine->find("GameControll/UI/UICentre/DragTrunCircle/TurnPoint");
      ASSERT_TRUE(ball && rest && pin);
      const float ballSize = (ball->transform().rectMax() - ball->transform().rectMin()).x;
      const float reach =
          (glm::length(rest->transform().localPosition() - pin->transform().localPosition()) + ballSize / 2) * perUnit;
      const glm::vec2 centre{(ring[0] + ring[2]) / 2, (ring[1] + ring[3]) / 2};
      const Box round{centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach};
      EXPECT_TRUE(inside(ring, pageRect)) << "dial " << show(ring) << " on page " << show(pageRect);
      EXPECT_TRUE(inside(round, pageRect)) << "the ball's round " << show(round) << " on page " << show(pageRect);
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "page " << i + 1 << " was reached and played";
  engine->world().clear();
  GlobalEvent::of(*engine).clearAll();
  fs::remove_all(data);
}

}  // namespace
}  // namespace tinto
