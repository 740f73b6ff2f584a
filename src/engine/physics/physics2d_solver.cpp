#include "engine/physics/physics2d_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "engine/core/maths.h"

namespace tinto::solver2d {
namespace {

constexpr float kPi = 3.14159265358979f;

float cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }
glm::vec2 cross(float w, glm::vec2 r) { return {-w * r.y, w * r.x}; }  // w × r

// An impulse between two bodies at a contact point (`ra`, `rb` from their centres): `a` is pushed
// back by it, `b` on, each by its inverse mass and inertia.
template <class Body>
void exchange(Body& a, Body& b, glm::vec2 ra, glm::vec2 rb, glm::vec2 impulse) {
  a.velocity -= impulse * a.invMass;
  a.angular -= a.invInertia * cross(ra, impulse);
  b.velocity += impulse * b.invMass;
  b.angular += b.invInertia * cross(rb, impulse);
}

// How fast the contact point on `b` moves relative to the one on `a`.
template <class Body>
glm::vec2 closing(const Body& a, const Body& b, glm::vec2 ra, glm::vec2 rb) {
  return b.velocity + cross(b.angular, rb) - a.velocity - cross(a.angular, ra);
}

glm::vec2 rotate(glm::vec2 v, float c, float s) { return {c * v.x - s * v.y, s * v.x + c * v.y}; }

// A shape placed in the world: a circle, or a box with its two axes.
struct Placed {
  bool circle = false;
  glm::vec2 centre{0};
  glm::vec2 axis[2] = {{1, 0}, {0, 1}};
  glm::vec2 half{0};
  float radius = 0;
};

// Solid contact points of two placed shapes, with the normal from the first to the second.
struct Manifold {
  glm::vec2 normal{0};
  int count = 0;
  struct {
    glm::vec2 at{0};
    float separation = 0;
    std::uint32_t feature = 0;
  } points[2];
};

// A box's face k (0: +x, 1: +y, 2: -x, 3: -y): its outward normal.
glm::vec2 faceNormal(const Placed& b, int k) { return k < 2 ? b.axis[k] : -b.axis[k - 2]; }
float faceDistance(const Placed& b, int k) { return b.half[k % 2]; }

// How far box `b` lies beyond face k of box `a` (negative: overlapping along that normal).
float faceSeparation(const Placed& a, int k, const Placed& b) {
  const glm::vec2 n = faceNormal(a, k);
  const float reach = b.half.x * std::abs(glm::dot(b.axis[0], n)) + b.half.y * std::abs(glm::dot(b.axis[1], n));
  return glm::dot(b.centre - a.centre, n) - faceDistance(a, k) - reach;
}

// The face of `a` along which `b` is farthest out, and how far.
std::pair<int, float> bestFace(const Placed& a, const Placed& b) {
  int best = 0;
  float most = faceSeparation(a, 0, b);
  for (int k = 1; k < 4; ++k)
    if (const float s = faceSeparation(a, k, b); s > most) {
      most = s;
      best = k;
    }
  return {best, most};
}

void circles(const Placed& a, const Placed& b, float margin, Manifold& m) {
  const glm::vec2 d = b.centre - a.centre;
  const float dist = glm::length(d);
  const float separation = dist - a.radius - b.radius;
  if (separation > margin) return;
  m.normal = dist > 1e-6f ? d / dist : glm::vec2(0, 1);
  m.count = 1;
  m.points[0] = {(a.centre + m.normal * a.radius + b.centre - m.normal * b.radius) * 0.5f, separation, 0};
}

// A box `a` and a circle `b`.
void boxCircle(const Placed& a, const Placed& b, float margin, Manifold& m) {
  const glm::vec2 rel = b.centre - a.centre;
  const glm::vec2 local{glm::dot(rel, a.axis[0]), glm::dot(rel, a.axis[1])};
  const glm::vec2 nearest = glm::clamp(local, -a.half, a.half);
  glm::vec2 normalLocal;
  float separation;
  glm::vec2 surface;  // the nearest point of the box's outline, in its frame
  if (nearest == local) {  // the centre is inside: out through the nearest face
    const glm::vec2 room = a.half - glm::abs(local);
    const int k = room.x < room.y ? 0 : 1;
    normalLocal = glm::vec2(0);
    normalLocal[k] = local[k] < 0 ? -1.0f : 1.0f;
    surface = local;
    surface[k] = normalLocal[k] * a.half[k];
    separation = -room[k] - b.radius;
  } else {
    const glm::vec2 d = local - nearest;
    const float dist = glm::length(d);
    separation = dist - b.radius;
    normalLocal = d / dist;
    surface = nearest;
  }
  if (separation > margin) return;
  m.normal = a.axis[0] * normalLocal.x + a.axis[1] * normalLocal.y;
  const glm::vec2 onBox = a.centre + a.axis[0] * surface.x + a.axis[1] * surface.y;
  const glm::vec2 onCircle = b.centre - m.normal * b.radius;
  m.count = 1;
  m.points[0] = {(onBox + onCircle) * 0.5f, separation, 0};
}

// Two boxes: the face of least overlap is the reference, the other box's face most against it is
// clipped to the reference face's sides.
void boxes(const Placed& a, const Placed& b, float margin, Manifold& m) {
  const auto [faceA, sepA] = bestFace(a, b);
  if (sepA > margin) return;
  const auto [faceB, sepB] = bestFace(b, a);
  if (sepB > margin) return;
  // Prefer a's face unless b's is clearly better, so that a resting pair keeps its reference.
  const bool flip = sepB > 0.95f * sepA + 0.001f;
  const Placed& ref = flip ? b : a;
  const Placed& inc = flip ? a : b;
  const int refFace = flip ? faceB : faceA;
  const glm::vec2 n = faceNormal(ref, refFace);
  int incFace = 0;
  float least = glm::dot(faceNormal(inc, 0), n);
  for (int k = 1; k < 4; ++k)
    if (const float d = glm::dot(faceNormal(inc, k), n); d < least) {
      least = d;
      incFace = k;
    }
  const glm::vec2 incNormal = faceNormal(inc, incFace);
  const glm::vec2 incAlong = inc.axis[1 - incFace % 2] * inc.half[1 - incFace % 2];
  const glm::vec2 incMid = inc.centre + incNormal * faceDistance(inc, incFace);
  glm::vec2 v[2] = {incMid + incAlong, incMid - incAlong};
  // Clip the incident edge to the reference face's extent along its side.
  const glm::vec2 side = ref.axis[1 - refFace % 2];
  const float extent = ref.half[1 - refFace % 2];
  const float along = glm::dot(ref.centre, side);
  for (const float sign : {1.0f, -1.0f}) {
    const float d0 = sign * (glm::dot(v[0], side) - along) - extent;
    const float d1 = sign * (glm::dot(v[1], side) - along) - extent;
    if (d0 > 0 && d1 > 0) return;  // the edge misses the face (cannot happen with a valid pair)
    if (d0 > 0) v[0] = v[0] + (v[1] - v[0]) * (d0 / (d0 - d1));
    else if (d1 > 0) v[1] = v[1] + (v[0] - v[1]) * (d1 / (d1 - d0));
  }
  const float faceAt = glm::dot(ref.centre, n) + faceDistance(ref, refFace);
  m.normal = flip ? -n : n;
  for (std::uint32_t i = 0; i < 2; ++i) {
    const float separation = glm::dot(v[i], n) - faceAt;
    if (separation > margin) continue;
    const std::uint32_t feature = (flip ? 1u << 8 : 0u) | static_cast<std::uint32_t>(refFace) << 4 |
                                  static_cast<std::uint32_t>(incFace) << 1 | i;
    m.points[m.count++] = {v[i] - n * (separation * 0.5f), separation, feature};
  }
}

void collideShapes(const Placed& a, const Placed& b, float margin, Manifold& m) {
  m.count = 0;
  if (a.circle && b.circle) {
    circles(a, b, margin, m);
  } else if (!a.circle && b.circle) {
    boxCircle(a, b, margin, m);
  } else if (a.circle) {
    boxCircle(b, a, margin, m);
    m.normal = -m.normal;
  } else {
    boxes(a, b, margin, m);
  }
}

bool overlap(const Placed& a, const Placed& b) {
  if (a.circle && b.circle) {
    const float r = a.radius + b.radius;
    const glm::vec2 d = b.centre - a.centre;
    return glm::dot(d, d) < r * r;
  }
  if (a.circle != b.circle) {
    const Placed& box = a.circle ? b : a;
    const Placed& circle = a.circle ? a : b;
    const glm::vec2 rel = circle.centre - box.centre;
    const glm::vec2 local{glm::dot(rel, box.axis[0]), glm::dot(rel, box.axis[1])};
    const glm::vec2 d = local - glm::clamp(local, -box.half, box.half);
    return glm::dot(d, d) < circle.radius * circle.radius;
  }
  return bestFace(a, b).second < 0 && bestFace(b, a).second < 0;
}

// Area, and second moment about the body's origin, of a shape of density one.
std::pair<float, float> areaAndMoment(const Shape& s) {
  const float r2 = glm::dot(s.centre, s.centre);
  if (s.circle) {
    const float area = kPi * s.radius * s.radius;
    return {area, area * (0.5f * s.radius * s.radius + r2)};
  }
  const glm::vec2 size = s.halfSize * 2.0f;
  const float area = size.x * size.y;
  return {area, area * (glm::dot(size, size) / 12 + r2)};
}

struct Bounds {
  glm::vec2 lo{0}, hi{0};
  bool any = false;
  bool touches(const Bounds& o) const {
    return any && o.any && lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y;
  }
};

Bounds boundsOf(const Placed& p) {
  glm::vec2 e{p.radius};
  if (!p.circle) e = glm::abs(p.axis[0]) * p.half.x + glm::abs(p.axis[1]) * p.half.y;
  return {p.centre - e, p.centre + e, true};
}

// A body's frame: its origin and the cosine and sine of its angle.
struct Frame {
  glm::vec2 origin{0};
  float c = 1, s = 0;
};
// Where a shape of a body in frame `f` lies in the world.
Placed place(const Frame& f, const Shape& shape) {
  Placed p;
  p.circle = shape.circle;
  p.centre = f.origin + rotate(shape.centre, f.c, f.s);
  p.axis[0] = {f.c, f.s};
  p.axis[1] = {-f.s, f.c};
  p.half = shape.halfSize;
  p.radius = shape.radius;
  return p;
}
}  // namespace

Solver::Id Solver::addBody(const BodyDef& def) {
  Id id = 0;
  while (id < bodies_.size() && bodies_[id].live) ++id;
  if (id == bodies_.size()) bodies_.emplace_back();
  Body& b = bodies_[id];
  b = Body{};
  b.live = true;
  b.kind = def.kind;
  b.enabled = def.enabled;
  b.fixedRotation = def.fixedRotation;
  b.gravityScale = def.gravityScale;
  b.mass = def.mass;
  b.angle = def.angle;
  b.centre = def.position;
  b.velocity = def.kind == Kind::Static ? glm::vec2(0) : def.velocity;
  updateMass(b);
  ++count_;
  return id;
}

void Solver::removeBody(Id id) {
  endOverlapsOf(id);
  bodies_[id] = Body{};
  --count_;
}

void Solver::endOverlapsOf(Id id) {
  // The body's contacts carry nothing over to whatever takes its place or its shapes' places.
  std::erase_if(contacts_, [id](const Contact& c) { return c.a == id || c.b == id; });
  for (auto it = overlaps_.begin(); it != overlaps_.end();) {
    const auto [a, b, sa, sb] = *it;
    if (a != id && b != id) {
      ++it;
      continue;
    }
    it = overlaps_.erase(it);
    if (sensor_) sensor_(a, b, false);
  }
}

void Solver::setShapes(Id id, std::vector<Shape> shapes) {
  endOverlapsOf(id);
  bodies_[id].shapes = std::move(shapes);
  updateMass(bodies_[id]);
}

void Solver::setKind(Id id, Kind kind) {
  Body& b = bodies_[id];
  b.kind = kind;
  if (kind == Kind::Static) {
    b.velocity = glm::vec2(0);
    b.angular = 0;
  }
  updateMass(b);
}

void Solver::setMass(Id id, float mass) {
  bodies_[id].mass = mass;
  updateMass(bodies_[id]);
}

void Solver::setFixedRotation(Id id, bool fixed) {
  bodies_[id].fixedRotation = fixed;
  updateMass(bodies_[id]);
}

glm::vec2 Solver::position(Id id) const {
  const Body& b = bodies_[id];
  return b.centre - rotate(b.localCentre, math::cos(b.angle), math::sin(b.angle));
}

void Solver::setPose(Id id, glm::vec2 position, float angle) {
  Body& b = bodies_[id];
  b.angle = angle;
  b.centre = position + rotate(b.localCentre, math::cos(angle), math::sin(angle));
}

void Solver::setVelocity(Id id, glm::vec2 velocity, float angular) {
  Body& b = bodies_[id];
  if (b.kind == Kind::Static) return;
  b.velocity = velocity;
  b.angular = b.fixedRotation ? 0 : angular;
}

// The mass is the body's, spread over its solid shapes by area; its centre of mass is theirs. The
// origin stays where it is when the centre moves.
void Solver::updateMass(Body& b) {
  const glm::vec2 origin = b.centre - rotate(b.localCentre, math::cos(b.angle), math::sin(b.angle));
  b.localCentre = glm::vec2(0);
  b.invMass = 0;
  b.invInertia = 0;
  if (b.kind == Kind::Dynamic) {
    const float mass = b.mass > 0 ? b.mass : 1;
    float area = 0, moment = 0;
    glm::vec2 weighted{0};
    for (const Shape& s : b.shapes) {
      if (s.sensor) continue;
      const auto [a, i] = areaAndMoment(s);
      area += a;
      moment += i;
      weighted += s.centre * a;
    }
    b.invMass = 1 / mass;
    if (area > 0) {
      b.localCentre = weighted / area;
      const float inertia = (moment - area * glm::dot(b.localCentre, b.localCentre)) * mass / area;
      if (!b.fixedRotation && inertia > 0) b.invInertia = 1 / inertia;
    }
  }
  if (b.fixedRotation || b.kind == Kind::Static) b.angular = 0;
  b.centre = origin + rotate(b.localCentre, math::cos(b.angle), math::sin(b.angle));
}

void Solver::collide() {
  std::vector<Contact> before = std::move(contacts_);
  contacts_.clear();
  std::set<Key> overlapping;
  // The shapes of every enabled body, placed, with the bounds of each body.
  std::vector<std::vector<Placed>> placed(bodies_.size());
  std::vector<Bounds> bounds(bodies_.size());
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    const Body& b = bodies_[i];
    if (!b.live || !b.enabled) continue;
    const Frame f{position(static_cast<Id>(i)), math::cos(b.angle), math::sin(b.angle)};
    for (const Shape& s : b.shapes) {
      placed[i].push_back(place(f, s));
      const Bounds sb = boundsOf(placed[i].back());
      bounds[i] = bounds[i].any ? Bounds{glm::min(bounds[i].lo, sb.lo), glm::max(bounds[i].hi, sb.hi), true} : sb;
    }
    bounds[i].lo -= glm::vec2(tuning_.speculative);
    bounds[i].hi += glm::vec2(tuning_.speculative);
  }
  std::size_t previous = 0;  // `before` is in key order: walk it alongside
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    for (std::size_t j = i + 1; j < bodies_.size(); ++j) {
      if (bodies_[i].kind != Kind::Dynamic && bodies_[j].kind != Kind::Dynamic) continue;
      if (!bounds[i].touches(bounds[j])) continue;
      for (std::size_t si = 0; si < placed[i].size(); ++si) {
        for (std::size_t sj = 0; sj < placed[j].size(); ++sj) {
          const Shape& shapeA = bodies_[i].shapes[si];
          const Shape& shapeB = bodies_[j].shapes[sj];
          const Key key{static_cast<Id>(i), static_cast<Id>(j), static_cast<std::uint16_t>(si),
                        static_cast<std::uint16_t>(sj)};
          if (shapeA.sensor || shapeB.sensor) {
            if (overlap(placed[i][si], placed[j][sj])) overlapping.insert(key);
            continue;
          }
          Manifold m;
          collideShapes(placed[i][si], placed[j][sj], tuning_.speculative, m);
          if (m.count == 0) continue;
          Contact c;
          c.a = static_cast<Id>(i);
          c.b = static_cast<Id>(j);
          c.shapeA = static_cast<std::uint16_t>(si);
          c.shapeB = static_cast<std::uint16_t>(sj);
          c.normal = m.normal;
          c.count = m.count;
          while (previous < before.size() &&
                 Key{before[previous].a, before[previous].b, before[previous].shapeA, before[previous].shapeB} < key)
            ++previous;
          const Contact* old = previous < before.size() && Key{before[previous].a, before[previous].b,
                                                               before[previous].shapeA, before[previous].shapeB} == key
                                   ? &before[previous]
                                   : nullptr;
          for (int k = 0; k < m.count; ++k) {
            Point& p = c.points[k];
            p.at = m.points[k].at;
            p.separation = m.points[k].separation;
            p.feature = m.points[k].feature;
            for (int o = 0; old && o < old->count; ++o)
              if (old->points[o].feature == p.feature) {
                p.normalImpulse = old->points[o].normalImpulse;
                p.tangentImpulse = old->points[o].tangentImpulse;
              }
          }
          contacts_.push_back(c);
        }
      }
    }
  }
  // Overlaps that ended, then those that began, each in key order.
  std::vector<Key> ended, began;
  std::set_difference(overlaps_.begin(), overlaps_.end(), overlapping.begin(), overlapping.end(), std::back_inserter(ended));
  std::set_difference(overlapping.begin(), overlapping.end(), overlaps_.begin(), overlaps_.end(), std::back_inserter(began));
  overlaps_ = std::move(overlapping);
  if (!sensor_) return;
  for (const Key& k : ended) sensor_(std::get<0>(k), std::get<1>(k), false);
  for (const Key& k : began) sensor_(std::get<0>(k), std::get<1>(k), true);
}

void Solver::solveVelocities(float dt) {
  // Masses along the normal and the tangent, and the impulses carried over applied first.
  for (Contact& c : contacts_) {
    Body& a = bodies_[c.a];
    Body& b = bodies_[c.b];
    const glm::vec2 t{c.normal.y, -c.normal.x};
    for (int k = 0; k < c.count; ++k) {
      Point& p = c.points[k];
      const glm::vec2 ra = p.at - a.centre, rb = p.at - b.centre;
      const float rnA = cross(ra, c.normal), rnB = cross(rb, c.normal);
      const float rtA = cross(ra, t), rtB = cross(rb, t);
      const float kn = a.invMass + b.invMass + a.invInertia * rnA * rnA + b.invInertia * rnB * rnB;
      const float kt = a.invMass + b.invMass + a.invInertia * rtA * rtA + b.invInertia * rtB * rtB;
      p.normalMass = kn > 0 ? 1 / kn : 0;
      p.tangentMass = kt > 0 ? 1 / kt : 0;
      const glm::vec2 impulse = c.normal * p.normalImpulse + t * p.tangentImpulse;
      exchange(a, b, ra, rb, impulse);
    }
  }
  for (int iteration = 0; iteration < tuning_.velocityIterations; ++iteration) {
    for (Contact& c : contacts_) {
      Body& a = bodies_[c.a];
      Body& b = bodies_[c.b];
      const glm::vec2 t{c.normal.y, -c.normal.x};
      // Friction first, bounded by what the normal impulse holds, then the normal.
      for (int k = 0; k < c.count; ++k) {
        Point& p = c.points[k];
        const glm::vec2 ra = p.at - a.centre, rb = p.at - b.centre;
        const glm::vec2 dv = closing(a, b, ra, rb);
        const float limit = tuning_.friction * p.normalImpulse;
        const float total = std::clamp(p.tangentImpulse - p.tangentMass * glm::dot(dv, t), -limit, limit);
        const glm::vec2 impulse = t * (total - p.tangentImpulse);
        p.tangentImpulse = total;
        exchange(a, b, ra, rb, impulse);
      }
      for (int k = 0; k < c.count; ++k) {
        Point& p = c.points[k];
        const glm::vec2 ra = p.at - a.centre, rb = p.at - b.centre;
        const glm::vec2 dv = closing(a, b, ra, rb);
        // Apart by a gap, they may still close it within the step.
        const float allowed = p.separation > 0 ? p.separation / dt : 0;
        const float total = std::max(p.normalImpulse - p.normalMass * (glm::dot(dv, c.normal) + allowed), 0.0f);
        const glm::vec2 impulse = c.normal * (total - p.normalImpulse);
        p.normalImpulse = total;
        exchange(a, b, ra, rb, impulse);
      }
    }
  }
}

// Pushes apart what still overlaps after the move, from the shapes where they are now.
void Solver::solvePositions() {
  for (int iteration = 0; iteration < tuning_.positionIterations; ++iteration) {
    for (const Contact& c : contacts_) {
      Body& a = bodies_[c.a];
      Body& b = bodies_[c.b];
      const Frame fa{position(c.a), math::cos(a.angle), math::sin(a.angle)};
      const Frame fb{position(c.b), math::cos(b.angle), math::sin(b.angle)};
      Manifold m;
      collideShapes(place(fa, a.shapes[c.shapeA]), place(fb, b.shapes[c.shapeB]), 0, m);
      for (int k = 0; k < m.count; ++k) {
        const glm::vec2 ra = m.points[k].at - a.centre, rb = m.points[k].at - b.centre;
        const float rnA = cross(ra, m.normal), rnB = cross(rb, m.normal);
        const float kn = a.invMass + b.invMass + a.invInertia * rnA * rnA + b.invInertia * rnB * rnB;
        const float correction = std::clamp(tuning_.baumgarte * (m.points[k].separation + tuning_.linearSlop),
                                            -tuning_.maxCorrection, 0.0f);
        if (kn <= 0 || correction >= 0) continue;
        const glm::vec2 push = m.normal * (-correction / kn);
        a.centre -= push * a.invMass;
        a.angle -= a.invInertia * cross(ra, push);
        b.centre += push * b.invMass;
        b.angle += b.invInertia * cross(rb, push);
      }
    }
  }
}

void Solver::step(float dt) {
  if (dt <= 0) return;
  collide();
  for (Body& b : bodies_)
    if (b.live && b.enabled && b.kind == Kind::Dynamic) b.velocity += gravity_ * (b.gravityScale * dt);
  solveVelocities(dt);
  for (Body& b : bodies_) {
    if (!b.live || !b.enabled || b.kind == Kind::Static) continue;
    glm::vec2 move = b.velocity * dt;
    if (const float length = glm::length(move); length > tuning_.maxTranslation) {
      move *= tuning_.maxTranslation / length;
      b.velocity = move / dt;
    }
    b.centre += move;
    b.angle += b.angular * dt;
  }
  solvePositions();
}

}  // namespace tinto::solver2d
