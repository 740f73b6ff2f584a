/*
 * Builds bones and slots from JSON, advances animation tracks and turns the resulting pose into
 * textured quads. load() fills setup_, the rest pose, and slots_; each update() moves the track
 * times, then pose() rebuilds bones_ from setup_ plus the sampled keys, and appendQuads() places
 * the slots through boneMatrix(). The nested State keeps the tracks and calls back to its owner to
 * check animation names and durations. Animations are read from the JSON at every pose, while
 * bones and slots change only when load() runs again.
 */
#include "platform/skeleton.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/keys.h"

namespace tinto {

namespace {

// A value of the wrong type counts as absent, so a string where a number belongs gives `def`
// instead of an exception.
float num(const nlohmann::json& j, const char* key, float def) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<float>() : def;
}

// A slot's tint: "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1; white when absent or unreadable.
Color colorOf(const nlohmann::json& j) {
  Color c;
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float* out[4] = {&c.r, &c.g, &c.b, &c.a};
    // An element that is not a number leaves its channel at the default; array values are not
    // clamped.
    for (std::size_t i = 0; i < j.size(); ++i)
      if (j[i].is_number()) *out[i] = j[i].get<float>();
  } else if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // Length and digits are checked first because std::stoi throws on text with no leading hex
    // digit.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      return c;
    float* out[4] = {&c.r, &c.g, &c.b, &c.a};
    // Reads pairs at positions 1, 3, 5 and, with nine characters, 7. "#ff8000" gives 1, 128/255
    // (about 0.502) and 0, and leaves alpha at its default.
    for (std::size_t i = 0; 1 + 2 * i < s.size(); ++i)
      *out[i] = static_cast<float>(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
  }
  return c;
}

}  // namespace

// SetAnimation and AddAnimation dereference owner_ without a check, so it is set before either can
// be called.
SkeletonAnimation::SkeletonAnimation() { state_.owner_ = this; }

void SkeletonAnimation::describe(FieldVisitor& v) {
  v.field("skeleton", skeleton);
  v.field("initialAnimation", initialAnimation);
  v.field("loop", loop);
  v.field("timeScale", timeScale);
  v.field("sortingOrder", sortingOrder);
}

// Rebuilds everything from the JSON, so textures hung by setSlotTexture() are lost. Tracks are
// left running: their entries keep the durations copied when they were made, and pose() skips
// those whose animation is gone.
void SkeletonAnimation::load() {
  setup_.clear();
  slots_.clear();
  for (const auto& b : skeleton.value("bones", nlohmann::json::array())) {
    Bone bone;
    bone.name = b.value("name", "");
    const std::string parent = b.value("parent", "");
    // Only bones already read are searched, so a parent must be listed before its children;
    // otherwise the bone stays a root at -1. This also makes each parent index smaller than the
    // bone's own, which is why the walk in boneMatrix() ends. With duplicate names the last match
    // wins.
    for (std::size_t i = 0; i < setup_.size(); ++i)
      if (setup_[i].name == parent) bone.parent = static_cast<int>(i);
    bone.position = {num(b, "x", 0), num(b, "y", 0)};
    bone.rotation = num(b, "rotation", 0);
    bone.scale = {num(b, "scaleX", 1), num(b, "scaleY", 1)};
    setup_.push_back(bone);
  }
  // A slot whose bone name matches nothing stays on bone 0, so at least one bone has to exist.
  if (setup_.empty()) setup_.push_back({"root", -1, {0, 0}, 0, {1, 1}});
  for (const auto& s : skeleton.value("slots", nlohmann::json::array())) {
    Slot slot;
    slot.name = s.value("name", "");
    const std::string bone = s.value("bone", "");
    for (std::size_t i = 0; i < setup_.size(); ++i)
      if (setup_[i].name == bone) slot.bone = static_cast<int>(i);
    // Without an engine the slot has no texture, and appendQuads() passes over it.
    if (s.contains("texture") && s["texture"].is_string() && world().hasEngine())
      slot.texture = engine().resources().texture(s["texture"].get<std::string>());
    slot.offset = {num(s, "x", 0), num(s, "y", 0)};
    slot.rotation = num(s, "rotation", 0);
    slot.size = {num(s, "width", 0), num(s, "height", 0)};
    if (auto c = s.find("color"); c != s.end()) slot.color = colorOf(*c);
    slots_.push_back(slot);
  }
  // Gives boneMatrix() a valid rest pose before the first pose().
  bones_ = setup_;
  loaded_ = true;
}

// Poses once here so that the first key values show before any update; load() must come first
// because pose() copies setup_.
void SkeletonAnimation::onCreate() {
  load();
  if (!initialAnimation.empty()) state_.SetAnimation(0, initialAnimation, loop);
  pose();
}

void SkeletonAnimation::onUpdate() { update(engine().deltaTime()); }

void SkeletonAnimation::update(float seconds) {
  if (!loaded_) load();
  // timeScale stretches waiting delays as well as playback: 0.1 seconds at a scale of 2 advances
  // the tracks by 0.2.
  state_.advance(seconds * timeScale);
  pose();
}

bool SkeletonAnimation::hasAnimation(const std::string& name) const {
  const auto it = skeleton.find("animations");
  return it != skeleton.end() && it->is_object() && it->contains(name);
}

// Gives 0 for an unknown animation or a missing duration; advance() neither wraps nor clamps such
// an entry.
float SkeletonAnimation::durationOf(const std::string& name) const {
  return hasAnimation(name) ? num(skeleton["animations"][name], "duration", 0) : 0;
}

void SkeletonAnimation::pose() {
  // Starting from the rest pose each time keeps offsets from piling up and returns bones without
  // keys to rest.
  bones_ = setup_;
  // Tracks apply in order; a later track's keys override an earlier one's for the same bone.
  for (const auto& track : state_.tracks_) {
    if (!track.playing || !hasAnimation(track.entry.animation)) continue;
    const nlohmann::json& anim = skeleton["animations"][track.entry.animation];
    const float t = track.entry.time;
    for (Bone& bone : bones_) {
      const auto& timelines = anim.value("bones", nlohmann::json::object());
      if (!timelines.contains(bone.name)) continue;
      const auto& tl = timelines[bone.name];
      // bones_ is a fresh copy of setup_, so the same index finds the rest bone. Keys are relative
      // to that rest bone: rest rotation 30 with key 10 gives 40. Position adds likewise, while
      // scale multiplies.
      const Bone& base = setup_[static_cast<std::size_t>(&bone - bones_.data())];
      if (auto r = sampleKeys(tl.value("rotate", nlohmann::json::array()), t, 1); !r.empty()) bone.rotation = base.rotation + r[0];
      if (auto p = sampleKeys(tl.value("translate", nlohmann::json::array()), t, 2); !p.empty())
        bone.position = base.position + glm::vec2(p[0], p[1]);
      if (auto s = sampleKeys(tl.value("scale", nlohmann::json::array()), t, 2); !s.empty())
        bone.scale = base.scale * glm::vec2(s[0], s[1]);
    }
  }
}

// Walks from the bone to its root, putting each parent's matrix on the left. The glm constructor
// takes columns, so `local` scales, then rotates, then translates. A bone at (0, 120) under an
// unrotated parent at the origin with scale 2 lands at (0, 240). A negative index gives the
// identity.
glm::mat3 SkeletonAnimation::boneMatrix(int index) const {
  glm::mat3 m(1);
  for (int i = index; i >= 0; i = bones_[static_cast<std::size_t>(i)].parent) {
    const Bone& b = bones_[static_cast<std::size_t>(i)];
    const float a = glm::radians(b.rotation), c = std::cos(a), s = std::sin(a);
    const glm::mat3 local(c * b.scale.x, s * b.scale.x, 0, -s * b.scale.y, c * b.scale.y, 0, b.position.x, b.position.y, 1);
    m = local * m;
  }
  return m;
}

bool SkeletonAnimation::setSlotTexture(const std::string& name, TexturePtr texture) {
  // Loading first matters: a later first load would rebuild the slots and discard this picture.
  if (!loaded_) load();
  for (Slot& slot : slots_)
    if (slot.name == name) {
      slot.texture = std::move(texture);
      return true;
    }
  return false;
}

void SkeletonAnimation::appendQuads(std::vector<TexturedQuad>& out) const {
  for (const Slot& slot : slots_) {
    if (!slot.texture) continue;
    const float a = glm::radians(slot.rotation), c = std::cos(a), s = std::sin(a);
    const glm::mat3 place = boneMatrix(slot.bone) * glm::mat3(c, s, 0, -s, c, 0, slot.offset.x, slot.offset.y, 1);
    // Corners lie half the size either side of the offset: a width of 160 spans -80 to 80 before
    // the slot and bone transforms.
    const glm::vec2 h = slot.size * 0.5f;
    TexturedQuad q;
    q.texture = slot.texture;
    q.color = slot.color;
    const glm::vec2 corners[4] = {{-h.x, -h.y}, {-h.x, h.y}, {h.x, h.y}, {h.x, -h.y}};
    for (std::size_t i = 0; i < 4; ++i) q.corners[i] = glm::vec2(place * glm::vec3(corners[i], 1));
    out.push_back(std::move(q));
  }
}

// Negative indexes become track 0, and higher ones grow the list. Growth can move the tracks, so
// entry pointers returned earlier may then dangle.
SkeletonAnimation::State::Track& SkeletonAnimation::State::track(int index) {
  if (index < 0) index = 0;
  if (static_cast<std::size_t>(index) >= tracks_.size()) tracks_.resize(static_cast<std::size_t>(index) + 1);
  return tracks_[static_cast<std::size_t>(index)];
}

SkeletonAnimation::TrackEntry* SkeletonAnimation::State::SetAnimation(int index, const std::string& animation, bool loop) {
  // An unknown name leaves the track as it was.
  if (!owner_->hasAnimation(animation)) {
    if (owner_->world().hasEngine()) owner_->engine().log().error("skeleton has no animation \"" + animation + "\"");
    return nullptr;
  }
  Track& t = track(index);
  t.playing = true;
  t.entry = {animation, loop, 0, 0, owner_->durationOf(animation)};
  t.queue.clear();
  return &t.entry;
}

SkeletonAnimation::TrackEntry* SkeletonAnimation::State::AddAnimation(int index, const std::string& animation, bool loop,
                                                                      float delay) {
  if (!owner_->hasAnimation(animation)) {
    if (owner_->world().hasEngine()) owner_->engine().log().error("skeleton has no animation \"" + animation + "\"");
    return nullptr;
  }
  Track& t = track(index);
  if (!t.playing && t.queue.empty()) {  // nothing to wait for: it plays after its delay from now
    t.playing = true;
    // The delay is stored as negative time: a delay of 2 starts at -2, and the entry counts as
    // playing only once it reaches 0.
    t.entry = {animation, loop, 0, delay > 0 ? -delay : 0, owner_->durationOf(animation)};
    return &t.entry;
  }
  const TrackEntry& before = t.queue.empty() ? t.entry : t.queue.back();
  // A positive delay counts from the start of the entry before; otherwise it is an offset from
  // that entry's end, so duration 2 with delay -0.5 starts at 1.5. This is computed before
  // push_back, which may invalidate `before`.
  const float start = delay > 0 ? delay : before.duration + delay;
  t.queue.push_back({animation, loop, start, 0, owner_->durationOf(animation)});
  return &t.queue.back();
}

const SkeletonAnimation::TrackEntry* SkeletonAnimation::State::current(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return nullptr;
  const Track& t = tracks_[static_cast<std::size_t>(index)];
  // An entry still waiting out its delay is reported as nothing playing.
  return t.playing && t.entry.time >= 0 ? &t.entry : nullptr;
}

const std::vector<SkeletonAnimation::TrackEntry>& SkeletonAnimation::State::queued(int index) const {
  // Static, so that the returned reference outlives the call.
  static const std::vector<TrackEntry> none;
  if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return none;
  return tracks_[static_cast<std::size_t>(index)].queue;
}

void SkeletonAnimation::State::advance(float seconds) {
  for (Track& t : tracks_) {
    if (!t.playing) continue;
    t.entry.time += seconds;
    // Hand over to queued entries whose start has come; the time past it carries over.
    while (!t.queue.empty() && t.entry.time >= t.queue.front().delay) {
      // One long step can pass several entries: with starts of 0.5 and 0.5, time 1.2 leaves 0.7 in
      // the first and 0.2 in the second. This runs before the wrap below, which would otherwise
      // hide that the end was reached.
      const float over = t.entry.time - t.queue.front().delay;
      t.entry = t.queue.front();
      t.queue.erase(t.queue.begin());
      t.entry.time = over;
    }
    if (t.entry.time < 0) continue;  // still waiting for its delay
    // A loop of duration 1 at time 2.25 continues from 0.25.
    if (t.entry.duration > 0 && t.entry.time >= t.entry.duration) {
      if (t.entry.loop)
        t.entry.time = std::fmod(t.entry.time, t.entry.duration);
      else
        t.entry.time = t.entry.duration;  // holds its last pose
    }
  }
}

}  // namespace tinto
