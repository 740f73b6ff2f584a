// Particle systems: small bursts and streams of soft dots (sparkles, confetti ribbons, the glitter
// under a brush). A system emits while it plays and lets its live particles finish after it stops.
// Particles live in the system's local space and are simulated every frame from a fixed seed, so
// the same frames give the same particles; the renderer draws them as soft round shapes. A
// particle takes five draws of the system's xorshift32 in turn: its direction, its speed, the x
// then the y of its place in the emit box, and its lifetime.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/graphics/draw.h"

namespace tinto {

class ParticleSystem : public Component, public ShapeProvider {
  TINTO_COMPONENT(ParticleSystem)
 public:
  bool playOnAwake = false;
  bool looping = true;
  float duration = 1;          // seconds of emission per cycle
  float rate = 20;             // particles per second while emitting
  std::int32_t burst = 0;      // particles emitted at once when play starts
  float lifetime = 1;          // seconds
  float speed = 200;           // local units per second
  float speedJitter = 0.3f;    // share of the speed that varies
  float direction = 90;        // degrees, 0 = +x, 90 = +y
  float spread = 360;          // degrees around the direction
  glm::vec2 emitBox{0, 0};     // particles start anywhere in this box around the origin
  float gravity = 0;           // local units per second squared, downwards
  float startSize = 20, endSize = 0;
  Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 0};
  std::int32_t maxParticles = 300;
  std::int32_t seed = 1;

  struct Particle {
    glm::vec2 position;
    glm::vec2 velocity;
    float age;
    float life;
  };

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onUpdate() override;

  /// Starts emitting (continues when already playing).
  void Play();
  /// Stops emitting; live particles fade out on their own.
  void Stop();
  bool isPlaying() const { return playing_; }
  /// Removes every live particle and stops.
  void Clear();
  /// Advances the simulation by `seconds`.
  void simulate(float seconds);
  const std::vector<Particle>& particles() const { return particles_; }
  /// The colour and size of a particle now.
  Color colorOf(const Particle& p) const;
  float sizeOf(const Particle& p) const;
  /// Each live particle as a soft dot.
  void appendShapes(std::vector<Shape>& out) const override;
  float softness = 0.6f;

 private:
  float random01();
  void emit(int count);

  std::vector<Particle> particles_;
  bool playing_ = false;
  float cycleTime_ = 0;
  float emitDebt_ = 0;
  std::uint32_t state_ = 0;
};

}  // namespace tinto
