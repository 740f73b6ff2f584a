// Pixel tests of the software renderer on small scenes built in code. Most use a 64x48 screen with a
// canvas of the same reference size, so one canvas unit is one pixel and boxes are placed by their
// lower-left corner in screen pixels.
#include "engine/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <tuple>

#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/sprite.h"
#include "engine/render/internal/render_pixels.h"
#include "engine/render/internal/render_raster.h"
#include "engine/text/font.h"
#include "engine/ui/ui.h"
#include "support/harness.h"
#include "support/pixels.h"

namespace tinto {

namespace {

using testing::Harness;
using testing::expectedOver;
using testing::px;

Color rgba(int r, int g, int b, int a = 255) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
          static_cast<float>(a) / 255.0f};
}

std::shared_ptr<Texture> solidTexture(int w, int h, Color32 c) {
  auto t = std::make_shared<Texture>(w, h);
  t->fill(c);
  t->apply();
  return t;
}

struct Scene {
  Harness h;
  World& w = h.engine.world();
  GameObject* canvas = nullptr;
  Framebuffer fb;
  std::map<const GameObject*, glm::vec2> origin;  // each box's lower-left corner on the screen

  explicit Scene(glm::ivec2 screen = {64, 48}, glm::vec2 reference = {64, 48}, bool withCanvas = true) {
    h.engine.setScreenSize(screen);
    if (!withCanvas) return;
    canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>()->referenceResolution = reference;
    origin[canvas] = glm::vec2(screen) * 0.5f;
  }
  // An object whose rect has its lower-left corner at `at` (screen pixels) and size `size`.
  GameObject* place(const std::string& name, glm::vec2 at, glm::vec2 size, GameObject* parent = nullptr) {
    if (!parent) parent = canvas;
    GameObject* o = w.createObject(name, parent);
    o->transform().setHasRect(true);
    o->transform().setSize(size);
    o->transform().setPivot({0, 0});
    o->transform().setLocalPosition({at - origin[parent], 0});
    origin[o] = at;
    return o;
  }
  Image* box(const std::string& name, glm::vec2 at, glm::vec2 size, Color c, GameObject* parent = nullptr) {
    auto* img = place(name, at, size, parent)->addComponent<Image>();
    img->color = c;
    return img;
  }
  void background(Color c) { box("Background", {0, 0}, glm::vec2(h.engine.screenSize()), c); }
  GameObject* camera(bool orthographic, glm::vec3 position, Color bg = rgba(10, 20, 30)) {
    GameObject* o = w.createObject("Main Camera");
    o->setTag("MainCamera");
    o->transform().setPosition(position);
    auto* cam = o->addComponent<Camera>();
    cam->orthographic = orthographic;
    cam->backgroundColor = bg;
    return o;
  }
  Framebuffer& render() {
    h.frame();
    h.engine.renderer().renderScreen(h.engine.world(), fb);
    return fb;
  }
  // Every pixel whose colour differs from `bg`, as a bounding box [x0, y0, x1, y1) (empty: x0 > x1).
  std::array<int, 4> inkBox(Color32 bg) const {
    std::array<int, 4> b{fb.width, fb.height, -1, -1};
    for (int y = 0; y < fb.height; ++y)
      for (int x = 0; x < fb.width; ++x)
        if (!(fb.at(x, y) == bg)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
    return b;
  }
};

// --- The blend loops ---------------------------------------------------------------------------

TEST(RenderBlend, EveryColourAlphaAndBackgroundBlendsExactly) {
  for (int a = 0; a < 256; ++a)
    for (int s = 0; s < 256; s += 3)
      for (int d = 0; d < 256; d += 5) {
        const Color32 src = px(s, 255 - s, s / 2, a), dst = px(d, d / 3, 255 - d, (d * 7) % 256);
        const Color32 want = a == 0 ? dst : expectedOver(dst, src);
        ASSERT_EQ(render::blendPixel(dst, src), want) << "s=" << s << " a=" << a << " d=" << d;
      }
}

TEST(RenderBlend, VectorLoopsMatchTheScalarLoopsForAnyLengthTintAndMask) {
  std::mt19937 rng(7);
  auto byte = [&] { return static_cast<std::uint8_t>(rng() & 255); };
  auto pick = [&](int kind) {  // runs of transparent, opaque and mixed pixels, as pictures have
    const std::uint8_t a = kind == 0 ? 0 : kind == 1 ? 255 : byte();
    return Color32{byte(), byte(), byte(), a};
  };
  for (int round = 0; round < 300; ++round) {
    const int n = static_cast<int>(rng() % 41);
    std::vector<Color32> src(static_cast<std::size_t>(n)), a(src.size()), b;
    std::vector<std::uint8_t> mask(src.size());
    const int kind = static_cast<int>(rng() % 3);
    for (auto& p : src) p = pick(kind == 2 ? static_cast<int>(rng() % 3) : kind);
    for (auto& p : a) p = pick(2);
    for (auto& m : mask) m = byte();
    b = a;
    const Color32 tint = round % 3 == 0 ? render::kWhite : Color32{byte(), byte(), byte(), byte()};
    const std::uint8_t* m = round % 2 ? mask.data() : nullptr;
    render::blendRow(a.data(), src.data(), n, tint, m);
    render::blendRowScalar(b.data(), src.data(), n, tint, m);
    ASSERT_EQ(a, b) << "row, round " << round;
    const Color32 colour = pick(2);
    render::blendSolid(a.data(), colour, n, m);
    render::blendSolidScalar(b.data(), colour, n, m);
    ASSERT_EQ(a, b) << "solid, round " << round;
    // Filtered samples come premultiplied: no channel above its alpha.
    std::vector<Color32> pm(src.size());
    render::premultiply(pm.data(), src.data(), static_cast<std::size_t>(n));
    for (auto& p : src) p = {render::mul255(p.r, p.a), render::mul255(p.g, p.a), render::mul255(p.b, p.a), p.a};
    ASSERT_EQ(pm, src) << "premultiply, round " << round;
    render::blendPremultiplied(a.data(), src.data(), n, tint, m);
    render::blendPremultipliedScalar(b.data(), src.data(), n, tint, m);
    ASSERT_EQ(a, b) << "premultiplied, round " << round;
    // Multiply and add, from straight and premultiplied pictures and from a plain colour (src
    // nullptr); premultiplied channels above their alpha (they come so from tinting) saturate alike.
    for (const BlendMode mode : {BlendMode::Multiply, BlendMode::Additive})
      for (int source = 0; source < 4; ++source) {
        const bool premultiplied = source == 1 || source == 3;
        std::vector<Color32> from = src;
        if (source == 3)
          for (auto& p : from) p = pick(2);
        const Color32* s = source == 2 ? nullptr : from.data();
        render::blendModeRow(mode, a.data(), s, n, tint, m, premultiplied);
        render::blendModeRowScalar(mode, b.data(), s, n, tint, m, premultiplied);
        ASSERT_EQ(a, b) << (mode == BlendMode::Multiply ? "multiply" : "add") << ", source " << source << ", round " << round;
      }
  }
}

// The filtered sampler's vector loop gives the scalar loop's samples for lines in every direction,
// inside the picture, across its edges and far outside it, at every length.
TEST(RenderBlend, VectorSamplesMatchTheScalarSamplesAlongAnyLine) {
  std::mt19937 rng(11);
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{37, 23}, std::pair{300, 5}}) {
    std::vector<Color32> pm(static_cast<std::size_t>(w * h));
    for (Color32& c : pm) {
      const auto a = static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng() & 255);
      c = {render::mul255(rng() & 255, a), render::mul255(rng() & 255, a), render::mul255(rng() & 255, a), a};
    }
    for (int round = 0; round < 200; ++round) {
      const auto coordinate = [&](int size) {
        return static_cast<std::int64_t>(rng() % static_cast<unsigned>((size + 8) * 65536)) - 4 * 65536;
      };
      const auto step = [&] { return static_cast<std::int64_t>(rng() % 262144) - 131072; };
      const std::int64_t u = coordinate(w), v = coordinate(h);
      const std::int64_t du = round % 5 == 0 ? 0 : step(), dv = round % 3 == 0 ? 0 : step();
      const int n = static_cast<int>(rng() % 120);
      std::vector<Color32> a(static_cast<std::size_t>(n)), b(a.size());
      render::sampleLine(a.data(), pm.data(), w, h, u, du, v, dv, n);
      render::sampleLineScalar(b.data(), pm.data(), w, h, u, du, v, dv, n);
      ASSERT_EQ(a, b) << w << "x" << h << ", round " << round;
      for (const Color32& c : a) ASSERT_LE(std::max({c.r, c.g, c.b}), c.a) << "premultiplied";
    }
  }
}

// Premultiplied samples blend as their straight colour would, within the rounding of the two steps.
// A picture's rows are kept as runs: every visible pixel in one, transparent gaps of fewer than 8
// pixels inside a run, opaque stretches of 32 or more a run of their own. Rows made of stretches of
// random lengths around those limits, at every alignment, give the runs of a pixel-by-pixel walk.
TEST(RenderBlend, PictureRowsSplitIntoTheRunsOfAPixelByPixelWalk) {
  struct Want {
    int x0, x1;
    bool opaque;
    bool operator==(const Want&) const = default;
  };
  const auto walk = [](const std::vector<Color32>& p) {
    std::vector<Want> runs;
    const int w = static_cast<int>(p.size());
    for (int x = 0; x < w;) {
      if (p[static_cast<std::size_t>(x)].a == 0) {
        ++x;
        continue;
      }
      int end = x + 1;
      for (int i = end; i < w && i - end < 8; ++i)
        if (p[static_cast<std::size_t>(i)].a != 0) end = i + 1;
      int mixed = x;
      for (int i = x; i < end;) {
        int e = i;
        while (e < end && p[static_cast<std::size_t>(e)].a == 255) ++e;
        if (e - i >= 32) {
          if (i > mixed) runs.push_back({mixed, i, false});
          runs.push_back({i, e, true});
          mixed = e;
        }
        i = std::max(e, i + 1);
      }
      if (end > mixed) runs.push_back({mixed, end, false});
      x = end;
    }
    return runs;
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const int w = 1 + static_cast<int>(rng() % 300);
    std::vector<Color32> row;
    while (static_cast<int>(row.size()) < w) {
      const int kind = static_cast<int>(rng() % 3), len = 1 + static_cast<int>(rng() % (kind == 1 ? 45 : 12));
      const auto a = static_cast<std::uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : 1 + rng() % 254);
      for (int i = 0; i < len; ++i) row.push_back(px(10, 20, 30, a));
    }
    row.resize(static_cast<std::size_t>(w));
    render::SourceImage img(w, 1);
    img.update(row.data(), {0, 0, w, 1});
    std::vector<Want> got;
    for (const render::Run& r : img.runs(0)) got.push_back({r.x0, r.x1, r.opaque});
    ASSERT_EQ(got.size(), walk(row).size()) << "round " << round << ", width " << w;
    EXPECT_TRUE(got == walk(row)) << "round " << round << ", width " << w;
  }
}

// A turned and scaled picture drawn over colour pixels gives the samples a capture takes, blended
// by the scalar loop, for any turn, tint and mask, over any pixels.
TEST(RenderBlend, TurnedPicturesBlendTheirSamplesAsTheScalarLoopDoes) {
  std::mt19937 rng(5);
  const int W = 90, H = 70;
  render::SourceImage img(41, 29);
  std::vector<Color32> pixels(41 * 29);
  for (Color32& c : pixels) c = px(rng() & 255, rng() & 255, rng() & 255, rng() % 3 == 0 ? 255 : rng() % 4 == 0 ? 0 : rng() & 255);
  img.update(pixels.data(), {0, 0, 41, 29});
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(W * H));
  for (auto& m : mask) m = static_cast<std::uint8_t>(rng() & 255);
  std::vector<Color32> scratch;
  for (int round = 0; round < 60; ++round) {
    std::vector<Color32> dst(static_cast<std::size_t>(W * H));
    for (Color32& c : dst) c = px(rng() & 255, rng() & 255, rng() & 255, rng() & 255);
    const double turn = (static_cast<double>(rng() % 1000) / 1000 - 0.5) * 7, size = 0.4 + static_cast<double>(rng() % 100) / 40;
    const glm::dvec2 u = glm::dvec2(std::cos(turn), std::sin(turn)) * (41 * size), v = glm::dvec2(-std::sin(turn), std::cos(turn)) * (29 * size);
    render::Quad q;
    q.image = &img;
    q.tint = round % 3 == 0 ? render::kWhite : px(rng() & 255, rng() & 255, rng() & 255, round % 2 ? 255 : rng() & 255);
    render::affineMapping(glm::dvec2(W / 2.0, H / 2.0) - (u + v) * 0.5 + glm::dvec2(rng() % 20, rng() % 20) - 10.0, u, v, q.map);
    render::Target t;
    t.width = W;
    t.height = H;
    t.clip = {static_cast<int>(rng() % 10), static_cast<int>(rng() % 10), W - static_cast<int>(rng() % 10), H};
    t.mask = round % 4 == 1 ? mask.data() : nullptr;
    std::vector<Color32> drawn = dst, samples(dst.size());
    t.pixels = drawn.data();
    render::Quad a = q;
    render::drawQuad(t, a, scratch);
    render::Target c = t;
    c.capture = samples.data();
    c.captureBox = {0, 0, W, H};
    render::Quad b = q;
    render::drawQuad(c, b, scratch);
    std::vector<Color32> want = dst;
    for (int y = 0; y < H; ++y) {
      const std::size_t at = static_cast<std::size_t>(y * W);
      render::blendPremultipliedScalar(want.data() + at, samples.data() + at, W, q.tint, t.mask ? t.mask + at : nullptr);
    }
    ASSERT_EQ(drawn, want) << "round " << round << ", turned " << turn << ", " << size << " times";
  }
}

TEST(RenderBlend, APremultipliedSampleBlendsLikeItsStraightColour) {
  for (int a = 1; a < 256; a += 2)
    for (int c = 0; c < 256; c += 5)
      for (const Color32 tint : {render::kWhite, px(255, 128, 0, 200)}) {
        const Color32 straight = px(c, 255 - c, c / 2, a), dst = px(90, 200, 30, 255);
        const Color32 pm{render::mul255(straight.r, straight.a), render::mul255(straight.g, straight.a),
                         render::mul255(straight.b, straight.a), straight.a};
        Color32 want = dst, got = dst;
        render::blendRowScalar(&want, &straight, 1, tint, nullptr);
        render::blendPremultiplied(&got, &pm, 1, tint, nullptr);
        for (int k = 0; k < 4; ++k)
          ASSERT_NEAR((&got.r)[k], (&want.r)[k], 3) << "channel " << k << " of " << c << " at alpha " << a;
      }
}

// --- UI graphics -------------------------------------------------------------------------------

TEST(Render, AColourAtAnAlphaBlendsExactlyInExactlyItsRectangle) {
  struct Case {
    glm::vec2 at, size;
    int alpha;
    int x0, y0, x1, y1;  // the pixels expected to change
  };
  const std::vector<Case> cases = {
      {{10, 5}, {20, 10}, 102, 10, 5, 30, 15},
      {{10.5f, 5.25f}, {20, 10}, 200, 10, 5, 30, 15},  // centres on or past the edge count
      {{-6, 40}, {12, 30}, 1, 0, 40, 6, 48},          // clipped by the screen
      {{3, 3}, {1, 1}, 255, 3, 3, 4, 4},
  };
  for (const Case& c : cases) {
    Scene s;
    s.background(rgba(40, 80, 120));
    s.box("Box", c.at, c.size, rgba(200, 100, 50, c.alpha));
    const Framebuffer& fb = s.render();
    const Color32 bg = px(40, 80, 120), blended = expectedOver(bg, px(200, 100, 50, c.alpha));
    for (int y = 0; y < fb.height; ++y)
      for (int x = 0; x < fb.width; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(fb.at(x, y), inside ? blended : bg) << "pixel " << x << "," << y << " alpha " << c.alpha;
      }
  }
}

TEST(Render, LaterSiblingsDrawOverEarlierOnes) {
  Scene s;
  s.background(rgba(0, 0, 0));
  Image* red = s.box("Red", {10, 10}, {20, 20}, rgba(255, 0, 0));
  s.box("Green", {20, 20}, {20, 20}, rgba(0, 255, 0));
  EXPECT_EQ(s.render().at(25, 25), px(0, 255, 0));
  EXPECT_EQ(s.fb.at(15, 15), px(255, 0, 0));
  red->transform().setAsLastSibling();
  EXPECT_EQ(s.render().at(25, 25), px(255, 0, 0));
  // Children draw over their parent.
  s.box("Child", {24, 24}, {2, 2}, rgba(0, 0, 255), &red->gameObject());
  EXPECT_EQ(s.render().at(25, 25), px(0, 0, 255));
}

TEST(Render, HiddenGraphicsDrawNothing) {
  Scene s;
  s.background(rgba(9, 9, 9));
  Image* flat = s.box("Flat", {0, 0}, {64, 48}, rgba(255, 255, 255));
  flat->transform().setLocalScale({0, 0, 0});
  s.box("UnderFlat", {0, 0}, {64, 48}, rgba(255, 255, 255), &flat->gameObject());
  Image* thin = s.box("Thin", {0, 0}, {64, 48}, rgba(255, 255, 255));
  thin->transform().setLocalScale({1, 0, 1});
  s.box("Clear", {0, 0}, {64, 48}, rgba(255, 255, 255, 0));
  s.box("Off", {0, 0}, {64, 48}, rgba(255, 255, 255))->setEnabled(false);
  s.box("Inactive", {0, 0}, {64, 48}, rgba(255, 255, 255))->gameObject().setActive(false);
  s.box("Empty", {5, 5}, {0, 10}, rgba(255, 255, 255));
  s.render();
  EXPECT_EQ(s.inkBox(px(9, 9, 9))[2], -1) << "something was drawn";
}

TEST(Render, RotatedAndScaledImagesLandWhereTheirTransformSays) {
  struct Case {
    float degrees;
    glm::vec3 scale;
  };
  for (const Case& c : {Case{45, {1, 1, 1}}, Case{90, {1, 1, 1}}, Case{0, {1.5f, 0.5f, 1}}, Case{30, {0.7f, 1.3f, 1}}}) {
    Scene s;
    s.background(rgba(0, 0, 0));
    Image* img = s.box("Box", {17, 19}, {30, 10}, rgba(255, 255, 255));
    img->transform().setPivot({0.5f, 0.5f});
    img->transform().setLocalPosition({0, 0, 0});
    img->transform().setLocalEulerAngles({0, 0, c.degrees});
    img->transform().setLocalScale(c.scale);
    const Framebuffer& fb = s.render();
    int painted = 0;
    for (int y = 0; y < fb.height; ++y)
      for (int x = 0; x < fb.width; ++x) {
        const glm::vec2 centre(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        const bool in = img->containsScreenPoint(centre);
        // Centres right on an edge may go either way.
        const bool nearEdge = img->containsScreenPoint(centre + glm::vec2(0.01f, 0.01f)) != in ||
                              img->containsScreenPoint(centre - glm::vec2(0.01f, 0.01f)) != in;
        if (!nearEdge) {
          ASSERT_EQ(fb.at(x, y) == px(255, 255, 255), in) << x << "," << y << " at " << c.degrees << " deg";
        }
        painted += fb.at(x, y) == px(255, 255, 255);
      }
    EXPECT_NEAR(painted, 300 * c.scale.x * c.scale.y, 30) << c.degrees;
  }
}

TEST(Render, TurnedPicturesRepeatTheirEdgeTexelsRightUpToTheirEdges) {
  // One colour everywhere: every pixel the picture covers shows exactly that colour, the ones whose
  // samples reach past the picture's edge too (they repeat the edge texels, never read beyond).
  const Color32 teal = px(0, 128, 128);
  for (float degrees : {0.0f, 7.0f, 33.0f, 90.0f, 200.0f}) {
    Scene s;
    s.background(rgba(0, 0, 0));
    GameObject* o = s.place("Pic", {12, 9}, {40, 30});
    auto* raw = o->addComponent<RawImage>();
    raw->texture = solidTexture(5, 4, teal);
    o->transform().setPivot({0.5f, 0.5f});
    o->transform().setLocalPosition({0, 0, 0});
    o->transform().setLocalEulerAngles({0, 0, degrees});
    const Framebuffer& fb = s.render();
    int shown = 0;
    for (int y = 0; y < fb.height; ++y)
      for (int x = 0; x < fb.width; ++x) {
        if (fb.at(x, y) == px(0, 0, 0, 255)) continue;
        ASSERT_EQ(fb.at(x, y), teal) << x << "," << y << " at " << degrees << " deg";
        ++shown;
      }
    EXPECT_NEAR(shown, 1200, 80) << degrees;
  }
}

// A picture turned a quarter turn about a pixel corner samples its texels at their centres: every
// pixel shows the texel it turned onto (to within the sampler's rounding), so lanes and indices of
// the filtered loop line up; the picture is wider than a vector step and half transparent.
TEST(Render, APictureTurnedAQuarterShowsTheTexelsItTurnedOnto) {
  auto tex = std::make_shared<Texture>(14, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 14; ++x) tex->setPixel(x, y, px(x * 18, y * 25, 255 - x * 9, x < 7 ? 255 : 140));
  tex->apply();
  Framebuffer upright, turned;
  for (float degrees : {0.0f, 90.0f}) {
    Scene s;
    s.background(rgba(20, 40, 60));
    GameObject* o = s.place("Pic", {25, 19}, {14, 10});
    o->addComponent<RawImage>()->texture = tex;
    o->transform().setPivot({0.5f, 0.5f});
    o->transform().setLocalPosition({32 - 32, 24 - 24, 0});  // centred on (32, 24), a pixel corner
    o->transform().setLocalEulerAngles({0, 0, degrees});
    (degrees == 0 ? upright : turned) = s.render();
  }
  int compared = 0;
  for (int y = 17; y < 31; ++y)
    for (int x = 27; x < 37; ++x) {
      // Pixel (x, y) of the turned picture came from (cx + (y - cy), cy - (x - cx)) of the upright one.
      const Color32 want = upright.at(32 + (y - 24), 24 - (x + 1 - 32)), got = turned.at(x, y);
      for (int k = 0; k < 4; ++k) ASSERT_NEAR((&got.r)[k], (&want.r)[k], 2) << x << "," << y << " channel " << k;
      ++compared;
    }
  EXPECT_EQ(compared, 140);
}

TEST(Render, ScaledPicturesShowTheirPixelsStretched) {
  // A 2x2 picture with four colours shown at 20x20: each quarter shows one colour at its middle.
  auto tex = std::make_shared<Texture>(2, 2);
  tex->setPixel(0, 0, px(255, 0, 0));
  tex->setPixel(1, 0, px(0, 255, 0));
  tex->setPixel(0, 1, px(0, 0, 255));
  tex->setPixel(1, 1, px(255, 255, 0));
  tex->apply();
  Scene s;
  auto* raw = s.place("Pic", {20, 10}, {20, 20})->addComponent<RawImage>();
  raw->texture = tex;
  const Framebuffer& fb = s.render();
  EXPECT_EQ(fb.at(22, 12), px(255, 0, 0));
  EXPECT_EQ(fb.at(37, 12), px(0, 255, 0));
  EXPECT_EQ(fb.at(22, 27), px(0, 0, 255));
  EXPECT_EQ(fb.at(37, 27), px(255, 255, 0));
  EXPECT_EQ(fb.at(19, 12), px(0, 0, 0, 255));  // no camera: black
  // A still picture is resampled once and copied afterwards: the same pixels every frame, and a
  // new upload shows at once.
  const Pixels first = fb.pixels;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.render().pixels, first) << "frame " << i;
  tex->setPixel(0, 0, px(255, 0, 255));
  tex->apply();
  EXPECT_EQ(s.render().at(22, 12), px(255, 0, 255));
  EXPECT_EQ(s.render().at(22, 12), px(255, 0, 255));
  tex->setPixel(0, 0, px(255, 0, 0));
  tex->apply();
  // uvRect shows part of the picture: the right column only (filtering blends the left column in
  // towards the left edge, as far as the middle of the right column's pixels).
  raw->uvRect = {0.5f, 0, 0.5f, 1};
  s.render();
  EXPECT_EQ(fb.at(37, 12), px(0, 255, 0));
  EXPECT_EQ(fb.at(37, 27), px(255, 255, 0));
  EXPECT_EQ(fb.at(31, 12), px(0, 255, 0));
}

TEST(Render, FillAmountShowsOnlyTheFilledPart) {
  // The rect is 40x40 at (12, 4); the quarters are sampled at their middles.
  struct Case {
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    std::array<bool, 4> shown;  // lower-left, lower-right, upper-left, upper-right
  };
  using M = Image::FillMethod;
  const std::vector<Case> cases = {
      {M::Horizontal, 0, true, 0.5f, {true, false, true, false}},
      {M::Horizontal, 1, true, 0.5f, {false, true, false, true}},
      {M::Vertical, 0, true, 0.5f, {true, true, false, false}},
      {M::Vertical, 1, true, 0.5f, {false, false, true, true}},
      {M::Radial360, 0, true, 0.25f, {true, false, false, false}},
      {M::Radial360, 0, false, 0.25f, {false, true, false, false}},
      {M::Radial360, 2, true, 0.5f, {false, true, false, true}},
      {M::Radial360, 1, true, 0.75f, {true, true, true, false}},
      {M::Radial360, 3, false, 1.0f, {true, true, true, true}},
      {M::Radial360, 0, true, 0.0f, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    Scene s;
    Image* img = s.box("Fill", {12, 4}, {40, 40}, rgba(255, 255, 255));
    img->type = Image::Type::Filled;
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillClockwise = c.clockwise;
    img->fillAmount = c.amount;
    const Framebuffer& fb = s.render();
    const std::array<glm::ivec2, 4> at = {glm::ivec2{22, 14}, {42, 14}, {22, 34}, {42, 34}};
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(fb.at(at[i].x, at[i].y) == px(255, 255, 255), c.shown[i])
          << "method " << int(c.method) << " origin " << c.origin << " amount " << c.amount << " quarter " << i;
  }
  // A horizontal fill ends on exactly the right column.
  Scene s;
  Image* img = s.box("Fill", {12, 4}, {40, 40}, rgba(255, 255, 255));
  img->type = Image::Type::Filled;
  img->fillAmount = 0.25f;
  s.render();
  EXPECT_EQ(s.inkBox(px(0, 0, 0)), (std::array<int, 4>{12, 4, 22, 44}));
}

// A filled picture whose fill grows or shrinks redraws only the strip between the two ends (the
// cover that empties over a shadow level's page at its start), and the frame comes out as a whole
// redraw draws it, for both directions and origins, a scaled (resampled) picture and a fill that
// changes along with its colour.
TEST(Render, AFillThatMovesRedrawsTheStripBetweenItsEndsAsAWholeFrameDraws) {
  using M = Image::FillMethod;
  auto picture = std::make_shared<Texture>(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) picture->setPixel(x, y, px(7 * x % 256, 11 * y % 256, (x * y) % 256, (x + y) % 5 ? 255 : 90));
  picture->apply();
  for (const M method : {M::Horizontal, M::Vertical})
    for (int origin : {0, 1}) {
      Scene s({320, 256}, {320, 256});
      s.background(rgba(30, 60, 90));
      Image* img = s.box("Cover", {9.5f, 7.25f}, {301, 231}, rgba(255, 255, 255));
      img->sprite = picture;
      img->type = Image::Type::Filled;
      img->fillMethod = method;
      img->fillOrigin = origin;
      Renderer changes, whole;
      whole.setRedrawChangesOnly(false);
      Framebuffer a, b;
      // No end on a pixel centre: there a resampled copy and the picture itself may round apart.
      const std::vector<float> amounts = {1, 0.95f, 0.9f, 0.93f, 0.6f, 0.6f, 0.59f, 0, 0.3f, 1};
      for (std::size_t f = 0; f < amounts.size(); ++f) {
        img->fillAmount = amounts[f];
        if (f == 6) img->color = rgba(255, 200, 100, 200);  // the fill and the tint at once: all of it
        s.h.frame();
        changes.renderScreen(s.w, a);
        whole.renderScreen(s.w, b);
        const std::string what = std::string(method == M::Horizontal ? "horizontal" : "vertical") + " from " +
                                 std::to_string(origin) + ", frame " + std::to_string(f);
        ASSERT_EQ(testing::firstDifference(a, b), "") << what;
        const std::size_t redrawn = changes.lastStats().redrawnPixels, area = std::size_t(301) * 231;
        if (f == 1 || f == 2 || f == 3) {
          EXPECT_LT(redrawn, area / 2) << what << ": only the strip between the ends";
        } else if (f == 5) {
          EXPECT_EQ(redrawn, 0u) << what;
        } else if (f == 6) {
          EXPECT_GT(redrawn, area / 3) << what << ": the new tint shows everywhere";
        }
      }
    }
}

// A scaled picture is drawn directly the first time and through its resampled copy after; a fill
// whose end lies right on a row or column of pixel centres shows that row or column both ways
// (the copy stands elsewhere than the picture, so the end's test must not depend on where).
TEST(Render, AFillEndingOnPixelCentresShowsTheSameRowsDirectlyAndThroughTheResampledCopy) {
  using M = Image::FillMethod;
  auto picture = std::make_shared<Texture>(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) picture->setPixel(x, y, px(7 * x % 256, 11 * y % 256, (x * y) % 256, 255));
  picture->apply();
  struct Case {
    M method;
    int origin;
    glm::vec2 at, size;
  };
  const std::vector<Case> cases = {
      {M::Vertical, 0, {9.5f, 7.25f}, {301, 231}}, {M::Vertical, 1, {9.5f, 7.25f}, {301, 231}},
      {M::Vertical, 0, {3.75f, 21.5f}, {150, 97}}, {M::Vertical, 1, {3, 21}, {150, 97}},
      {M::Horizontal, 0, {9.5f, 7.25f}, {301, 231}}, {M::Horizontal, 1, {17.25f, 5}, {277, 120}},
  };
  for (const Case& c : cases) {
    const bool vertical = c.method == M::Vertical;
    const float across = vertical ? c.size.y : c.size.x;
    const int n = static_cast<int>(across);
    for (int k : {0, 1, n / 3, n / 2, n - 1}) {  // on an odd size, the half way lands on a centre
      Scene s({320, 256}, {320, 256});
      s.background(rgba(30, 60, 90));
      Image* img = s.box("Cover", c.at, c.size, rgba(255, 255, 255));
      img->sprite = picture;
      img->type = Image::Type::Filled;
      img->fillMethod = c.method;
      img->fillOrigin = c.origin;
      img->fillAmount = (static_cast<float>(k) + 0.5f) / across;  // the end on the k-th row or column of centres
      Renderer renderer;
      renderer.setRedrawChangesOnly(false);
      Framebuffer direct, copied;
      s.h.frame();
      renderer.renderScreen(s.w, direct);
      s.h.frame();
      renderer.renderScreen(s.w, copied);
      ASSERT_EQ(testing::firstDifference(direct, copied), "")
          << (vertical ? "vertical" : "horizontal") << " from " << c.origin << " at " << c.at.x << "," << c.at.y
          << ", end on centre " << k;
    }
  }
}

TEST(Render, TextLeavesGlyphsInsideItsRectCentredOrAligned) {
  struct Case {
    std::string text;
    Text::Align align;
  };
  for (const Case& c : {Case{"HI", Text::Align::Center}, Case{"42", Text::Align::Left}, Case{"Ok", Text::Align::Right}}) {
    Scene s;
    s.background(rgba(255, 255, 255));
    GameObject* o = s.place("Label", {7, 14}, {50, 20});
    auto* text = o->addComponent<Text>();
    text->text = c.text;
    text->fontSize = 16;
    text->alignment = c.align;
    text->color = rgba(0, 0, 0);
    s.render();
    const auto ink = s.inkBox(px(255, 255, 255));
    ASSERT_LT(ink[0], ink[2]) << "no glyph pixels for " << c.text;
    EXPECT_GE(ink[0], 7);
    EXPECT_GE(ink[1], 14);
    EXPECT_LE(ink[2], 57);
    EXPECT_LE(ink[3], 34);
    int dark = 0;
    for (int y = ink[1]; y < ink[3]; ++y)
      for (int x = ink[0]; x < ink[2]; ++x) dark += s.fb.at(x, y).r < 64;
    EXPECT_GT(dark, 20) << "solid strokes for " << c.text;
    const double midX = (ink[0] + ink[2]) * 0.5;
    if (c.align == Text::Align::Center) {
      EXPECT_NEAR(midX, 32, 1.5) << c.text;
    } else if (c.align == Text::Align::Left) {
      EXPECT_LE(ink[0], 10) << c.text;
    } else {
      EXPECT_GE(ink[2], 54) << c.text;
    }
    if (c.text == "HI") {
      EXPECT_NEAR((ink[1] + ink[3]) * 0.5, 24, 1.0) << "capitals centred vertically";
    }
  }
}

// The shipped font with twice as many units to its em: the same letters at half the size.
std::shared_ptr<Font> halfSizeFont() {
  std::ifstream in(std::string(TINTO_SOURCE_DIR) + "/assets/fonts/Comfortaa-Bold.ttf", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto be = [&bytes](std::size_t at) { return static_cast<std::size_t>(bytes.at(at) << 8 | bytes.at(at + 1)); };
  for (std::size_t i = 0, tables = be(4); i < tables; ++i) {
    const std::size_t entry = 12 + 16 * i;
    if (!std::equal(bytes.begin() + static_cast<long>(entry), bytes.begin() + static_cast<long>(entry + 4), "head")) continue;
    const std::size_t unitsPerEm = (be(entry + 8) << 16 | be(entry + 10)) + 18;
    const std::size_t doubled = 2 * be(unitsPerEm);
    bytes.at(unitsPerEm) = static_cast<unsigned char>(doubled >> 8);
    bytes.at(unitsPerEm + 1) = static_cast<unsigned char>(doubled & 0xFF);
  }
  auto font = Font::fromBytes(std::move(bytes), "half.ttf");
  return font ? *font : nullptr;
}

// Text on the screen when the font is changed is drawn in the new one from the next frame on.
TEST(Render, TextShownWhenTheFontChangesTakesTheNewFont) {
  const std::shared_ptr<Font> half = halfSizeFont();
  ASSERT_TRUE(half);
  Scene s;
  auto* text = s.place("Label", {4, 8}, {56, 32})->addComponent<Text>();
  text->text = "Tinto";
  text->fontSize = 24;
  const Framebuffer shipped = s.render();
  s.h.engine.renderer().setFont(half);
  s.render();
  Renderer fresh;
  fresh.setFont(half);
  Framebuffer expected;
  fresh.renderScreen(s.w, expected);
  ASSERT_NE(testing::firstDifference(shipped, expected), "") << "the two fonts should draw differently";
  EXPECT_EQ(testing::firstDifference(s.fb, expected), "");
}

TEST(Render, ShadowDrawsATintedCopyBehindTheGraphic) {
  for (bool useGraphicAlpha : {true, false}) {
    Scene s;
    s.background(rgba(100, 100, 100));
    Image* img = s.box("Box", {20, 20}, {10, 10}, rgba(255, 255, 255, 128));
    auto* shadow = img->gameObject().addComponent<Shadow>();
    shadow->effectColor = rgba(0, 0, 0, 255);
    shadow->effectDistance = {3, -3};
    shadow->useGraphicAlpha = useGraphicAlpha;
    const Framebuffer& fb = s.render();
    const Color32 bg = px(100, 100, 100);
    const Color32 shade = expectedOver(bg, px(0, 0, 0, useGraphicAlpha ? 128 : 255));
    EXPECT_EQ(fb.at(31, 18), shade);                                 // shadow only
    EXPECT_EQ(fb.at(21, 28), expectedOver(bg, px(255, 255, 255, 128)));  // graphic only
    EXPECT_EQ(fb.at(25, 25), expectedOver(shade, px(255, 255, 255, 128)));  // graphic over shadow
    EXPECT_EQ(fb.at(34, 18), bg);
  }
}

TEST(Render, MasksClipTheirDescendants) {
  const Color32 bg = px(0, 0, 0);
  for (bool show : {true, false}) {
    Scene s;
    s.background(rgba(0, 0, 0));
    Image* frame = s.box("Frame", {10, 10}, {20, 20}, rgba(0, 255, 0));
    frame->gameObject().addComponent<Mask>()->showMaskGraphic = show;
    s.box("Wide", {0, 0}, {64, 14}, rgba(255, 0, 0), &frame->gameObject());
    const Framebuffer& fb = s.render();
    EXPECT_EQ(fb.at(12, 12), px(255, 0, 0)) << "inside the mask";
    EXPECT_EQ(fb.at(5, 12), bg) << "outside the mask";
    EXPECT_EQ(fb.at(12, 20), show ? px(0, 255, 0) : bg) << "the mask graphic itself";
    EXPECT_EQ(s.inkBox(bg), (std::array<int, 4>{10, 10, 30, show ? 30 : 14}));
  }
  // A half-transparent mask halves what it clips; nested masks multiply.
  Scene s;
  s.background(rgba(0, 0, 0));
  Image* outer = s.box("Outer", {0, 0}, {40, 40}, rgba(255, 255, 255, 128));
  outer->gameObject().addComponent<Mask>()->showMaskGraphic = false;
  Image* inner = s.box("Inner", {20, 0}, {40, 40}, rgba(255, 255, 255, 128), &outer->gameObject());
  inner->gameObject().addComponent<Mask>()->showMaskGraphic = false;
  s.box("Red", {0, 0}, {64, 48}, rgba(255, 0, 0), &inner->gameObject());
  s.box("Blue", {0, 0}, {64, 48}, rgba(0, 0, 255), &outer->gameObject());
  const Framebuffer& fb = s.render();
  EXPECT_EQ(fb.at(10, 10), expectedOver(bg, px(0, 0, 255, 128)));
  EXPECT_EQ(fb.at(30, 10), expectedOver(expectedOver(bg, px(255, 0, 0, 64)), px(0, 0, 255, 128)));
  EXPECT_EQ(fb.at(50, 10), bg) << "outside the outer mask";
}

TEST(Render, ACanvasAtAnotherAspectDrawsOnItsBorderToo) {
  // 1920x1080 fitted into 64x48: 64x36, centred, so rows 0-5 and 42-47 are the border. The
  // reference-sized backdrop leaves it as the background; what reaches past the reference (a
  // dimming laid out over the whole screen) shows there as well.
  for (bool withCamera : {true, false}) {
    Scene s({64, 48}, {1920, 1080});
    if (withCamera) s.camera(true, {0, 0, -10}, rgba(10, 20, 30));
    GameObject* bg = s.w.createObject("Bg", s.canvas);
    bg->transform().setHasRect(true);
    bg->transform().setSize({1920, 1080});
    bg->addComponent<Image>()->color = rgba(255, 255, 255);
    GameObject* huge = s.w.createObject("Huge", s.canvas);
    huge->transform().setHasRect(true);
    huge->transform().setSize({5000, 5000});
    huge->addComponent<Image>()->color = rgba(255, 0, 0, 128);
    const Framebuffer& fb = s.render();
    const Color32 border = withCamera ? px(10, 20, 30) : px(0, 0, 0);
    for (int x = 0; x < 64; ++x) {
      for (int y : {0, 5, 42, 47}) ASSERT_EQ(fb.at(x, y), expectedOver(border, px(255, 0, 0, 128))) << x << "," << y;
      for (int y : {6, 24, 41}) ASSERT_EQ(fb.at(x, y), expectedOver(px(255, 255, 255), px(255, 0, 0, 128))) << x << "," << y;
    }
  }
}

TEST(Render, APictureShowsItsPixelsAsOfItsLastApply) {
  Scene s;
  auto tex = solidTexture(16, 16, px(255, 0, 0));
  auto* raw = s.place("Pic", {8, 8}, {16, 16})->addComponent<RawImage>();
  raw->texture = tex;
  Renderer& r = s.h.engine.renderer();
  EXPECT_EQ(s.render().at(9, 9), px(255, 0, 0));
  EXPECT_EQ(r.lastStats().convertedPixels, 256u);

  tex->setPixel(1, 1, px(0, 255, 0));
  EXPECT_EQ(s.render().at(9, 9), px(255, 0, 0)) << "painted but not applied";
  EXPECT_EQ(r.lastStats().convertedPixels, 0u);
  tex->apply();
  EXPECT_EQ(s.render().at(9, 9), px(0, 255, 0));
  EXPECT_EQ(r.lastStats().convertedPixels, 1u) << "one apply: only its rectangle";

  // A pixel written without marking it dirty is not in the upload, so it does not show, even in
  // the row of one that is...
  tex->pixels()[5 * 16 + 5] = px(0, 0, 255);
  tex->pixels()[2 * 16 + 9] = px(0, 0, 255);
  tex->setPixel(2, 2, px(0, 255, 0));
  tex->apply();
  s.render();
  EXPECT_EQ(s.fb.at(10, 10), px(0, 255, 0));
  EXPECT_EQ(s.fb.at(13, 13), px(255, 0, 0));
  EXPECT_EQ(s.fb.at(17, 10), px(255, 0, 0));
  // Several applies between two frames (a brush stroke) convert the union of their rectangles...
  tex->setPixel(3, 3, px(0, 255, 0));
  tex->apply();
  tex->setPixel(4, 3, px(0, 255, 0));
  tex->apply();
  s.render();
  EXPECT_EQ(s.fb.at(13, 13), px(255, 0, 0));
  EXPECT_EQ(r.lastStats().convertedPixels, 2u);
  // ...until more applies than a texture remembers make the renderer take the whole picture.
  for (int i = 0; i < 100; ++i) tex->apply();
  s.render();
  EXPECT_EQ(s.fb.at(13, 13), px(0, 0, 255));
  EXPECT_EQ(r.lastStats().convertedPixels, 256u);
}

TEST(Render, APicturePreparedAheadShowsTheSamePixelsAndIsNotTakenInAgain) {
  // A picture taken in before it shows (Renderer::prepare, as a level's pictures are while the
  // level select fades out), scaled (sampled from its premultiplied copy) or not, and written to
  // after it was prepared or not: its first frame is that of a renderer that never saw it before,
  // and takes in only what changed since.
  auto picture = [] {
    auto t = std::make_shared<Texture>(8, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) t->setPixel(x, y, px(30 * x, 40 * y, 200, x < 2 ? 0 : 60 + 25 * y));
    t->apply();
    return t;
  };
  struct Case {
    glm::vec2 size;
    bool filtered, writtenAfter;
  };
  for (const Case& c : {Case{{8, 6}, false, false}, Case{{29, 23}, true, false}, Case{{29, 23}, true, true},
                        Case{{29, 23}, false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.size.x << "x" << c.size.y << (c.filtered ? " filtered" : "")
                                    << (c.writtenAfter ? ", written after" : ""));
    auto show = [&](bool prepared) {
      Scene s;
      s.background(rgba(0, 90, 0));
      s.render();  // the renderer has drawn: it takes pictures in for drawing
      auto tex = picture();
      if (prepared) s.h.engine.renderer().prepare(tex, c.filtered);
      if (c.writtenAfter) {
        tex->setPixel(3, 2, px(255, 0, 0));
        tex->apply();
      }
      s.place("Pic", {5, 7}, c.size)->addComponent<RawImage>()->texture = tex;
      s.render();
      return std::pair{s.fb.pixels, s.h.engine.renderer().lastStats().convertedPixels};
    };
    const auto [fresh, taken] = show(false);
    const auto [ahead, takenAhead] = show(true);
    EXPECT_EQ(ahead, fresh);
    EXPECT_EQ(taken, 48u);
    EXPECT_EQ(takenAhead, c.writtenAfter ? 1u : 0u);
  }
}

TEST(Render, APictureGoneIsLetGoOfAtOnceWithItsResampledCopyAndTheNextFramesAreTheSame) {
  // A scene left (its pictures gone) before the next one decodes its own: the renderer lets go of
  // the pixels it showed and the resampled copies made of them then, not after its next frame, and
  // what it draws afterwards is what a renderer that never saw them draws.
  auto picture = [](int seed) {
    auto t = std::make_shared<Texture>(32, 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) t->setPixel(x, y, px(7 * x + seed, 9 * y, seed, x < 4 ? 0 : 200));
    t->apply();
    return t;
  };
  auto show = [&](bool withGone) {
    Scene s;
    s.background(rgba(0, 90, 0));
    auto* raw = s.place("Pic", {5, 7}, {61, 47})->addComponent<RawImage>();
    Renderer& r = s.h.engine.renderer();
    if (withGone) {
      auto gone = picture(10);
      raw->texture = gone;
      for (int i = 0; i < 3; ++i) {  // drawn whole, scaled at one size: through a resampled copy
        s.background(rgba(0, 90, 10 * i));
        s.render();
      }
      EXPECT_GT(r.memory().shared, 0u);
      EXPECT_GT(r.memory().scaled, 0u);
      raw->texture = nullptr;
      gone.reset();
      r.letGoOfGone();
      EXPECT_EQ(r.memory().shared, 0u);
      EXPECT_EQ(r.memory().copies, 0u);
      EXPECT_EQ(r.memory().scaled, 0u);
    }
    raw->texture = picture(90);
    std::vector<Pixels> frames;
    for (int i = 0; i < 3; ++i) {
      s.background(rgba(0, 90, 40 + 10 * i));
      frames.push_back(s.render().pixels);
    }
    return frames;
  };
  EXPECT_EQ(show(true), show(false));
}

TEST(Render, TransparentRunsShowWhatIsBelowAndHalfTransparentPixelsBlend) {
  // A picture of 40 transparent, 20 opaque and 4 half-transparent columns, drawn unscaled.
  auto tex = std::make_shared<Texture>(64, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) tex->setPixel(x, y, x < 40 ? px(9, 9, 9, 0) : x < 60 ? px(0, 0, 255) : px(255, 0, 0, 100));
  tex->apply();
  Scene s;
  s.background(rgba(0, 255, 0));
  Image* img = s.box("Pic", {0, 10}, {64, 4}, rgba(255, 255, 255));
  img->sprite = tex;
  const Framebuffer& fb = s.render();
  EXPECT_EQ(fb.at(10, 11), px(0, 255, 0));
  EXPECT_EQ(fb.at(45, 11), px(0, 0, 255));
  EXPECT_EQ(fb.at(62, 11), expectedOver(px(0, 255, 0), px(255, 0, 0, 100)));
  // The same through a tint: the colour multiplies, the alpha scales.
  img->color = rgba(255, 255, 255, 128);
  s.render();
  EXPECT_EQ(fb.at(45, 11), expectedOver(px(0, 255, 0), px(0, 0, 255, 128)));
  EXPECT_EQ(fb.at(10, 11), px(0, 255, 0));
}

TEST(Render, ACameraCanvasLooksLikeAnOverlayCanvas) {
  // A canvas in front of its camera is fitted so that it covers the screen as an overlay would;
  // through an orthographic or a perspective camera the same boxes land on the same pixels.
  auto draw = [](int mode) {
    Scene s;
    GameObject* cam = s.camera(mode != 2, {3, -2, -10});
    if (mode > 0) {
      auto* c = s.canvas->getComponent<Canvas>();
      c->renderMode = Canvas::Mode::Camera;
      c->worldCamera = Ref<Camera>(cam->getComponent<Camera>());
    }
    s.background(rgba(40, 80, 120));
    s.box("Box", {10, 5}, {20, 10}, rgba(200, 100, 50, 128));
    Image* turned = s.box("Turned", {40, 20}, {16, 8}, rgba(0, 255, 0));
    turned->transform().setLocalEulerAngles({0, 0, 30});
    return s.render().pixels;
  };
  const Pixels overlay = draw(0);
  EXPECT_EQ(draw(1), overlay) << "orthographic camera";
  const Pixels perspective = draw(2);
  int differ = 0;
  for (std::size_t i = 0; i < overlay.size(); ++i) differ += !(perspective[i] == overlay[i]);
  EXPECT_LE(differ, 4) << "perspective camera: only pixel centres right on an edge may differ";
}

TEST(Render, ACameraFittedTo16By9DrawsTheDesignWidthEdgeToEdgeOnNarrowerScreens) {
  // Half the design width is 4.5 * 16/9 = 8 units. A sprite over its right half, 8x8 units, at
  // the view's vertical centre: on a 16:9 screen and on narrower ones it reaches from the middle
  // to the right edge; its height in pixels follows the same pixels per unit.
  struct Case {
    glm::ivec2 screen;
    std::array<int, 4> ink;
  };
  const Case cases[] = {
      {{64, 36}, {32, 2, 64, 34}},   // 4 pixels per unit
      {{64, 48}, {32, 8, 64, 40}},   // 4:3, still 4
      {{36, 64}, {18, 23, 36, 41}},  // upright: 2.25
      {{96, 36}, {48, 2, 80, 34}},   // wider: the height stays whole, the sides show more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y));
    Scene s(c.screen, {64, 48}, false);
    auto* cam = s.camera(true, {0, 0, -10})->getComponent<Camera>();
    cam->orthographicSize = 4.5f;
    cam->fitAspect = 16.0f / 9.0f;
    GameObject* o = s.w.createObject("Half");
    o->transform().setPosition({4, 0, 0});
    auto* r = o->addComponent<SpriteRenderer>();
    r->sprite = solidTexture(4, 4, px(255, 255, 255));
    r->size = {8, 8};
    s.render();
    EXPECT_EQ(s.inkBox(px(10, 20, 30)), c.ink);
  }
}

// --- World objects ------------------------------------------------------------------------------

TEST(Render, WorldSpritesSortByDistanceThenByOrder) {
  Scene s({64, 48}, {64, 48}, false);
  GameObject* cam = s.camera(true, {0, 0, -10});
  cam->getComponent<Camera>()->orthographicSize = 24;  // one world unit per pixel
  auto sprite = [&](const std::string& name, glm::vec3 at, Color c) {
    GameObject* o = s.w.createObject(name);
    o->transform().setPosition(at);
    auto* r = o->addComponent<SpriteRenderer>();
    r->sprite = solidTexture(20, 10, px(255, 255, 255));
    r->pixelsPerUnit = 1;
    r->color = c;
    return r;
  };
  SpriteRenderer* near = sprite("Near", {0, 0, 2}, rgba(0, 255, 0));
  SpriteRenderer* far = sprite("Far", {5, 0, 5}, rgba(255, 0, 0));
  const Framebuffer& fb = s.render();
  EXPECT_EQ(fb.at(32, 24), px(0, 255, 0)) << "the nearer sprite is on top";
  EXPECT_EQ(fb.at(45, 24), px(255, 0, 0));
  EXPECT_EQ(fb.at(20, 24), px(10, 20, 30)) << "20 pixels wide: texture pixels per unit";
  EXPECT_EQ(fb.at(22, 24), px(0, 255, 0));
  EXPECT_EQ(fb.at(32, 28), px(0, 255, 0));
  EXPECT_EQ(fb.at(32, 29), px(10, 20, 30));
  far->sortingOrder = 1;
  EXPECT_EQ(s.render().at(32, 24), px(255, 0, 0)) << "a higher sorting order wins";
  far->sortingOrder = 0;
  near->size = {4, 4};
  EXPECT_EQ(s.render().at(20, 24), px(10, 20, 30));
  EXPECT_EQ(fb.at(33, 25), px(0, 255, 0));
  EXPECT_EQ(fb.at(33, 27), px(255, 0, 0)) << "4x4 now: the far sprite shows above it";
}

TEST(Render, APerspectiveQuadHasPerspectiveCorrectTexture) {
  // A 4x4 quad tilted 70 degrees in front of a perspective camera: red lower half, blue upper half.
  Scene s({64, 48}, {64, 48}, false);
  GameObject* cam = s.camera(false, {0, 0, -4});
  auto tex = std::make_shared<Texture>(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) tex->setPixel(x, y, y < 32 ? px(255, 0, 0) : px(0, 0, 255));
  tex->apply();
  GameObject* o = s.w.createObject("Quad");
  o->transform().setLocalEulerAngles({70, 0, 0});
  auto* r = o->addComponent<SpriteRenderer>();
  r->sprite = tex;
  r->size = {4, 4};
  const Framebuffer& fb = s.render();
  const Camera& c = *cam->getComponent<Camera>();
  const float top = c.worldToScreenPoint(o->transform().transformPoint({0, 2, 0})).y;
  const float bottom = c.worldToScreenPoint(o->transform().transformPoint({0, -2, 0})).y;
  const float middle = c.worldToScreenPoint(o->transform().transformPoint({0, 0, 0})).y;
  ASSERT_GT(top, middle + 3);
  ASSERT_LT(bottom, middle - 6);
  // Where the halves meet is where the middle line projects, not half-way down the screen quad
  // (which is where an affine mapping would put it).
  const float affineMiddle = (top + bottom) * 0.5f;
  ASSERT_GT(middle - affineMiddle, 3);
  auto at = [&](float y) { return fb.at(32, static_cast<int>(std::floor(y))); };
  EXPECT_EQ(at(middle + 1.5f), px(0, 0, 255));
  EXPECT_EQ(at(middle - 1.5f), px(255, 0, 0));
  EXPECT_EQ(at(affineMiddle + 0.5f), px(255, 0, 0));
  EXPECT_EQ(at(top - 1), px(0, 0, 255));
  EXPECT_EQ(at(top + 1), px(10, 20, 30));
  EXPECT_EQ(at(bottom + 1), px(255, 0, 0));
  EXPECT_EQ(at(bottom - 1), px(10, 20, 30));
}

// --- Simple shapes ------------------------------------------------------------------------------

struct Dots : Component, ShapeProvider {
  TINTO_COMPONENT(Dots)
 public:
  std::vector<Shape> list;
  void appendShapes(std::vector<Shape>& out) const override { out.insert(out.end(), list.begin(), list.end()); }
};

TEST(Render, DotsAreRoundWithACrispOrSoftEdge) {
  Scene s;
  s.background(rgba(0, 0, 0));
  GameObject* o = s.place("Dots", {32, 24}, {1, 1});
  auto* dots = o->addComponent<Dots>();
  dots->list = {{{0, 0}, 8, 0, rgba(255, 255, 255)}, {{-20, 0}, 6, 1, rgba(255, 255, 255)}};
  const Framebuffer& fb = s.render();
  for (int y = 0; y < 48; ++y)
    for (int x = 20; x < 64; ++x) {
      const double d = std::hypot(x + 0.5 - 32, y + 0.5 - 24);
      if (d < 7.4) {
        ASSERT_EQ(fb.at(x, y), px(255, 255, 255)) << x << "," << y;
      } else if (d > 8.6) {
        ASSERT_EQ(fb.at(x, y), px(0, 0, 0)) << x << "," << y;
      }
    }
  // The soft dot fades from its middle out.
  EXPECT_GT(fb.at(12, 24).r, fb.at(15, 24).r);
  EXPECT_GT(fb.at(15, 24).r, fb.at(17, 24).r);
  EXPECT_GT(fb.at(17, 24).r, 0);
  EXPECT_EQ(fb.at(19, 24).r, 0);
  // Shapes take their place in hierarchy order: a later sibling covers them.
  s.box("Cover", {32, 0}, {32, 48}, rgba(0, 0, 255));
  EXPECT_EQ(s.render().at(34, 24), px(0, 0, 255));
  EXPECT_EQ(s.fb.at(30, 24), px(255, 255, 255));
}

TEST(Render, WorldDotsGoThroughTheCamera) {
  Scene s({64, 48}, {64, 48}, false);
  s.camera(true, {0, 0, -10})->getComponent<Camera>()->orthographicSize = 12;  // 2 pixels per unit
  GameObject* o = s.w.createObject("Sparks");
  o->transform().setPosition({5, 0, 0});
  o->addComponent<Dots>()->list = {{{0, 0}, 3, 0, rgba(255, 255, 0)}};
  const Framebuffer& fb = s.render();
  EXPECT_EQ(fb.at(42, 24), px(255, 255, 0));
  EXPECT_EQ(fb.at(46, 24), px(255, 255, 0));
  EXPECT_EQ(fb.at(49, 24), px(10, 20, 30));
  EXPECT_EQ(fb.at(35, 24), px(10, 20, 30));
}

// Every pixel of a dot has the cover its distance from the centre gives it, the ones drawn as one
// colour inside too: translucent dots, crisp and soft, big and small, off the pixel grid.
TEST(Render, EveryPixelOfADotHasTheCoverOfItsDistance) {
  struct Case {
    glm::dvec2 centre;
    double radius, softness;
  };
  for (const Case& c : {Case{{20, 20}, 12, 0}, Case{{20.3, 19.6}, 9.7, 0.3}, Case{{18.5, 21.25}, 4.2, 1}, Case{{20, 20}, 1.5, 0}}) {
    const Color32 bg = px(10, 200, 90), colour = px(250, 40, 120, 160);
    std::vector<Color32> pixels(40 * 40, bg);
    render::Target tg;
    tg.pixels = pixels.data();
    tg.width = tg.height = 40;
    tg.clip = {0, 0, 40, 40};
    std::vector<Color32> scratch;
    render::drawDot(tg, {c.centre, c.radius, c.softness, colour}, scratch);
    const double outer = c.radius + 0.5, edge = std::max(c.softness * c.radius, 1.0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const double d = std::hypot(x + 0.5 - c.centre.x, y + 0.5 - c.centre.y);
        const double cover = std::clamp((outer - d) / edge, 0.0, 1.0);
        Color32 src = colour;
        src.a = static_cast<std::uint8_t>(std::floor(colour.a * cover + 0.5));
        const Color32 want = src.a == 0 ? bg : render::blendPixel(bg, src);
        ASSERT_EQ(pixels[static_cast<std::size_t>(y) * 40 + static_cast<std::size_t>(x)], want)
            << x << "," << y << " of the dot of radius " << c.radius;
      }
  }
}

TEST(Render, RawDotPrimitiveHonoursClipAndMask) {
  std::vector<Color32> pixels(16 * 16, px(0, 0, 0));
  std::vector<std::uint8_t> mask(16 * 16, 255);
  for (int i = 0; i < 16 * 8; ++i) mask[static_cast<std::size_t>(i)] = 0;  // lower half masked out
  render::Target tg;
  tg.pixels = pixels.data();
  tg.width = tg.height = 16;
  tg.clip = {0, 0, 12, 16};
  tg.mask = mask.data();
  std::vector<Color32> scratch;
  render::drawDot(tg, {{8, 8}, 6, 0, px(255, 0, 0, 255)}, scratch);
  EXPECT_EQ(pixels[10 * 16 + 8], px(255, 0, 0));
  EXPECT_EQ(pixels[6 * 16 + 8], px(0, 0, 0)) << "masked out";
  EXPECT_EQ(pixels[10 * 16 + 13], px(0, 0, 0)) << "outside the clip";
}

// --- Drawing only what changed ------------------------------------------------------------------

// A framebuffer's stamp says which render drew it: a renderer must not take another renderer's
// frame for its own, however many frames each has drawn.
TEST(Render, RenderersTakingTurnsAtOneFramebufferEachDrawTheirOwnFrame) {
  Scene s;
  Image* box = s.box("Box", {8, 8}, {16, 16}, rgba(255, 0, 0));
  Renderer a, b;
  s.h.frame();
  a.renderScreen(s.w, s.fb);
  box->color = rgba(0, 0, 255);
  s.h.frame();
  b.renderScreen(s.w, s.fb);
  ASSERT_EQ(s.fb.at(9, 9), px(0, 0, 255));
  box->color = rgba(255, 0, 0);
  s.h.frame();
  a.renderScreen(s.w, s.fb);
  EXPECT_EQ(s.fb.at(9, 9), px(255, 0, 0)) << "the frame is the one the other renderer drew";
}

// An opaque picture or colour that hides whole tiles is where those tiles start drawing (nothing
// below it is drawn there, and nothing need be in the framebuffer first). Each case moves a cover
// over two moving boxes, one below it and one above, then slides it off: every frame must be the
// same drawn by changes, on four threads, and whole into framebuffers that held other pixels
// before (a tile taken for hidden that is not would show them), and the cover's own pixels show.
TEST(RenderCovers, WhatAnOpaqueCoverHidesIsSkippedWithTheSamePixels) {
  struct Case {
    const char* what;
    float degrees, scale;
    glm::vec2 offset;      // of the cover, in pixels
    Color32 hole{0, 0, 0, 255};  // a texel of the picture, at (70, 45)
    int tintAlpha = 255;
    float fill = 1;        // its horizontal fill amount (an Image)
    bool picture = true;   // else a plain colour
    glm::vec4 uv{0, 0, 1, 1};
  };
  const Case cases[] = {
      {"an opaque picture at its own size", 0, 1, {0, 0}},
      {"off the pixel grid", 0, 1, {0.37f, 0.61f}},
      {"turned and scaled", 7, 1.3f, {0.2f, 0}},
      {"turned a quarter", 90, 0.9f, {0, 0}},
      {"a plain colour", 5, 1, {0, 0}, {0, 0, 0, 255}, 255, 1, false},
      {"filled in part", 0, 1, {0, 0}, {0, 0, 0, 255}, 255, 0.6f, false},
      {"showing part of its picture", 3, 1.2f, {0, 0}, {0, 0, 0, 255}, 255, 1, true, {0.25f, 0.2f, 0.5f, 0.6f}},
      {"with one clear texel", 0, 1, {0, 0}, {9, 9, 9, 0}},
      {"with one half-clear texel", 4, 1.1f, {0, 0}, {9, 9, 9, 128}},
      {"at almost full alpha", 4, 1.1f, {0, 0}, {0, 0, 0, 255}, 254},
  };
  for (const Case& c : cases) {
    Scene s({192, 128}, {192, 128});
    s.background(rgba(20, 40, 60));
    Image* below = s.box("Below", {4, 4}, {40, 30}, rgba(200, 30, 30));
    auto tex = std::make_shared<Texture>(150, 100);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 150; ++x) tex->row(y)[x] = px(x, y * 2, (x * y) % 256);
    if (c.hole.a != 255 || c.hole.r != 0) tex->row(45)[70] = c.hole;
    tex->markDirty({0, 0, 150, 100});
    tex->apply();
    GameObject* cover = s.place("Cover", {21, 14}, {150, 100});
    Graphic* g = nullptr;
    if (c.picture) {
      auto* raw = cover->addComponent<RawImage>();
      raw->texture = tex;
      raw->uvRect = c.uv;
      g = raw;
    } else {
      auto* img = cover->addComponent<Image>();
      img->color = rgba(90, 160, 220);
      img->type = Image::Type::Filled;
      img->fillAmount = c.fill;
      g = img;
    }
    g->color.a = static_cast<float>(c.tintAlpha) / 255.0f;
    cover->transform().setPivot({0.5f, 0.5f});
    const glm::vec3 centre = cover->transform().localPosition() + glm::vec3(75 + c.offset.x, 50 + c.offset.y, 0);
    cover->transform().setLocalEulerAngles({0, 0, c.degrees});
    cover->transform().setLocalScale({c.scale, c.scale, 1});
    Image* above = s.box("Above", {60, 50}, {12, 12}, rgba(30, 200, 30, 160));
    Renderer changes, threaded, wholeA, wholeB;
    threaded.setThreads(4);
    Framebuffer a, b, ca, cb;
    for (int f = 0; f < 12; ++f) {
      below->transform().setLocalPosition(below->transform().localPosition() + glm::vec3(9, 5, 0));
      above->transform().setLocalPosition(above->transform().localPosition() + glm::vec3(-3, 2, 0));
      const float away = f < 7 ? 0.0f : 25.0f * static_cast<float>(f - 6);
      cover->transform().setLocalPosition(centre + glm::vec3(away, f % 2 ? 0.25f : 0.0f, 0));
      if (f == 4) below->color = rgba(30, 30, 200);
      s.h.frame();
      changes.renderScreen(s.w, a);
      threaded.renderScreen(s.w, b);
      for (auto [r, fb, junk] : {std::tuple{&wholeA, &ca, px(255, 0, 255)}, std::tuple{&wholeB, &cb, px(0, 255, 0, 7)}}) {
        fb->resize(192, 128);
        std::fill(fb->pixels.begin(), fb->pixels.end(), junk);
        fb->stamp = 0;  // other pixels, drawn by no renderer
        r->renderScreen(s.w, *fb);
      }
      ASSERT_EQ(testing::firstDifference(ca, cb), "") << c.what << ", frame " << f << ": whole frames over other pixels";
      ASSERT_EQ(testing::firstDifference(a, ca), "") << c.what << ", frame " << f << ": drawn by changes";
      ASSERT_EQ(testing::firstDifference(b, ca), "") << c.what << ", frame " << f << ": on four threads";
    }
  }
  // The cover shows its own texels where it stands (an upright picture at its own size).
  Scene s({192, 128}, {192, 128});
  s.background(rgba(20, 40, 60));
  s.box("Below", {30, 30}, {50, 50}, rgba(200, 30, 30));
  auto tex = std::make_shared<Texture>(150, 100);
  tex->fill(px(7, 77, 177));
  tex->apply();
  s.place("Cover", {21, 14}, {150, 100})->addComponent<RawImage>()->texture = tex;
  const Framebuffer& fb = s.render();
  EXPECT_EQ(fb.at(50, 50), px(7, 77, 177));
  EXPECT_EQ(fb.at(10, 10), px(20, 40, 60));
}

// --- Cameras and render targets -----------------------------------------------------------------

TEST(Render, RenderCameraDrawsWhatTheCameraSeesIntoATexture) {
  Scene s({64, 48}, {64, 48}, false);
  s.camera(true, {0, 0, -10});
  GameObject* other = s.w.createObject("Other");
  other->transform().setPosition({100, 0, -10});
  auto* cam = other->addComponent<Camera>();
  cam->orthographicSize = 4;  // 8 units tall
  cam->backgroundColor = rgba(1, 2, 3);
  GameObject* o = s.w.createObject("Thing");
  o->transform().setPosition({101, 0, 0});
  auto* r = o->addComponent<SpriteRenderer>();
  r->color = rgba(255, 0, 0);
  r->size = {2, 2};
  s.h.frame();
  Texture target(16, 8);
  const std::uint64_t before = target.version();
  s.h.engine.renderer().renderCamera(s.h.engine.world(), *cam, target);
  EXPECT_EQ(target.version(), before + 1);
  EXPECT_EQ(target.getPixel(0, 0), px(1, 2, 3));
  // One pixel per unit: the 2x2 sprite one unit right of the centre covers x 8-9, y 3-4.
  for (int x = 6; x < 12; ++x)
    for (int y = 2; y < 6; ++y)
      EXPECT_EQ(target.getPixel(x, y), x >= 8 && x < 10 && y >= 3 && y < 5 ? px(255, 0, 0) : px(1, 2, 3)) << x << "," << y;
}

}  // namespace
}  // namespace tinto
