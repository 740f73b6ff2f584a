// The book: a turn of the right-hand page advances the paper once, at its end; the turning page is
// the flat page wound around a cylinder rolling toward the spine; the frames drawn mid-turn are
// their own and redraw by changes as a whole frame; a drag turns the page only when the book
// takes drags.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/render/render.h"
#include "game/shadow/book.h"
#include "support/harness.h"
#include "support/pixels.h"

namespace tinto {

namespace {

using testing::Harness;
using testing::firstDifference;
using testing::px;

struct OpenBook {
  Harness h;
  World& w = h.engine.world();
  Camera* camera = nullptr;
  Book* book = nullptr;
  int flips = 0;

  explicit OpenBook(int papers = 3, bool interactable = true) {
    h.engine.setScreenSize({64, 48});
    camera = testing::addMainCamera(w, {0, 0, -4});
    camera->orthographic = false;
    camera->fieldOfView = 40;
    camera->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
    GameObject* o = w.createObject("Book");
    o->transform().setEulerAngles({-15, 0, 0});
    auto* b = o->addComponent<Book>();
    b->interactable = interactable;
    const Color32 colours[] = {px(220, 40, 40), px(40, 200, 60), px(50, 60, 230), px(230, 220, 40)};
    for (int i = 0; i < papers; ++i) {
      auto t = std::make_shared<Texture>(4, 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t->setPixel(x, y, (x + y) % 2 ? colours[i % 4] : px(250, 250, 240));
      t->apply();
      b->pages.push_back(t);
    }
    b->refresh();
    b->onFlip.add(this, [this] { ++flips; });
    book = b;
  }
  // Where a point on the book's plane is on the screen.
  glm::vec2 screenAt(glm::vec2 local) const {
    const glm::vec3 s = camera->worldToScreenPoint(book->transform().transformPoint({local, 0}));
    return {s.x, s.y};
  }
  // Runs frames until the turn under way ends (at most `seconds`).
  void settle(double seconds = 3) {
    const double until = h.time() + seconds;
    while (book->flipping() && h.time() < until) h.frame();
  }
};

TEST(Book, AFlipAdvancesOnePaperAndRaisesOnceAtItsEndNotPastTheLast) {
  OpenBook b(3);
  b.h.frame();
  for (int expected = 1; expected <= 2; ++expected) {
    ASSERT_TRUE(b.book->flipRight());
    EXPECT_FALSE(b.book->flipRight()) << "a second turn while one is under way";
    const double start = b.h.time();
    while (b.h.time() < start + 0.75) {  // a turn lasts 0.8 s of frame time
      b.h.frame();
      ASSERT_TRUE(b.book->flipping()) << "at " << b.h.time() - start << " s";
      ASSERT_EQ(b.flips, expected - 1) << "raised before the end, at " << b.h.time() - start << " s";
      ASSERT_EQ(b.book->currentPaper, expected - 1);
    }
    b.settle(0.2);
    EXPECT_FALSE(b.book->flipping());
    EXPECT_EQ(b.flips, expected);
    EXPECT_EQ(b.book->currentPaper, expected);
    for (int f = 0; f < 10; ++f) b.h.frame();
    EXPECT_EQ(b.flips, expected) << "raised once only";
    EXPECT_FALSE(b.book->turningPage()->gameObject().activeInHierarchy());
    EXPECT_EQ(b.book->rightPage()->texture, b.book->pages[static_cast<std::size_t>(expected)]);
    // The turned paper lies on the left showing its back: plain paper here, not its front.
    EXPECT_EQ(b.book->leftPage()->texture, nullptr);
    EXPECT_TRUE(b.book->leftPage()->gameObject().activeInHierarchy());
  }
  // At the last paper there is nothing to turn.
  EXPECT_FALSE(b.book->flipRight());
  b.settle(1);
  EXPECT_EQ(b.book->currentPaper, 2);
  EXPECT_EQ(b.flips, 2);

  OpenBook empty(0);
  EXPECT_FALSE(empty.book->flipRight());
}

TEST(Book, TheTurningPageIsThePageWoundRoundACylinderRollingToTheSpine) {
  OpenBook b(2);
  const float width = b.book->pageSize.x;
  b.h.frame();
  ASSERT_TRUE(b.book->flipRight());
  float lastAxis = width + 1, lastEdge = width + 1;
  int wound = 0, mirrored = 0, frames = 0;
  while (b.book->flipping()) {
    b.h.frame();
    if (!b.book->flipping()) break;
    ++frames;
    const float c = b.book->axis(), r = b.book->radius();
    ASSERT_LT(c, lastAxis) << "frame " << frames;
    ASSERT_GE(c, 0);
    const MeshRenderer* page = b.book->turningPage();
    const auto columns = static_cast<std::size_t>(b.book->columns) + 1;
    ASSERT_EQ(page->vertices.size(), columns * (static_cast<std::size_t>(b.book->rows) + 1));
    float edge = -1e9f;
    for (std::size_t i = 0; i < page->vertices.size(); ++i) {
      const glm::vec3 p = page->vertices[i].position;
      const bool flat = std::abs(p.z) < 1e-5f && p.x <= c + 1e-5f;
      const bool onTop = std::abs(p.z + 2 * r) < 1e-5f && p.x <= c + 1e-5f;
      const bool onCylinder = std::abs(glm::length(glm::vec2(p.x - c, p.z + r)) - r) < 1e-4f && p.z < 0;
      ASSERT_TRUE(flat || onTop || onCylinder) << "frame " << frames << ", vertex " << i << " at (" << p.x << ", " << p.z
                                               << "), axis " << c << ", radius " << r;
      wound += onCylinder && !flat && !onTop;
      mirrored += onTop && !onCylinder;
      if (page->vertices[i].uv.x == 1.0f) edge = std::max(edge, p.x);
      // The page keeps its length: unrolled from the spine, each vertex is where it was on the
      // flat page.
      float unrolled = p.x;
      if (onTop)
        unrolled = c + 3.14159265f * r + (c - p.x);
      else if (onCylinder && !flat)
        unrolled = c + r * std::atan2((p.x - c) / r, 1 + p.z / r);
      ASSERT_NEAR(unrolled, page->vertices[i].uv.x * width, 1e-3f) << "frame " << frames << ", vertex " << i << " at (" << p.x << ", " << p.z << "), axis " << c << ", radius " << r;
    }
    ASSERT_LE(edge, lastEdge) << "the page's edge moves toward the spine, frame " << frames;
    lastAxis = c;
    lastEdge = edge;
  }
  EXPECT_GE(frames, 36);
  EXPECT_GT(wound, 0);
  EXPECT_GT(mirrored, 0);
  EXPECT_LT(lastEdge, -0.8f * width) << "the edge ends over the left page";
}

TEST(Book, AFrameMidTurnIsItsOwnAndRedrawsByChangesAsAWholeFrame) {
  OpenBook b(3);
  Renderer changes, whole;
  whole.setRedrawChangesOnly(false);
  Framebuffer before, mid, after, a, c;
  b.h.frame();
  changes.renderScreen(b.h.engine.world(), a);
  whole.renderScreen(b.h.engine.world(), before);
  ASSERT_EQ(firstDifference(a, before), "");
  ASSERT_TRUE(b.book->flipRight());
  bool sawMid = false;
  while (b.book->flipping()) {
    b.h.frame();
    changes.renderScreen(b.h.engine.world(), a);
    whole.renderScreen(b.h.engine.world(), c);
    ASSERT_EQ(firstDifference(a, c), "") << "at " << b.h.time() << " s";
    if (!sawMid && b.book->axis() < 0.5f * b.book->pageSize.x) {
      mid = c;
      sawMid = true;
    }
  }
  whole.renderScreen(b.h.engine.world(), after);
  ASSERT_TRUE(sawMid);
  EXPECT_NE(firstDifference(mid, before), "");
  EXPECT_NE(firstDifference(mid, after), "");
  EXPECT_NE(firstDifference(before, after), "");
}

// Late in a turn the turned-over half lies over most of the flat front: the front's cells it hides
// are not drawn, and every frame is the one the whole front under it would give, seen at a slant
// and with a paper back or a plain one.
TEST(Book, TheFrontsCellsTheTurnedOverHalfHidesAreLeftOutWithTheSamePixels) {
  for (const bool withBack : {false, true}) {
    OpenBook b(3);
    b.book->columns = 12;
    b.book->onCreate();
    if (withBack) {
      auto back = std::make_shared<Texture>(3, 5);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) back->setPixel(x, y, px(90 + 40 * x, 60 + 30 * y, 200));
      back->apply();
      b.book->paperBack = back;
    }
    Renderer renderer;
    renderer.setRedrawChangesOnly(false);
    ASSERT_TRUE(b.book->flipRight());
    MeshRenderer& front = *b.book->turningPage();
    int leftOut = 0;
    while (b.book->flipping()) {
      b.h.frame();
      Framebuffer drawn, whole;
      renderer.renderScreen(b.w, drawn);
      // The front as it would be without leaving any cell out: every cell running along +x.
      const std::vector<std::int32_t> kept = front.triangles;
      front.triangles.clear();
      const int cols = b.book->columns, rows = b.book->rows;
      for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) {
          const std::int32_t a = j * (cols + 1) + i, c = a + cols + 1;
          if (front.vertices[static_cast<std::size_t>(a + 1)].position.x - front.vertices[static_cast<std::size_t>(a)].position.x > 1e-6f)
            front.triangles.insert(front.triangles.end(), {a, a + 1, c + 1, a, c + 1, c});
        }
      leftOut += static_cast<int>(front.triangles.size() - kept.size()) / 6;
      renderer.renderScreen(b.w, whole);
      front.triangles = kept;
      ASSERT_EQ(firstDifference(drawn, whole), "") << "at " << b.h.time() << " s" << (withBack ? ", paper back" : "");
    }
    EXPECT_GT(leftOut, 0) << "some frames leave hidden cells out";
  }
}

TEST(Book, ADragFromTheRightEdgeTurnsThePageOnlyWhenInteractable) {
  struct Case {
    bool interactable;
    glm::vec2 from, to;  // in page widths / heights
    int paper, flips;
  };
  const Case cases[] = {
      {true, {0.95f, 0}, {0.1f, 0}, 1, 1},    // across the page: turns
      {false, {0.95f, 0}, {0.1f, 0}, 0, 0},   // the book ignores drags
      {true, {0.95f, 0}, {0.8f, 0}, 0, 0},    // not past the middle: falls back
      {true, {0.4f, 0}, {-0.5f, 0}, 0, 0},    // not from the edge
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "interactable " << k.interactable << " from " << k.from.x << " to " << k.to.x);
    OpenBook b(3, k.interactable);
    const glm::vec2 size = b.book->pageSize;
    b.h.frame();
    b.h.engine.pointerDown(b.screenAt(k.from * size));
    b.h.frame();
    for (int i = 1; i <= 8; ++i) {
      const float s = static_cast<float>(i) / 8;
      b.h.engine.pointerMove(b.screenAt((k.from + (k.to - k.from) * s) * size));
      b.h.frame();
      EXPECT_EQ(b.book->flipping(), k.paper == 1 || (k.interactable && k.from.x > 0.8f));
    }
    if (b.book->flipping()) {
      EXPECT_NEAR(b.book->axis(), k.to.x * size.x, 0.02f);
    }
    b.h.engine.pointerUp(b.screenAt(k.to * size));
    b.h.frame();
    b.settle();
    EXPECT_FALSE(b.book->flipping());
    EXPECT_EQ(b.book->currentPaper, k.paper);
    EXPECT_EQ(b.flips, k.flips);
  }
}

// A card of plain colour lying on the right page, in front of it, as a level's content would.
GameObject* addContent(OpenBook& b, Color colour) {
  GameObject* card = b.w.createObject("Content", &b.book->gameObject());
  card->transform().setLocalPosition({0, 0, -0.1f});
  auto* mesh = card->addComponent<MeshRenderer>();
  mesh->setGrid({0.2f, -0.2f}, {0.6f, 0.2f}, 1, 1);
  mesh->color = colour;
  mesh->sortingOrder = 5;
  b.book->contents = {ObjectRef(), card};
  return card;
}

TEST(Book, TheTurningFrontShowsTheRightPageAsItWasContentIncludedWhileTheContentIsHidden) {
  OpenBook b(3);
  b.h.frame();
  b.book->setCurrentPaper(1);
  GameObject* card = addContent(b, Color{1, 0, 1, 1});
  b.h.frame();
  ASSERT_TRUE(b.book->flipRight());
  const TexturePtr front = b.book->turningPicture();
  ASSERT_NE(front, nullptr);
  EXPECT_NE(front, b.book->pages[1]) << "a snapshot, not the bare paper";
  EXPECT_EQ(b.book->turningPage()->texture, front);
  // The card spans 0.2..0.6 of the page's width and the middle of its height.
  const auto at = [&](float u, float v) {
    return front->getPixel(static_cast<int>(u * static_cast<float>(front->width())),
                           static_cast<int>(v * static_cast<float>(front->height())));
  };
  EXPECT_EQ(at(0.4f, 0.5f), px(255, 0, 255));
  EXPECT_NE(at(0.8f, 0.5f), px(255, 0, 255));
  EXPECT_NE(at(0.8f, 0.5f), px(0, 0, 0)) << "the paper shows around the content";
  b.h.frame();
  EXPECT_FALSE(card->activeSelf()) << "hidden while its paper turns";
  b.settle();
  EXPECT_TRUE(card->activeSelf()) << "shown again once the page has landed";
  EXPECT_EQ(b.flips, 1);

  // Without snapshots the front is the paper itself, and a turn that falls back shows the content again.
  OpenBook plain(3);
  plain.book->snapshot = false;
  plain.h.frame();
  GameObject* other = addContent(plain, Color{0, 1, 1, 1});
  plain.book->contents = {other};
  ASSERT_TRUE(plain.book->flipRight());
  EXPECT_EQ(plain.book->turningPicture(), plain.book->pages[0]);
  EXPECT_FALSE(other->activeSelf());
  plain.book->setCurrentPaper(0);
  EXPECT_TRUE(other->activeSelf());
}

TEST(Book, MidTurnTheCurlShowsThePapersBackShadedAndCastsAShadowOnThePageBeneath) {
  OpenBook b(2);
  b.h.frame();
  ASSERT_TRUE(b.book->flipRight());
  while (b.book->axis() > 0.55f * b.book->pageSize.x) b.h.frame();
  const MeshRenderer* front = b.book->turningPage();
  const MeshRenderer* back = b.book->turningBack();
  const std::size_t cells = static_cast<std::size_t>(b.book->columns * b.book->rows) * 6;
  // Every cell on one face, but for the front's that the turned-over half hides (left out).
  EXPECT_LE(front->triangles.size() + back->triangles.size(), cells) << "no cell on both faces";
  EXPECT_GE(front->triangles.size() + back->triangles.size(), cells / 2);
  EXPECT_FALSE(front->triangles.empty());
  EXPECT_FALSE(back->triangles.empty());
  EXPECT_EQ(back->texture, nullptr) << "the back is plain paper, not the front turned over";
  EXPECT_GT(back->sortingOrder, front->sortingOrder);
  // Each face's cells are the ones turned toward the viewer.
  for (const MeshRenderer* face : {front, back})
    for (std::size_t t = 0; t < face->triangles.size(); t += 6) {
      const float along = face->vertices[static_cast<std::size_t>(face->triangles[t + 1])].position.x -
                          face->vertices[static_cast<std::size_t>(face->triangles[t])].position.x;
      EXPECT_EQ(along > 0, face == front) << "cell " << t / 6;
    }
  // The back darkens toward the cylinder's side and is brightest where it lies flat on top.
  float darkest = 1, flatTop = 0;
  const float r = b.book->radius();
  for (const MeshVertex& v : back->vertices) {
    darkest = std::min(darkest, v.color.r);
    if (std::abs(v.position.z + 2 * r) < 1e-5f) flatTop = std::max(flatTop, v.color.r);
  }
  EXPECT_LT(darkest, 0.7f);
  EXPECT_FLOAT_EQ(flatTop, 1.0f);
  // The shadow starts at the curl's side, dark, and fades out toward the outer edge.
  const MeshRenderer* shadow = b.book->curlShadow();
  ASSERT_TRUE(shadow->gameObject().activeInHierarchy());
  ASSERT_GE(shadow->vertices.size(), 4u);
  EXPECT_NEAR(shadow->vertices[0].position.x, b.book->axis() + r, 1e-4f);
  EXPECT_GT(shadow->vertices[0].color.a, 0.2f);
  EXPECT_EQ(shadow->vertices[1].color.a, 0.0f);
  b.settle();
  EXPECT_FALSE(shadow->gameObject().activeInHierarchy());
  EXPECT_FALSE(back->gameObject().activeInHierarchy());
}

TEST(Book, SettingThePaperShowsItAtOnceAndEndsATurnWithoutAFlip) {
  struct Case {
    int set, shown;
    bool midTurn;
  };
  const Case cases[] = {{2, 2, false}, {0, 0, true}, {7, 2, false}, {-1, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "set " << k.set << (k.midTurn ? " mid-turn" : ""));
    OpenBook b(3);
    b.h.frame();
    if (k.midTurn) {
      ASSERT_TRUE(b.book->flipRight());
      b.h.frame();
    }
    b.book->setCurrentPaper(k.set);
    EXPECT_FALSE(b.book->flipping());
    EXPECT_EQ(b.book->currentPaper, k.shown);
    EXPECT_EQ(b.book->rightPage()->texture, b.book->pages[static_cast<std::size_t>(k.shown)]);
    EXPECT_TRUE(b.book->leftPage()->gameObject().activeSelf()) << "the back of the paper before, or the flyleaf";
    EXPECT_FALSE(b.book->turningPage()->gameObject().activeSelf());
    b.settle(1);
    EXPECT_EQ(b.flips, 0);
  }
}

TEST(Book, TheFlipperOnTheBooksObjectTurnsTheRightPage) {
  OpenBook b(2);
  auto* flipper = b.book->gameObject().addComponent<AutoFlip>();
  b.h.frame();
  EXPECT_TRUE(flipper->FlipRightPage());
  EXPECT_TRUE(b.book->flipping());
  b.settle();
  EXPECT_EQ(b.flips, 1);
  EXPECT_FALSE(flipper->FlipRightPage()) << "nothing past the last paper";
}

}  // namespace

}  // namespace tinto
