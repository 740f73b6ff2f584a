// Triangle meshes and blend modes: a mesh of two triangles draws exactly its quad (no seam, no
// pixel blended twice), textures follow the plane in perspective, multiply and add give the
// expected bytes, and a bending page with a beam of light over it redraws by its changes, on any
// number of threads, as a whole frame does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"
#include "engine/graphics/sprite.h"
#include "engine/render/internal/render_pixels.h"
#include "engine/render/internal/render_raster.h"
#include "engine/render/render.h"
#include "engine/runtime/scene.h"
#include "support/harness.h"
#include "support/pixels.h"

namespace tinto {

namespace {

using testing::Harness;
using testing::firstDifference;
using testing::px;

// A picture of distinct texels, every third one half clear.
Pixels checker(int w, int h) {
  Pixels p(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<std::size_t>(y * w + x)] = px(40 * x % 256, 30 * y % 256, (x + y) % 2 ? 220 : 20, (x + 2 * y) % 3 ? 255 : 128);
  return p;
}

// A small target with a background, for drawing primitives straight into.
struct Canvas32 {
  static constexpr int kSize = 32;
  Pixels pixels = Pixels(kSize * kSize, px(10, 20, 30));
  std::vector<Color32> scratch;
  render::Target target(BlendMode blend = BlendMode::Normal) {
    render::Target t;
    t.pixels = pixels.data();
    t.width = t.height = kSize;
    t.clip = {0, 0, kSize, kSize};
    t.blend = blend;
    return t;
  }
  Color32 at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kSize + x)]; }
};

// The parallelogram at o with edges u and v as two triangles sharing its diagonal, showing the
// same part of the picture as `quad`.
void drawAsTriangles(Canvas32& c, const render::Quad& quad, glm::dvec2 o, glm::dvec2 u, glm::dvec2 v, BlendMode blend) {
  const glm::dvec4& r = quad.uv;
  const std::array<glm::dvec2, 4> at{o, o + u, o + u + v, o + v};
  const std::array<glm::dvec2, 4> uv{glm::dvec2(r.x, r.y), glm::dvec2(r.x + r.z, r.y), glm::dvec2(r.x + r.z, r.y + r.w),
                                     glm::dvec2(r.x, r.y + r.w)};
  for (const auto& k : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
    render::Triangle tri;
    std::array<glm::dvec2, 3> uvs;
    for (std::size_t i = 0; i < 3; ++i) {
      tri.corners[i] = at[static_cast<std::size_t>(k[i])];
      uvs[i] = uv[static_cast<std::size_t>(k[i])];
    }
    render::Quad q = quad;
    ASSERT_TRUE(render::triangleMapping(tri, uvs, q.map));
    render::drawTriangle(c.target(blend), q, tri, c.scratch);
  }
}

TEST(RenderMesh, TwoTrianglesDrawTheirQuadPixelForPixel) {
  // Half-clear colours and pictures show any pixel of the shared diagonal blended twice or left
  // out; the first diagonal runs exactly through pixel centres, where only the tie rule decides.
  render::SourceImage picture(8, 8);
  const Pixels texels = checker(8, 8);
  picture.update(texels.data(), {0, 0, 8, 8});
  picture.serial = 1;
  struct Case {
    const char* name;
    glm::dvec2 o, u, v;
    bool textured;
    Color32 tint;
    BlendMode blend;
  };
  const Case cases[] = {
      {"half-clear colour, upright", {4, 4}, {16, 0}, {0, 16}, false, px(200, 50, 50, 128), BlendMode::Normal},
      {"half-clear colour, turned", {9.3, 2.1}, {16.2, 6.4}, {-6.9, 17.3}, false, px(50, 200, 50, 100), BlendMode::Normal},
      {"picture at its own size", {4, 4}, {8, 0}, {0, 8}, true, render::kWhite, BlendMode::Normal},
      {"picture scaled by two, tinted", {4, 4}, {16, 0}, {0, 16}, true, px(255, 128, 255, 200), BlendMode::Normal},
      {"picture scaled and turned", {9.3, 2.1}, {16.2, 6.4}, {-6.9, 17.3}, true, render::kWhite, BlendMode::Normal},
      {"picture at its own size, added", {4, 4}, {8, 0}, {0, 8}, true, render::kWhite, BlendMode::Additive},
      {"half-clear colour, multiplied", {9.3, 2.1}, {16.2, 6.4}, {-6.9, 17.3}, false, px(128, 64, 255, 128), BlendMode::Multiply},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    render::Quad quad;
    ASSERT_TRUE(render::affineMapping(k.o, k.u, k.v, quad.map));
    quad.image = k.textured ? &picture : nullptr;
    quad.tint = k.tint;
    Canvas32 asQuad, asTriangles;
    render::Quad drawn = quad;
    render::drawQuad(asQuad.target(k.blend), drawn, asQuad.scratch);
    drawAsTriangles(asTriangles, quad, k.o, k.u, k.v, k.blend);
    int covered = 0, differ = 0;
    for (int y = 0; y < Canvas32::kSize; ++y)
      for (int x = 0; x < Canvas32::kSize; ++x) {
        covered += !(asQuad.at(x, y) == px(10, 20, 30));
        if (!(asQuad.at(x, y) == asTriangles.at(x, y)) && differ++ < 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): quad " << ::testing::PrintToString(asQuad.at(x, y))
                        << ", triangles " << ::testing::PrintToString(asTriangles.at(x, y));
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(covered, 50);
  }
}

TEST(RenderMesh, PerspectiveTextureFollowsThePlaneNotTheScreen) {
  // A square leaning away from a 90-degree camera (its near edge at depth 1, its far edge at 3)
  // is a trapezoid on the screen; its picture has four bands across v. Along the middle column,
  // the band at each row is the one where that row's ray meets the plane, not the one a straight
  // screen-space blend of the corners would give.
  Harness h;
  h.engine.setScreenSize({32, 32});
  World& w = h.engine.world();
  GameObject* cam = w.createObject("Main Camera");
  cam->setTag("MainCamera");
  auto* camera = cam->addComponent<Camera>();
  camera->orthographic = false;
  camera->fieldOfView = 90;
  camera->backgroundColor = {0, 0, 0, 1};
  const Color32 bands[4] = {px(255, 0, 0), px(0, 255, 0), px(0, 0, 255), px(255, 255, 0)};
  auto picture = std::make_shared<Texture>(4, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 4; ++x) picture->setPixel(x, y, bands[y / 16]);
  picture->apply();
  auto* mesh = w.createObject("Card")->addComponent<MeshRenderer>();
  mesh->texture = picture;
  mesh->vertices = {{{-1, -1, 1}, {0, 0}}, {{1, -1, 1}, {1, 0}}, {{1, 1, 3}, {1, 1}}, {{-1, 1, 3}, {0, 1}}};
  mesh->triangles = {0, 1, 2, 0, 2, 3};
  Framebuffer fb;
  h.frame();
  h.engine.renderer().renderScreen(h.engine.world(), fb);

  // Screen y = 16 + 16 Y / Z on the plane Z = Y + 2, which the far edge reaches at y = 16 + 16 / 3.
  int checked = 0, unlikeAffine = 0;
  for (int y = 0; y < 21; ++y) {
    const double r = (y + 0.5 - 16) / 16, Y = 2 * r / (1 - r), v = (Y + 1) / 2;
    const double band = 4 * v, affine = 4 * (y + 0.5) / (16 + 16.0 / 3);
    if (std::abs(band - std::floor(band) - 0.5) > 0.35) continue;  // too near a band's edge
    ++checked;
    unlikeAffine += std::floor(band) != std::floor(affine);
    EXPECT_EQ(fb.at(16, y), bands[static_cast<int>(band)]) << "row " << y << ", v = " << v;
  }
  EXPECT_GE(checked, 8);
  EXPECT_GE(unlikeAffine, 4) << "the rows checked should tell perspective from affine";
  EXPECT_EQ(fb.at(16, 23), px(0, 0, 0)) << "above the far edge";
}

// A triangle's corner colours weigh into every pixel it covers as the one-pixel formula says:
// corner i counts bary_i(p) (times its weight, in perspective) out of their sum, each channel
// rounded, the pixel then premultiplied. Corners of one colour in some channels, greys and
// perspective weights take the loops' shortcuts; the capture shows the shaded pixels themselves.
TEST(RenderMesh, CornerColoursWeighIntoEveryPixelAsTheFormulaSays) {
  struct Case {
    const char* what;
    std::array<glm::dvec2, 3> corners;
    std::array<double, 3> weights;
    std::array<Color32, 3> colours;
  };
  const std::array<glm::dvec2, 3> wide{glm::dvec2(-3.2, 1.7), glm::dvec2(95.6, 12.1), glm::dvec2(30.3, 44.9)};
  const std::vector<Case> cases = {
      {"every channel apart", wide, {1, 1, 1}, {px(250, 3, 90, 255), px(10, 200, 140, 30), px(128, 64, 0, 180)}},
      {"greys, opaque", wide, {1, 1, 1}, {px(255, 255, 255), px(128, 128, 128), px(17, 17, 17)}},
      {"one colour, fading", wide, {1, 1, 1}, {px(255, 214, 115, 97), px(255, 214, 115, 0), px(255, 214, 115, 97)}},
      {"perspective, greys", wide, {0.5, 1.7, 0.9}, {px(240, 240, 240), px(90, 90, 90), px(200, 200, 200)}},
      {"perspective, clockwise", {glm::dvec2(80.5, 40.5), glm::dvec2(2.25, 3.75), glm::dvec2(60, -2)}, {2, 0.25, 1},
       {px(0, 0, 0, 0), px(255, 0, 255, 255), px(30, 220, 10, 140)}},
  };
  constexpr int kW = 96, kH = 48;
  const Color32 unset{1, 2, 3, 0};
  for (const Case& k : cases) {
    render::Triangle tri;
    tri.corners = k.corners;
    tri.weights = k.weights;
    tri.colours = k.colours;
    render::Quad q;
    ASSERT_TRUE(render::triangleMapping(tri, {glm::dvec2(0, 0), glm::dvec2(1, 0), glm::dvec2(0, 1)}, q.map));
    Pixels frame(kW * kH), captured(kW * kH, unset);
    render::Target t;
    t.pixels = frame.data();
    t.width = kW;
    t.height = kH;
    t.clip = {0, 0, kW, kH};
    t.capture = captured.data();
    t.captureBox = t.clip;
    std::vector<Color32> scratch;
    render::drawTriangle(t, q, tri, scratch);
    const std::array<glm::dvec2, 3>& c = k.corners;
    const auto side = [](glm::dvec2 a, glm::dvec2 b) {
      const glm::dvec2 d = b - a;
      return glm::dvec3(-d.y, d.x, d.y * a.x - d.x * a.y);
    };
    const std::array<glm::dvec3, 3> bary{side(c[1], c[2]) * k.weights[0], side(c[2], c[0]) * k.weights[1],
                                         side(c[0], c[1]) * k.weights[2]};
    int covered = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Color32 got = captured[static_cast<std::size_t>(y * kW + x)];
        if (got == unset) continue;
        ++covered;
        const glm::dvec3 p(x + 0.5, y + 0.5, 1);
        const double b0 = glm::dot(bary[0], p), b1 = glm::dot(bary[1], p), b2 = glm::dot(bary[2], p);
        std::array<std::uint32_t, 4> ch{};
        for (int i = 0; i < 4; ++i) {
          const double v = (b0 * (&k.colours[0].r)[i] + b1 * (&k.colours[1].r)[i] + b2 * (&k.colours[2].r)[i]) / (b0 + b1 + b2);
          ch[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
        }
        const Color32 want{render::mul255(ch[0], ch[3]), render::mul255(ch[1], ch[3]), render::mul255(ch[2], ch[3]),
                           static_cast<std::uint8_t>(ch[3])};
        ASSERT_EQ(got, want) << k.what << " at " << x << "," << y;
      }
    EXPECT_GT(covered, 500) << k.what;
  }
}

TEST(RenderBlend, MultiplyAndAddGiveTheirValuesOnKnownColours) {
  const Color32 d = px(200, 100, 50);
  struct Case {
    BlendMode mode;
    Color32 src, tint;
    bool premultiplied;
    std::uint8_t mask;
    Color32 want;
  };
  const Case cases[] = {
      {BlendMode::Multiply, px(255, 255, 255), render::kWhite, false, 255, px(200, 100, 50)},  // white: as it was
      {BlendMode::Multiply, px(0, 0, 0), render::kWhite, false, 255, px(0, 0, 0)},
      {BlendMode::Multiply, px(128, 255, 0), render::kWhite, false, 255, px(100, 100, 0)},
      {BlendMode::Multiply, px(0, 0, 0, 128), render::kWhite, false, 255, px(100, 50, 25)},  // half as dark
      {BlendMode::Multiply, px(64, 64, 64, 128), render::kWhite, true, 255, px(150, 75, 37)},
      {BlendMode::Multiply, px(255, 255, 255), px(0, 0, 0, 128), false, 255, px(100, 50, 25)},  // by the tint
      {BlendMode::Multiply, px(0, 0, 0), render::kWhite, false, 128, px(100, 50, 25)},          // by the mask
      {BlendMode::Additive, px(100, 50, 0), render::kWhite, false, 255, px(255, 150, 50)},      // clamped
      {BlendMode::Additive, px(100, 50, 0, 128), render::kWhite, false, 255, px(250, 125, 50)},
      {BlendMode::Additive, px(50, 25, 0, 128), render::kWhite, true, 255, px(250, 125, 50)},
      {BlendMode::Additive, px(255, 255, 255), px(255, 0, 0, 128), false, 255, px(255, 100, 50)},
      {BlendMode::Additive, px(255, 255, 255), render::kWhite, false, 0, px(200, 100, 50)},  // masked out
  };
  for (const Case& k : cases) {
    Color32 out = d;
    render::blendModeRow(k.mode, &out, &k.src, 1, k.tint, &k.mask, k.premultiplied);
    EXPECT_EQ(out, k.want) << "mode " << int(k.mode) << " source " << ::testing::PrintToString(k.src)
                           << (k.premultiplied ? " premultiplied" : "");
  }
  Color32 clear = px(200, 100, 50, 0);  // alpha composes as source-over
  const Color32 black = px(0, 0, 0, 128);
  render::blendModeRow(BlendMode::Multiply, &clear, &black, 1, render::kWhite, nullptr, false);
  EXPECT_EQ(clear.a, 128);

  // Every way a quad reaches the pixels blends by the mode: a plain colour, a picture at its own
  // size (whose opaque runs are otherwise copied), a scaled one (filtered), and a triangle.
  auto grey = std::make_shared<render::SourceImage>(4, 4);
  const Pixels greyPixels(16, px(128, 128, 128));
  grey->update(greyPixels.data(), {0, 0, 4, 4});
  for (const auto& [mode, want] : {std::pair{BlendMode::Multiply, px(100, 50, 25)}, std::pair{BlendMode::Additive, px(255, 228, 178)}})
    for (int kind = 0; kind < 4; ++kind) {
      Canvas32 c;
      std::fill(c.pixels.begin(), c.pixels.end(), d);
      render::Quad q;
      const double side = kind == 2 ? 16 : 4;
      render::affineMapping({8, 8}, {side, 0}, {0, side}, q.map);
      q.image = kind == 1 || kind == 2 ? grey.get() : nullptr;
      if (!q.image) q.tint = px(128, 128, 128);
      if (kind == 3) {
        render::Triangle tri;
        tri.corners = {glm::dvec2(8, 8), glm::dvec2(20, 8), glm::dvec2(8, 20)};
        render::drawTriangle(c.target(mode), q, tri, c.scratch);
      } else {
        render::drawQuad(c.target(mode), q, c.scratch);
      }
      EXPECT_EQ(c.at(9, 9), want) << "mode " << int(mode) << ", kind " << kind;
      EXPECT_EQ(c.at(30, 30), d);
    }
}

// A page bending over a cylinder that rolls across it, seen in perspective, with a beam of light
// over it that fades along its length, and a shadow that moves.
struct Book {
  static constexpr int kColumns = 12, kRows = 4;
  Harness h;
  World& w = h.engine.world();
  MeshRenderer* page = nullptr;
  GameObject* shadow = nullptr;
  std::vector<glm::vec3> flat;

  Book() {
    h.engine.setScreenSize({96, 64});
    auto* camera = testing::addMainCamera(w, {0, 0, -10});
    camera->orthographic = false;
    camera->fieldOfView = 30;
    camera->backgroundColor = {0.2f, 0.3f, 0.4f, 1};

    auto paper = std::make_shared<Texture>(16, 16);
    const Pixels texels = checker(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) paper->setPixel(x, y, texels[static_cast<std::size_t>(y * 16 + x)]);
    paper->apply();
    GameObject* sheet = w.createObject("Page");
    sheet->transform().setPosition({-0.5f, 0, 0});
    sheet->transform().setEulerAngles({-20, 0, 0});
    page = sheet->addComponent<MeshRenderer>();
    page->texture = paper;
    page->setGrid({-3, -2}, {3, 2}, kColumns, kRows);
    for (const MeshVertex& v : page->vertices) flat.push_back(v.position);

    auto* beam = w.createObject("Beam")->addComponent<MeshRenderer>();
    beam->blend = BlendMode::Additive;
    beam->sortingOrder = 1;
    beam->color = {1, 0.9f, 0.6f, 1};
    beam->vertices.push_back({{-4.5f, 2.5f, 0}, {0, 0}, {1, 1, 1, 0.8f}});
    for (int i = 0; i <= 6; ++i) {
      const float a = -1.2f + 0.1f * static_cast<float>(i);
      beam->vertices.push_back({{-4.5f + 4 * std::cos(a), 2.5f + 4 * std::sin(a), 0}, {0, 0}, {1, 1, 1, 0}});
      if (i > 0) beam->triangles.insert(beam->triangles.end(), {0, i, i + 1});
    }

    shadow = w.createObject("Shadow");
    auto* s = shadow->addComponent<SpriteRenderer>();
    s->sprite = std::make_shared<Texture>(1, 1);
    s->size = {1.5f, 1};
    s->color = {0.2f, 0.2f, 0.4f, 0.7f};
    s->blend = BlendMode::Multiply;
    s->sortingOrder = 1;
  }
  // The page with the cylinder's axis at x = c: what lies beyond it is wrapped around it.
  void bend(float c) {
    constexpr float radius = 0.8f;
    for (std::size_t i = 0; i < flat.size(); ++i) {
      const glm::vec3 p = flat[i];
      const float turn = std::min((p.x - c) / radius, 3.14159265f);
      page->vertices[i].position = p.x <= c ? p : glm::vec3(c + radius * std::sin(turn), p.y, -radius * (1 - std::cos(turn)));
    }
  }
};

TEST(RenderMesh, ABendingPageRedrawsByItsChangesOnAnyThreadsAsAWholeFrame) {
  Book book;
  Renderer changes, threaded, whole;
  threaded.setThreads(4);
  whole.setRedrawChangesOnly(false);
  Framebuffer a, b, c;
  std::size_t fewest = std::size_t(96) * 64;
  for (int f = 0; f < 14; ++f) {
    if (f > 1) book.bend(3.2f - 0.5f * static_cast<float>(f));
    if (f > 8) book.shadow->transform().setPosition({0.3f * static_cast<float>(f - 8), -1, 0});
    book.h.frame();
    changes.renderScreen(book.h.engine.world(), a);
    threaded.renderScreen(book.h.engine.world(), b);
    whole.renderScreen(book.h.engine.world(), c);
    ASSERT_EQ(firstDifference(a, c), "") << "frame " << f << ": redrawn by changes";
    ASSERT_EQ(firstDifference(b, c), "") << "frame " << f << ": on four threads";
    if (f > 0) fewest = std::min(fewest, changes.lastStats().redrawnPixels);
  }
  EXPECT_LT(fewest, std::size_t(96) * 64 / 2) << "the frames should have redrawn only their changes";
}

TEST(RenderMesh, AMeshLoadsFromDataAndCopiesWithItsObject) {
  Harness h;
  h.engine.registry().add<MeshRenderer>();
  const auto nodes = nlohmann::json::parse(R"([{"name": "Beam", "components": [{"type": "MeshRenderer",
      "color": [1, 0.5, 0, 1], "blend": 2, "sortingOrder": 3,
      "vertices": [[0, 0, 0, 0, 0], [2, 0, 0, 1, 0, 1, 1, 1, 0.5], [0, 2, 1, 0, 1]],
      "triangles": [0, 1, 2]}]}])");
  auto built = buildObjects(h.engine, nodes, "test nodes");
  ASSERT_TRUE(built) << built.error();
  ASSERT_EQ(built->size(), 1u);
  h.engine.world().enterScene((*built)[0]);
  const auto* mesh = (*built)[0]->getComponent<MeshRenderer>();
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->blend, BlendMode::Additive);
  EXPECT_EQ(mesh->sortingOrder, 3);
  ASSERT_EQ(mesh->vertices.size(), 3u);
  EXPECT_EQ(mesh->vertices[1], (MeshVertex{{2, 0, 0}, {1, 0}, {1, 1, 1, 0.5f}}));
  EXPECT_EQ(mesh->vertices[2].position, glm::vec3(0, 2, 1));
  EXPECT_EQ(mesh->triangles, (std::vector<std::int32_t>{0, 1, 2}));
  GameObject* copy = h.engine.world().instantiate(*(*built)[0]);
  const auto* copied = copy->getComponent<MeshRenderer>();
  EXPECT_EQ(copied->vertices, mesh->vertices);
  EXPECT_EQ(copied->triangles, mesh->triangles);
  EXPECT_EQ(copied->blend, mesh->blend);
}

}  // namespace
}  // namespace tinto
