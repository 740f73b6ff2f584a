// The window's input and timing decisions, which every front-end shares and which need no display.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/runner/front_end.h"

namespace tinto {
namespace {

TEST(Window, FirstSizeIsSixteenByNineWithinEightyPercentOfTheDisplay) {
  struct Case {
    glm::ivec2 display, expected;
  };
  for (const Case& c : {Case{{1280, 800}, {1024, 576}}, Case{{1920, 1080}, {1536, 864}},
                        Case{{1080, 1920}, {864, 486}}, Case{{0, 0}, {1280, 720}}}) {
    const glm::ivec2 s = firstWindowSize(c.display);
    EXPECT_EQ(s, c.expected) << c.display.x << "x" << c.display.y;
    EXPECT_EQ(s.x * 9, s.y * 16);
  }
}

TEST(Window, MousePositionsBecomeBottomUpDrawablePixels) {
  // Top-left window pixel: the top row of the screen.
  EXPECT_EQ(mouseToScreen({0, 0}, {1280, 720}, {1280, 720}), glm::vec2(0.5f, 719.5f));
  EXPECT_EQ(mouseToScreen({1279, 719}, {1280, 720}, {1280, 720}), glm::vec2(1279.5f, 0.5f));
  // HiDPI: two pixels a window unit.
  EXPECT_EQ(mouseToScreen({100, 0}, {1280, 720}, {2560, 1440}), glm::vec2(201, 1439));
  EXPECT_EQ(fingerToScreen({0.25f, 0.25f}, {2560, 1440}), glm::vec2(640, 1080));
}

// A window past the drawing limits is drawn at a size within them, of its shape, and scaled up.
TEST(Window, AWindowPastTheLimitsIsDrawnSmallerInItsShape) {
  struct Case {
    glm::ivec2 window;
    int maxSide;
    glm::ivec2 drawn;
  };
  const Case cases[] = {
      {{1920, 1080}, kMaxDrawSide, {1920, 1080}},   // as it is
      {{3840, 2160}, kMaxDrawSide, {3840, 2160}},   // a 4K display whole
      {{5120, 2880}, kMaxDrawSide, {5120, 2880}},   // 14.7 million pixels: within the budget
      {{16385, 100}, kMaxDrawSide, {8192, 49}},     // past a side
      {{8193, 8193}, kMaxDrawSide, {4096, 4096}},   // past the budget in all
      {{16384, 16384}, kMaxDrawSide, {4096, 4096}},
      {{7680, 4320}, kMaxDrawSide, {5461, 3072}},   // an 8K display
      {{1000000, 1}, kMaxDrawSide, {8192, 1}},      // never less than a pixel
      {{2000, 1000}, 1024, {1024, 512}},            // a renderer that takes less
      {{0, 0}, kMaxDrawSide, {0, 0}},               // a minimised window: left to the caller
  };
  for (const Case& c : cases) {
    const glm::ivec2 got = drawSize(c.window, c.maxSide);
    EXPECT_EQ(got, c.drawn) << c.window.x << "x" << c.window.y;
    EXPECT_LE(static_cast<long long>(got.x) * got.y, kMaxDrawPixels);
  }
}

TEST(Window, FrameTimeIsRealTimeClampedAfterAStall) {
  const std::uint64_t hz = 1'000'000'000;
  EXPECT_EQ(frameAdvance(hz / 60, hz), kTicksPerSecond / 60);
  EXPECT_EQ(frameAdvance(0, hz), 0);
  EXPECT_EQ(frameAdvance(hz / 10, hz), kTicksPerSecond / 10);
  EXPECT_EQ(frameAdvance(hz * 5, hz), kTicksPerSecond / 10);
  EXPECT_EQ(frameAdvance(~std::uint64_t{0}, hz), kTicksPerSecond / 10);
}

TEST(Window, TheFirstDeviceDownOwnsThePointerUntilItLifts) {
  PointerOwner owner;
  const auto a = PointerOwner::fingerOf(7, 1), b = PointerOwner::fingerOf(7, 2), mouse = PointerOwner::mouse();
  EXPECT_TRUE(owner.move(mouse)) << "a mouse hovers over a free pointer";
  EXPECT_FALSE(owner.move(a)) << "a finger that never went down";
  ASSERT_TRUE(owner.down(a));
  // A second finger (a palm, another child) and the mouse are ignored mid-stroke.
  EXPECT_FALSE(owner.down(b));
  EXPECT_FALSE(owner.move(b));
  EXPECT_FALSE(owner.down(mouse));
  EXPECT_FALSE(owner.move(mouse));
  EXPECT_FALSE(owner.up(b));
  EXPECT_FALSE(owner.up(mouse));
  EXPECT_TRUE(owner.held());
  EXPECT_TRUE(owner.move(a));
  EXPECT_TRUE(owner.up(a));
  EXPECT_FALSE(owner.held());
  // The ignored finger lifting later delivers nothing; the next press takes over.
  EXPECT_FALSE(owner.up(b));
  EXPECT_FALSE(owner.up(PointerOwner::fingerOf(8, 1)));
  ASSERT_TRUE(owner.down(PointerOwner::fingerOf(8, 1)));
  EXPECT_FALSE(owner.move(PointerOwner::fingerOf(7, 1))) << "same finger id, other touch device";
  EXPECT_TRUE(owner.release());
  EXPECT_FALSE(owner.release());
  EXPECT_FALSE(owner.up(PointerOwner::fingerOf(8, 1))) << "a release already ended the press";
}

}  // namespace
}  // namespace tinto
