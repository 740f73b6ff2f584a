/*
 * Simulates a particle emitter on the CPU: Play releases a burst, simulate ages and moves the live
 * particles and then emits new ones by rate, and appendShapes turns them into drawable shapes.
 * Random draws all come from state_, so their order decides how each particle looks.
 */
#include "engine/anim/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"


namespace tinto {

void ParticleSystem::describe(FieldVisitor& v) {
  v.field("playOnAwake", playOnAwake);
  v.field("looping", looping);
  v.field("duration", duration);
  v.field("rate", rate);
  v.field("burst", burst);
  v.field("lifetime", lifetime);
  v.field("speed", speed);
  v.field("speedJitter", speedJitter);
  v.field("direction", direction);
  v.field("spread", spread);
  v.field("emitBox", emitBox);
  v.field("gravity", gravity);
  v.field("startSize", startSize);
  v.field("endSize", endSize);
  v.field("startColor", startColor);
  v.field("endColor", endColor);
  v.field("maxParticles", maxParticles);
  v.field("seed", seed);
  v.field("softness", softness);
}

void ParticleSystem::onCreate() {
  // Must come before Play, whose burst already draws numbers. The added 1 turns seed 0 into state
  // 1; xorshift cannot leave a zero state.
  state_ = static_cast<std::uint32_t>(seed) * 2654435761u + 1u;
  if (playOnAwake) Play();
}

void ParticleSystem::onUpdate() { simulate(frame().deltaTime()); }

void ParticleSystem::Play() {
  // Calling this while playing does not fire a second burst.
  if (playing_) return;
  playing_ = true;
  cycleTime_ = 0;
  emitDebt_ = 0;
  emit(burst);
}

// Live particles stay and age out in simulate; Clear removes them at once.
void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::Clear() {
  particles_.clear();
  playing_ = false;
}

float ParticleSystem::random01() {
  // xorshift32: small, fast and the same everywhere
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits fit a float exactly, so the result stays below 1.
  return static_cast<float>(state_ >> 8) / 16777216.0f;
}

void ParticleSystem::emit(int count) {
  // Particles over the cap are dropped, not owed for later.
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
    // The spread is the full angle: direction 90 with spread 30 gives 75 to 105 degrees.
    const float angle = glm::radians(direction + (random01() - 0.5f) * spread);
    const float s = speed * (1 + (random01() - 0.5f) * 2 * speedJitter);
    // One draw a statement: the order in which a call's arguments are evaluated is the compiler's
    // choice (GCC takes them last first, clang first first), and the draws must not trade places.
    const float x = random01() - 0.5f;
    const float y = random01() - 0.5f;
    const glm::vec2 start(x * emitBox.x, y * emitBox.y);
    // Lives vary by a quarter either way: a lifetime of 2 gives 1.5 to 2.5 seconds.
    const float life = lifetime * (0.75f + 0.5f * random01());
    particles_.push_back({start, glm::vec2(math::cos(angle), math::sin(angle)) * s, 0, life});
  }
}

void ParticleSystem::simulate(float seconds) {
  if (seconds <= 0) return;
  for (Particle& p : particles_) {
    p.age += seconds;
    p.velocity.y -= gravity * seconds;
    p.position += p.velocity * seconds;
  }
  // Removing the dead first frees room under maxParticles for this step's emission.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
  if (!playing_) return;
  cycleTime_ += seconds;
  if (!looping && cycleTime_ >= duration) {
    playing_ = false;
    return;
  }
  // Carries the fraction between steps: a rate of 50 at 1/60 s owes 0.83 and emits none, then owes
  // 1.67, emits one and keeps 0.67.
  emitDebt_ += rate * seconds;
  const int whole = static_cast<int>(emitDebt_);
  emitDebt_ -= static_cast<float>(whole);
  emit(whole);
}

Color ParticleSystem::colorOf(const Particle& p) const {
  const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
  return {startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
          startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
}

void ParticleSystem::appendShapes(std::vector<Shape>& out) const {
  for (const Particle& p : particles_) {
    const float size = sizeOf(p);
    // Particles that have shrunk to nothing are left out but go on ageing.
    if (size <= 0) continue;
    Shape s;
    s.centre = p.position;
    s.radius = size * 0.5f;
    s.softness = softness;
    s.color = colorOf(p);
    out.push_back(s);
  }
}

float ParticleSystem::sizeOf(const Particle& p) const {
  const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
  return startSize + (endSize - startSize) * t;
}

}  // namespace tinto
