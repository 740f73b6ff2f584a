// ScreenLayout, built from scene data on a canvas that keeps 1800x900 visible (1160x900 upright)
// and fitted by the engine's frames as the screen changes shape: fills cover the whole screen,
// under scaled parents too; fitWhole shrinks and never grows; a portrait placement is applied on
// an upright screen and the scene's own placement comes back on a landscape one; and a layout
// owns only what it was given, leaving the rest to the scripts.
#include "engine/ui/screen_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "engine/runtime/scene.h"
#include "engine/ui/ui.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

const glm::ivec2 kScreens[] = {{1920, 1080}, {2560, 1080}, {2048, 1536}, {1080, 2340}, {1080, 1080}, {800, 450}};

std::string named(glm::ivec2 s) { return std::to_string(s.x) + "x" + std::to_string(s.y); }

enum class Mode { Overlay, OrthographicCamera, PerspectiveCamera };

struct Stage {
  Harness h;
  Canvas* canvas = nullptr;

  explicit Stage(Mode mode = Mode::Overlay) {
    h.engine.setScreenSize({1920, 1080});
    auto nodes = nlohmann::json::parse(R"([
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -100], "components": [{"type": "Camera",
          "orthographicSize": 540, "fitAspect": 1.7777778}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080],
          "keepVisible": [1800, 900], "keepVisiblePortrait": [1160, 900], "worldCamera": "Main Camera"}], "children": [
        {"name": "Dim", "rect": {"size": [1920, 1080]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fill": 1}]},
        {"name": "Picture", "rect": {"size": [1200, 1000]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fill": 2}]},
        {"name": "Half", "scale": [0.5, 0.5, 0.5], "rect": {"size": [10, 10]}, "children": [
          {"name": "Shade", "rect": {"size": [100, 100]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fill": 1}]},
          {"name": "Photo", "rect": {"size": [400, 300]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fill": 2}]}]},
        {"name": "Board", "rect": {"size": [1600, 900]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fitWhole": true}]},
        {"name": "Double", "scale": [2, 2, 2], "rect": {"size": [10, 10]}, "children": [
          {"name": "Sheet", "rect": {"size": [1000, 500]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fitWhole": true}]}]},
        {"name": "Hint", "position": [0, -400, 0], "rect": {"size": [1600, 110]}, "components": [
          {"type": "Image", "color": "#ff000080"},
          {"type": "ScreenLayout", "portrait": true, "portraitPosition": [0, 840, 0], "portraitSize": [873, 213],
           "portraitScale": 2, "portraitColor": "#0000ff"}]},
        {"name": "Tag", "position": [500, 300, 0], "scale": [0.8, 0.8, 0.8], "rect": {"size": [200, 100]}, "components": [
          {"type": "Image", "color": "#00ff00"}, {"type": "ScreenLayout", "portrait": true, "portraitPosition": [0, 700, 0]}]},
        {"name": "Pop", "scale": [0, 0, 0], "rect": {"size": [1920, 1080]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fill": 1}]},
        {"name": "Panel", "scale": [0, 0, 0], "rect": {"size": [1920, 1080]}, "children": [
          {"name": "Dimmer", "rect": {"size": [1920, 1080]}, "components": [{"type": "Image"}, {"type": "ScreenLayout", "fill": 1}]}]}]}])");
    auto& c = nodes[1]["components"][0];
    c["renderMode"] = mode == Mode::Overlay ? 0 : 1;
    nodes[0]["components"][0]["orthographic"] = mode != Mode::PerspectiveCamera;
    auto built = buildObjects(h.engine, nodes, "layout stage");
    EXPECT_TRUE(built) << built.error();
    for (GameObject* o : *built) h.engine.world().enterScene(o);
    canvas = h.engine.find("Canvas")->getComponent<Canvas>();
    h.frame();
    EXPECT_TRUE(h.engine.dataErrors().empty());
  }
  GameObject& at(const std::string& name) { return *h.engine.find("Canvas/" + name); }
  Transform& t(const std::string& name) { return at(name).transform(); }
  Graphic& graphic(const std::string& name) { return *at(name).getComponent<Image>(); }
  void show(glm::ivec2 screen) {
    h.engine.setScreenSize(screen);
    h.frame();
  }
  std::array<float, 4> rect(const std::string& name) { return graphic(name).screenRect(); }
};

// The rect spans the screen to within a twentieth of a pixel.
void expectSpansScreen(const std::array<float, 4>& r, glm::ivec2 screen) {
  const std::array<float, 4> want{0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(r[i], want[i], 0.05f) << "corner " << i;
}

// The rect covers the screen and meets it on one axis at least.
void expectCoversScreen(const std::array<float, 4>& r, glm::ivec2 screen) {
  const float w = static_cast<float>(screen.x), h = static_cast<float>(screen.y), tol = 0.05f;
  EXPECT_LE(r[0], tol);
  EXPECT_LE(r[1], tol);
  EXPECT_GE(r[2], w - tol);
  EXPECT_GE(r[3], h - tol);
  EXPECT_TRUE(std::abs(r[0]) < tol || std::abs(r[1]) < tol) << r[0] << "," << r[1] << " - " << r[2] << "," << r[3];
  EXPECT_NEAR(r[0] + r[2], w, tol) << "centred";
  EXPECT_NEAR(r[1] + r[3], h, tol) << "centred";
}

TEST(ScreenLayout, StretchAndCoverFillTheScreenAtEveryShapeUnderScaledParentsToo) {
  for (Mode mode : {Mode::Overlay, Mode::OrthographicCamera, Mode::PerspectiveCamera}) {
    Stage s(mode);
    for (glm::ivec2 screen : kScreens) {
      SCOPED_TRACE(named(screen) + " mode " + std::to_string(static_cast<int>(mode)));
      s.show(screen);
      for (const char* stretched : {"Dim", "Half/Shade"}) {
        SCOPED_TRACE(stretched);
        expectSpansScreen(s.rect(stretched), screen);
      }
      for (const char* covered : {"Picture", "Half/Photo"}) {
        SCOPED_TRACE(covered);
        expectCoversScreen(s.rect(covered), screen);
      }
      EXPECT_NEAR(s.t("Picture").size().x / s.t("Picture").size().y, 1.2f, 1e-4f) << "the aspect is kept";
      EXPECT_NEAR(s.t("Half/Photo").size().x / s.t("Half/Photo").size().y, 4.0f / 3, 1e-4f);
      EXPECT_EQ(s.t("Dim").localScale(), glm::vec3(1)) << "a fill sizes, it does not scale";
    }
  }
}

TEST(ScreenLayout, FitWholeShrinksToTheVisibleAreaAndNeverGrows) {
  // Board is 1600x900; Sheet is 1000x500 under a parent scaled 2, so 2000x1000 on the canvas.
  struct Case {
    glm::ivec2 screen;
    float board, sheet;  // their scales
  };
  const Case cases[] = {
      {{1920, 1080}, 1, 0.96f},            // the board could grow to 1.2, it stays
      {{2560, 1080}, 1, 0.9f},             // 2133x900 visible: the board just fits
      {{2048, 1536}, 1, 0.9f},             // 1800x1350 visible
      {{1080, 2340}, 0.725f, 0.58f},       // 1160 wide upright
      {{1920, 1080}, 1, 0.96f},            // and back again
      {{1080, 1080}, 1, 0.9f},             // 1800x1800
  };
  for (Mode mode : {Mode::Overlay, Mode::PerspectiveCamera}) {
    Stage s(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(named(c.screen) + " mode " + std::to_string(static_cast<int>(mode)));
      s.show(c.screen);
      EXPECT_NEAR(s.t("Board").localScale().x, c.board, 1e-5f);
      EXPECT_NEAR(s.t("Double/Sheet").localScale().x, c.sheet, 1e-5f);
      EXPECT_EQ(s.t("Board").size(), glm::vec2(1600, 900)) << "fitWhole scales, it does not size";
      // On the screen: whole, and touching the screen's edges where it was shrunk.
      const auto r = s.rect("Double/Sheet");
      const float w = static_cast<float>(c.screen.x), h = static_cast<float>(c.screen.y);
      EXPECT_GE(r[0], -0.05f);
      EXPECT_GE(r[1], -0.05f);
      EXPECT_LE(r[2], w + 0.05f);
      EXPECT_LE(r[3], h + 0.05f);
      if (c.sheet < 1) {
        EXPECT_TRUE(std::abs(r[0]) < 0.05f || std::abs(r[1]) < 0.05f) << r[0] << "," << r[1];
      }
    }
  }
}

TEST(ScreenLayout, APortraitPlacementHoldsUprightAndTheSceneOneComesBack) {
  Stage s;
  const Color red{1, 0, 0, 128.f / 255};
  struct Step {
    glm::ivec2 screen;
    bool upright;
    float alpha;  // a fade's alpha, set between frames: the layout keeps it
  };
  const Step steps[] = {
      {{1920, 1080}, false, 0.5f}, {{1080, 2340}, true, 0.3f}, {{1080, 1920}, true, 0.7f},
      {{2048, 1536}, false, 0.2f}, {{1080, 2340}, true, 1},    {{1920, 1080}, false, 0.9f},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(named(st.screen));
    s.graphic("Hint").color.a = st.alpha;
    s.show(st.screen);
    const Transform& hint = s.t("Hint");
    EXPECT_EQ(hint.localPosition(), st.upright ? glm::vec3(0, 840, 0) : glm::vec3(0, -400, 0));
    EXPECT_EQ(hint.size(), st.upright ? glm::vec2(873, 213) : glm::vec2(1600, 110));
    EXPECT_EQ(hint.localScale(), glm::vec3(st.upright ? 2.0f : 1.0f));
    const Color want = st.upright ? Color{0, 0, 1, st.alpha} : Color{red.r, red.g, red.b, st.alpha};
    EXPECT_EQ(s.graphic("Hint").color, want);
    // Given a portrait position only: the place is the layout's, size, scale and colour the scripts'.
    EXPECT_EQ(s.t("Tag").localPosition(), st.upright ? glm::vec3(0, 700, 0) : glm::vec3(500, 300, 0));
  }
  // What a script sets on Tag beyond its place stays, on either screen.
  s.t("Tag").setSize({320, 40});
  s.t("Tag").setLocalScale(glm::vec3(1.5f));
  s.graphic("Tag").color = red;
  for (glm::ivec2 screen : {glm::ivec2(1080, 2340), glm::ivec2(1920, 1080)}) {
    SCOPED_TRACE(named(screen));
    s.show(screen);
    EXPECT_EQ(s.t("Tag").size(), glm::vec2(320, 40));
    EXPECT_EQ(s.t("Tag").localScale(), glm::vec3(1.5f));
    EXPECT_EQ(s.graphic("Tag").color, red);
  }
}

TEST(ScreenLayout, AFillLeavesAScriptsPopInScaleAloneAndFillsAtFullSize) {
  // Pop is filled as though at scale 1 while a script grows it from 0; Dimmer's parent Panel pops
  // in the same way, and the dimmer keeps covering the screen all through.
  for (glm::ivec2 screen : {glm::ivec2(1920, 1080), glm::ivec2(1080, 2340), glm::ivec2(2048, 1536)}) {
    SCOPED_TRACE(named(screen));
    Stage s;
    s.show(screen);
    const glm::vec2 visible = s.canvas->visibleSize();
    for (float scale : {0.0f, 0.25f, 0.5f, 1.0f}) {
      SCOPED_TRACE(scale);
      s.t("Pop").setLocalScale(glm::vec3(scale));
      s.t("Panel").setLocalScale(glm::vec3(scale));
      s.h.frame();
      EXPECT_EQ(s.t("Pop").localScale(), glm::vec3(scale)) << "the script's scale";
      EXPECT_NEAR(s.t("Pop").size().x, visible.x, 1e-2f);
      EXPECT_NEAR(s.t("Pop").size().y, visible.y, 1e-2f);
      EXPECT_EQ(s.t("Panel").localScale(), glm::vec3(scale));
      if (scale > 0) {
        expectSpansScreen(s.rect("Panel/Dimmer"), screen);
      }
    }
    expectSpansScreen(s.rect("Pop"), screen);
  }
}

}  // namespace
}  // namespace tinto
