// Particle systems, the animation player and the skeletal animation runtime.
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/anim/skeleton.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

TEST(Particles, PlayEmitsStopLetsThemFinishAndTheSameSeedGivesTheSameParticles) {
  // Each call builds its own harness and world, so the two runs share only their settings and
  // seed, and their positions can be compared exactly.
  auto run = [](std::vector<glm::vec2>* positions) {
    Harness h;
    auto* ps = h.engine.world().createObject("fx")->addComponent<ParticleSystem>();
    ps->rate = 60;
    ps->burst = 5;
    ps->lifetime = 0.5f;
    ps->seed = 7;
    ps->Play();
    EXPECT_EQ(ps->particles().size(), 5u) << "the burst comes at once";
    h.runUntil(0.3);
    // Rate 60 over 0.3 seconds adds about 18 to the burst of 5. Lives last at least three quarters
    // of the lifetime, 0.375 here, so none has died yet; 15 leaves slack.
    EXPECT_GT(ps->particles().size(), 15u);
    for (const auto& p : ps->particles()) positions->push_back(p.position);
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    // The longest life is 0.625, so even a particle emitted just before the stop at 0.3 is gone
    // well before 1.5.
    h.runUntil(1.5);
    EXPECT_TRUE(ps->particles().empty()) << "stopped systems empty out as their particles die";
  };
  std::vector<glm::vec2> a, b;
  run(&a);
  run(&b);
  EXPECT_EQ(a, b);
}

// The draws in the documented order, whatever order the compiler evaluates a call's arguments in
// (the web build's and the desktop's differ): x before y in the emit box.
TEST(Particles, EachParticleTakesItsDrawsInTurn) {
  Harness h;
  auto* ps = h.engine.world().createObject("fx")->addComponent<ParticleSystem>();
  ps->burst = 3;
  ps->speed = 0;
  ps->emitBox = {900, 600};
  ps->lifetime = 2;
  std::uint32_t state = static_cast<std::uint32_t>(ps->seed) * 2654435761u + 1u;  // seeded when made
  const auto draw = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2 to the 24th
    // gives a value from 0 up to but not including 1.
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  ps->Play();
  ASSERT_EQ(ps->particles().size(), 3u);
  for (const auto& p : ps->particles()) {
    // With speed 0 neither of these two values affects the position, but both must still be drawn
    // or x would be compared against the wrong number.
    draw();  // direction
    draw();  // speed
    const float x = draw() - 0.5f;
    const float y = draw() - 0.5f;
    // A life falls between 1.5 and 2.5, that is 0.75 to 1.25 times the lifetime of 2.
    const float life = 2 * (0.75f + 0.5f * draw());
    EXPECT_EQ(p.position, glm::vec2(x * 900, y * 600));
    EXPECT_EQ(p.life, life);
  }
}

TEST(AnimationPlayer, SwitchingItOnPlaysItsDefaultClip) {
  Harness h;
  World& w = h.engine.world();
  GameObject* o = w.createObject("swing");
  GameObject* glow = w.createObject("Glow", o);
  // Starts clear, so an alpha of 1 later shows that the child's track ran.
  glow->addComponent<RawImage>()->color.a = 0;
  auto* anim = o->addComponent<Animation>();
  anim->setEnabled(false);
  anim->defaultClip = "Swing";
  // An empty path means the player's own object and "Glow" its child; each key is a time followed
  // by its values.
  anim->clips = nlohmann::json::parse(R"({"Swing": {"length": 1, "loop": false, "tracks": [
      {"path": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 100, 0, 0]]},
      {"path": "Glow", "property": "alpha", "keys": [[0, 0], [0.5, 1]]}]}})");
  h.runUntil(0.5);
  EXPECT_EQ(o->transform().localPosition().x, 0) << "nothing plays while it is off";
  anim->setEnabled(true);
  const double t0 = h.time();
  h.runUntil(t0 + 0.5 + 1e-9);
  // Halfway through the clip x is halfway from 0 to 100, while the alpha track has just reached
  // its last key.
  EXPECT_NEAR(o->transform().localPosition().x, 50, 1e-3);
  EXPECT_NEAR(glow->getComponent<RawImage>()->color.a, 1, 1e-4);
  h.runUntil(t0 + 2);
  EXPECT_NEAR(o->transform().localPosition().x, 100, 1e-4);
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_FALSE(anim->Play("Nope"));
}

// Bone 0 is the root and bone 1 the arm, which the tests read by index. The skeleton belongs to
// the harness's world, so the harness must outlive the returned pointer.
SkeletonAnimation* makeSkeleton(Harness& h) {
  auto* s = h.engine.world().createObject("paper")->addComponent<SkeletonAnimation>();
  s->skeleton = nlohmann::json::parse(R"({
    "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
    "animations": {
      "wave": {"duration": 1, "bones": {"arm": {"rotate": [[0, 0], [1, 90]]}}},
      "sad": {"duration": 0.5, "bones": {"arm": {"rotate": [[0, -30]]}}},
      "stand": {"duration": 2, "bones": {}}}})");
  s->load();
  return s;
}

TEST(Skeleton, SetReplacesAndAddQueuesBehindTheCurrentEntry) {
  Harness h;
  SkeletonAnimation* s = makeSkeleton(h);
  h.frame();
  auto& state = s->AnimationState();
  ASSERT_NE(state.SetAnimation(0, "wave", true), nullptr);
  s->update(0.5f);
  EXPECT_NEAR(s->bones()[1].rotation, 45, 1e-3);
  s->update(0.75f);  // looped around
  // 0.5 + 0.75 = 1.25, which wraps to 0.25 of the one-second clip: a quarter of 90 degrees.
  EXPECT_NEAR(s->bones()[1].rotation, 22.5f, 1e-3);
  EXPECT_EQ(state.current(0)->animation, "wave");

  state.SetAnimation(0, "sad", false);  // once, then stand loops behind it
  // A delay of 0 starts the entry when the one before it ends, here at 0.5.
  state.AddAnimation(0, "stand", true, 0);
  EXPECT_EQ(state.queued(0).size(), 1u);
  s->update(0.4f);
  EXPECT_EQ(state.current(0)->animation, "sad");
  EXPECT_NEAR(s->bones()[1].rotation, -30, 1e-3);
  // 0.4 + 0.2 = 0.6, which is 0.1 past the end of "sad".
  s->update(0.2f);
  EXPECT_EQ(state.current(0)->animation, "stand");
  EXPECT_NEAR(state.current(0)->time, 0.1f, 1e-4) << "the time past the end carries over";
  EXPECT_NEAR(s->bones()[1].rotation, 0, 1e-3) << "stand keys nothing: the set-up pose";

  EXPECT_EQ(state.SetAnimation(0, "nope", true), nullptr);
  EXPECT_TRUE(h.engine.log().contains("skeleton has no animation \"nope\""));
  EXPECT_EQ(state.current(0)->animation, "stand") << "an unknown name changes nothing";
  // The matrix's third column holds the bone's place: the arm's set-up offset of 10 from an
  // unmoved root.
  EXPECT_NEAR(s->boneMatrix(1)[2].x, 10, 1e-4);
}

}  // namespace
}  // namespace tinto
