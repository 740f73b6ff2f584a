/*
 * Turns skeleton JSON into flat arrays of bones, slots and clips, plays clips on tracks and works
 * out where each slot's quad lands. load() builds the arrays; an update then moves the track times
 * in State::advance(), and pose() lays the keys over the setup pose and ends in placeBones(),
 * which fills the matrices that boneMatrix() and appendQuads() read. Slots, timelines and track
 * entries hold indices into these arrays, so load() must refresh the ones kept by the tracks when
 * it rebuilds them.
 */
#include "engine/anim/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/core/printable.h"
#include "engine/core/world.h"
#include "engine/io/file_read.h"
#include "engine/io/json_fault.h"
#include "engine/io/resources.h"

namespace tinto {

namespace {

float num(const nlohmann::json& j, const char* key, float def) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<float>() : def;
}

std::string str(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const nlohmann::json& listOf(const nlohmann::json& j, const char* key) {
  static const nlohmann::json none = nlohmann::json::array();
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? *it : none;
}

std::uint32_t trackIndex(int track) { return track < 0 ? 0u : static_cast<std::uint32_t>(track); }

// A slot's tint: "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1; white when absent or unreadable.
Color colorOf(const nlohmann::json& j) {
  Color c;
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float* out[4] = {&c.r, &c.g, &c.b, &c.a};
    for (std::size_t i = 0; i < j.size(); ++i)
      if (j[i].is_number()) *out[i] = j[i].get<float>();
  } else if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // The whole string is checked before any digit is converted, because stoi throws on text with
    // no leading digit and quietly stops at a bad second one.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      return c;
    float* out[4] = {&c.r, &c.g, &c.b, &c.a};
    // Two digits make one channel: "#ff8000" gives 1, 128/255 (about 0.5) and 0. With seven
    // characters the loop ends after blue and alpha keeps its default.
    for (std::size_t i = 0; 1 + 2 * i < s.size(); ++i)
      *out[i] = static_cast<float>(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
  }
  return c;
}

}  // namespace

// An animation as load() reads it. Keys follow the rule of engine/core/keys.h to the bit: a key that is
// not [time, numbers...] at least as wide as its value is left out, a value that is not a number
// is 0; at a time, the value is the last key in the list at or before it, moved linearly towards
// the first key after it.
struct SkeletonAnimation::Clip {
  struct Keys {
    std::vector<float> times;
    std::vector<float> values;  // `width` numbers a key
    bool inOrder = true;        // times never go down: the keys around a time are found by halving

    static Keys read(const nlohmann::json& timeline, const char* key, std::size_t width) {
      Keys out;
      for (const auto& k : listOf(timeline, key)) {
        // Skipping the whole key keeps the arrays in step: key i has its time at times[i] and its
        // numbers from values[i * width].
        if (!k.is_array() || k.size() < width + 1 || !k[0].is_number()) continue;
        const float t = k[0].get<float>();
        if (!out.times.empty() && !(t >= out.times.back())) out.inOrder = false;
        out.times.push_back(t);
        for (std::size_t i = 1; i <= width; ++i) out.values.push_back(k[i].is_number() ? k[i].get<float>() : 0.0f);
      }
      return out;
    }
    /// Writes the value at `t` (`width` numbers) to `out`; false when there are no keys.
    bool sample(std::size_t width, float t, float* out) const {
      constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
      std::size_t before = none, after = none;
      // upper_bound finds the first time after `t`, so the key before it is the last one at or
      // before `t`, even when several share a time. Halving cannot place a NaN `t`; the scan below
      // then finds nothing before it and settles on the first key.
      if (inOrder && !std::isnan(t)) {
        const auto i = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
        if (i > 0) before = i - 1;
        if (i < times.size()) after = i;
      } else {
        for (std::size_t i = 0; i < times.size(); ++i) {
          if (times[i] <= t)
            before = i;
          else if (after == none)
            after = i;
        }
      }
      if (before == none && after == none) return false;
      const float* b = values.data() + (before == none ? after : before) * width;
      // Outside the keys there is one neighbour and its value is held. Between them it blends:
      // keys [0, 0] and [0.5, 10] at 0.25 give u = 0.5 and a value of 5.
      if (before == none || after == none || times[after] <= times[before]) {
        std::copy(b, b + width, out);
        return true;
      }
      const float* a = values.data() + after * width;
      const float u = (t - times[before]) / (times[after] - times[before]);
      for (std::size_t i = 0; i < width; ++i) out[i] = b[i] + (a[i] - b[i]) * u;
      return true;
    }
  };
  struct Timeline {
    std::size_t bone = 0;
    Keys rotate, translate, scale;
  };

  std::string name;
  float duration = 0;
  std::vector<Timeline> timelines;  // in bone order
};

SkeletonAnimation::SkeletonAnimation() { state_.owner_ = this; }
// Defined here, where Clip is complete: destroying clips_ needs the full type, which the header
// only declares.
SkeletonAnimation::~SkeletonAnimation() = default;

void SkeletonAnimation::describe(FieldVisitor& v) {
  v.field("skeleton", skeleton);
  v.field("skeletonData", skeletonData);
  v.field("initialAnimation", initialAnimation);
  v.field("loop", loop);
  v.field("timeScale", timeScale);
  v.field("sortingOrder", sortingOrder);
  v.field("materialColor", material.color);
}

// Rebuilds everything from `skeleton` and leaves the bones in their setup pose until the next
// pose(). Tracks keep their entries and times, but pictures hung with setSlotTexture() give way to
// those the data names.
void SkeletonAnimation::load() {
  setup_.clear();
  slots_.clear();
  clips_.clear();
  // A parent or a slot's bone is the last bone of that name before it.
  std::unordered_map<std::string, int> byName;
  for (const auto& b : listOf(skeleton, "bones")) {
    Bone bone;
    bone.name = str(b, "name");
    // The parent is looked up before this bone's own name is added, so a parent's index is always
    // lower than its child's; boneMatrix() relies on that to end its walk. A name not seen yet
    // leaves -1, which makes the bone a root.
    if (auto parent = byName.find(str(b, "parent")); parent != byName.end()) bone.parent = parent->second;
    bone.position = {num(b, "x", 0), num(b, "y", 0)};
    bone.rotation = num(b, "rotation", 0);
    bone.scale = {num(b, "scaleX", 1), num(b, "scaleY", 1)};
    byName[bone.name] = static_cast<int>(setup_.size());
    setup_.push_back(bone);
  }
  // A slot whose bone is not found stays on index 0, so there must be at least one bone to hang it
  // from.
  if (setup_.empty()) setup_.push_back({"root", -1, {0, 0}, 0, {1, 1}});
  for (const auto& s : listOf(skeleton, "slots")) {
    Slot slot;
    slot.name = str(s, "name");
    if (auto bone = byName.find(str(s, "bone")); bone != byName.end()) slot.bone = bone->second;
    if (auto texture = s.find("texture"); texture != s.end() && texture->is_string())
      if (Resources* resources = service<Resources>()) slot.texture = resources->texture(texture->get<std::string>());
    slot.offset = {num(s, "x", 0), num(s, "y", 0)};
    slot.rotation = num(s, "rotation", 0);
    slot.size = {num(s, "width", 0), num(s, "height", 0)};
    if (auto c = s.find("color"); c != s.end()) slot.color = colorOf(*c);
    slots_.push_back(slot);
  }
  if (auto animations = skeleton.find("animations"); animations != skeleton.end() && animations->is_object())
    for (const auto& [name, anim] : animations->items()) {
      Clip clip{name, num(anim, "duration", 0), {}};
      // Walks the bones rather than the JSON keys: this puts timelines in bone order, gives bones
      // that share a name the same keys, and drops keys for bones the skeleton does not have.
      if (auto timelines = anim.find("bones"); timelines != anim.end() && timelines->is_object())
        for (std::size_t i = 0; i < setup_.size(); ++i)
          if (auto tl = timelines->find(setup_[i].name); tl != timelines->end()) {
            Clip::Timeline line{i, Clip::Keys::read(*tl, "rotate", 1), Clip::Keys::read(*tl, "translate", 2),
                                Clip::Keys::read(*tl, "scale", 2)};
            if (!line.rotate.times.empty() || !line.translate.times.empty() || !line.scale.times.empty())
              clip.timelines.push_back(std::move(line));
          }
      clips_.push_back(std::move(clip));
    }
  // Entries already on the tracks play what the new data has under their names.
  for (auto& track : state_.tracks_) {
    // The old index pointed into the list just rebuilt. A name that is gone gets -1, which pose()
    // skips.
    track.current.clip = clipIndex(track.current.entry.animation);
    for (auto& e : track.queue) e.clip = clipIndex(e.entry.animation);
  }
  bones_ = setup_;
  local_.resize(bones_.size());
  placeBones();
  loaded_ = true;
}

void SkeletonAnimation::readSkeletonData() {
  Resources* resources = service<Resources>();
  if (skeletonData.empty() || !skeleton.empty() || !resources) return;
  const std::filesystem::path file = resources->root() / "skeletons" / (skeletonData + ".json");
  const auto text = readRegularFile(file, readLimit::kScene);
  // The `false` turns parse exceptions off: broken text comes back as a discarded value. An unread
  // file leaves null, so the one object test below catches every kind of fault.
  nlohmann::json data = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (!data.is_object()) {
    // Keeps make() from also logging each animation as missing when the cause is the file itself.
    unreadable_ = true;
    const std::string fault = !text                 ? text.error()
                              : data.is_discarded() ? file.string() + ": " + jsonFault(*text)
                                                    : file.string() + ": not a skeleton (a JSON object)";
    if (Host* host = service<Host>()) host->reportDataError(printable(fault));
    return;
  }
  skeleton = std::move(data);
}

// The order matters: load() needs what the file gave, SetAnimation() needs the clips, and posing
// at once shows the initial animation before the first update.
void SkeletonAnimation::onCreate() {
  readSkeletonData();
  load();
  if (!initialAnimation.empty()) state_.SetAnimation(0, initialAnimation, loop);
  pose();
}

void SkeletonAnimation::onUpdate() { update(frame().deltaTime()); }

void SkeletonAnimation::update(float seconds) {
  if (!loaded_) load();
  // Delays are counted in the same scaled time as playback: with timeScale 2, a step of 0.1 moves
  // each playing track by 0.2.
  state_.advance(seconds * timeScale);
  pose();
}

int SkeletonAnimation::clipIndex(const std::string& name) const {
  for (std::size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i].name == name) return static_cast<int>(i);
  return -1;
}

bool SkeletonAnimation::hasAnimation(const std::string& name) const { return clipIndex(name) >= 0; }

float SkeletonAnimation::durationOf(const std::string& name) const {
  const int clip = clipIndex(name);
  return clip >= 0 ? clips_[static_cast<std::size_t>(clip)].duration : 0;
}

// Starts from the setup pose each time, so a bone that no playing track keys returns to rest and
// nothing builds up between frames.
void SkeletonAnimation::pose() {
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    bones_[i].position = setup_[i].position;
    bones_[i].rotation = setup_[i].rotation;
    bones_[i].scale = setup_[i].scale;
  }
  // Tracks apply in order; a later track's keys override an earlier one's for the same bone.
  for (const auto& track : state_.tracks_) {
    if (!track.playing || track.current.clip < 0) continue;
    const float t = track.current.entry.time;
    for (const Clip::Timeline& line : clips_[static_cast<std::size_t>(track.current.clip)].timelines) {
      Bone& bone = bones_[line.bone];
      const Bone& base = setup_[line.bone];
      float v[2];
      // Keys are relative to the setup pose: rotation and translation are added, scale is
      // multiplied. Working from `base` makes a later track replace an earlier one: with a setup
      // rotation of 10, keys of 20 and then 5 end at 15, not 35. A channel without keys keeps what
      // earlier tracks set.
      if (line.rotate.sample(1, t, v)) bone.rotation = base.rotation + v[0];
      if (line.translate.sample(2, t, v)) bone.position = base.position + glm::vec2(v[0], v[1]);
      if (line.scale.sample(2, t, v)) bone.scale = base.scale * glm::vec2(v[0], v[1]);
    }
  }
  placeBones();
}

void SkeletonAnimation::placeBones() {
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    const Bone& b = bones_[i];
    const float a = glm::radians(b.rotation), c = math::cos(a), s = math::sin(a);
    // glm takes the numbers column by column, so this scales, then turns, then moves. With scale
    // (2, 1), rotation 90 and position (0, 120), the point (1, 0) goes to (2, 0), (0, 2) and then
    // (0, 122).
    local_[i] = glm::mat3(c * b.scale.x, s * b.scale.x, 0, -s * b.scale.y, c * b.scale.y, 0, b.position.x, b.position.y, 1);
  }
}

// A negative index gives the identity; any other must be below the number of bones, and load() or
// a later pose must have filled the matrices.
glm::mat3 SkeletonAnimation::boneMatrix(int index) const {
  // Multiplied from the bone up to the root, in this order, so the matrices (and the pixels drawn
  // from them) stay the same to the bit.
  glm::mat3 m(1);
  for (int i = index; i >= 0; i = bones_[static_cast<std::size_t>(i)].parent) m = local_[static_cast<std::size_t>(i)] * m;
  return m;
}

bool SkeletonAnimation::setSlotTexture(const std::string& name, TexturePtr texture) {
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
    const float a = glm::radians(slot.rotation), c = math::cos(a), s = math::sin(a);
    // A corner is turned and offset within the slot first, then carried through the bone chain, so
    // the offset turns and scales with the bone.
    const glm::mat3 place = boneMatrix(slot.bone) * glm::mat3(c, s, 0, -s, c, 0, slot.offset.x, slot.offset.y, 1);
    const glm::vec2 h = slot.size * 0.5f;
    TexturedQuad q;
    q.texture = slot.texture;
    q.color = slot.color;
    const glm::vec2 corners[4] = {{-h.x, -h.y}, {-h.x, h.y}, {h.x, h.y}, {h.x, -h.y}};
    for (std::size_t i = 0; i < 4; ++i) q.corners[i] = glm::vec2(place * glm::vec3(corners[i], 1));
    out.push_back(std::move(q));
  }
}

// Growing the list can move the tracks, so the reference holds only until the next resize. Numbers
// skipped over become tracks that are not playing.
SkeletonAnimation::State::Track& SkeletonAnimation::State::track(std::uint32_t index) {
  if (index >= tracks_.size()) tracks_.resize(std::size_t{index} + 1);
  return tracks_[index];
}

std::optional<SkeletonAnimation::State::Entry> SkeletonAnimation::State::make(std::uint32_t track, const std::string& animation,
                                                                              bool looping) {
  if (!owner_->loaded_) owner_->load();
  const int clip = owner_->clipIndex(animation);
  if (clip < 0) {
    auto& said = owner_->missingSaid_;
    if (!owner_->unreadable_ && std::find(said.begin(), said.end(), animation) == said.end()) {
      said.push_back(animation);
      const std::string whose = owner_->skeletonData.empty() ? "" : " \"" + printable(owner_->skeletonData) + "\"";
      if (Log* log = owner_->service<Log>()) log->error("skeleton" + whose + " has no animation \"" + printable(animation) + "\"");
    }
    return std::nullopt;
  }
  Entry e;
  // The serial is raised before use, so 0 stays the empty id. clearTracks() does not reset it,
  // which keeps an old id from matching a later entry.
  e.entry = {animation, looping, 0, 0, owner_->clips_[static_cast<std::size_t>(clip)].duration, {owner_->id(), track, ++serial_}};
  e.clip = clip;
  return e;
}

SkeletonAnimation::TrackEntryId SkeletonAnimation::State::SetAnimation(int index, const std::string& animation, bool looping) {
  const std::uint32_t at = trackIndex(index);
  // Made before the track is touched, so an unknown name leaves the current entry and the queue as
  // they were.
  std::optional<Entry> e = make(at, animation, looping);
  if (!e) return {};
  Track& t = track(at);
  t.playing = true;
  t.current = std::move(*e);
  t.queue.clear();
  return t.current.entry.id;
}

SkeletonAnimation::TrackEntryId SkeletonAnimation::State::AddAnimation(int index, const std::string& animation, bool looping,
                                                                       float delay) {
  const std::uint32_t at = trackIndex(index);
  std::optional<Entry> e = make(at, animation, looping);
  if (!e) return {};
  const TrackEntryId id = e->entry.id;
  Track& t = track(at);
  if (!t.playing && t.queue.empty()) {  // nothing to wait for: it plays after its delay from now
    // A waiting entry counts up from a negative time: a delay of 0.5 starts it at -0.5, and
    // current() reports nothing until it reaches 0.
    e->entry.time = delay > 0 ? -delay : 0;
    t.playing = true;
    t.current = std::move(*e);
  } else {
    const TrackEntry& before = t.queue.empty() ? t.current.entry : t.queue.back().entry;
    // A delay of 0 or less counts from the end of the entry before: duration 1 and delay -0.2 give
    // 0.8. `before` may point into the queue, so it is read ahead of push_back().
    e->entry.delay = delay > 0 ? delay : before.duration + delay;
    t.queue.push_back(std::move(*e));
  }
  return id;
}

std::optional<SkeletonAnimation::TrackEntry> SkeletonAnimation::State::entry(TrackEntryId id) const {
  if (!id || !(id.skeleton == owner_->id()) || id.track >= tracks_.size()) return std::nullopt;
  const Track& t = tracks_[id.track];
  if (t.playing && t.current.entry.id == id) return t.current.entry;
  for (const Entry& e : t.queue)
    if (e.entry.id == id) return e.entry;
  return std::nullopt;
}

std::optional<SkeletonAnimation::TrackEntry> SkeletonAnimation::State::current(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return std::nullopt;
  const Track& t = tracks_[static_cast<std::size_t>(index)];
  if (!t.playing || t.current.entry.time < 0) return std::nullopt;
  return t.current.entry;
}

std::vector<SkeletonAnimation::TrackEntry> SkeletonAnimation::State::queued(int index) const {
  std::vector<TrackEntry> out;
  if (index < 0 || static_cast<std::size_t>(index) >= tracks_.size()) return out;
  for (const Entry& e : tracks_[static_cast<std::size_t>(index)].queue) out.push_back(e.entry);
  return out;
}

void SkeletonAnimation::State::advance(float seconds) {
  for (Track& t : tracks_) {
    if (!t.playing) continue;
    TrackEntry& playing = t.current.entry;
    // The queue is checked before a loop wraps the time: with duration 1 and a follower due at 1,
    // wrapping 1.2 to 0.2 first would miss the follower's start.
    playing.time += seconds;
    // Hand over to queued entries whose start has come; the time past it carries over.
    while (!t.queue.empty() && playing.time >= t.queue.front().entry.delay) {
      // Taken before the move overwrites the entry `playing` refers to. A follower due at 1 begins
      // at 0.2 when the time is 1.2, and one long step can pass through several entries.
      const float over = playing.time - t.queue.front().entry.delay;
      t.current = std::move(t.queue.front());
      t.queue.erase(t.queue.begin());
      playing.time = over;
    }
    if (playing.time < 0) continue;  // still waiting for its delay
    // Testing the duration first keeps a zero out of fmod, which handles steps longer than a loop:
    // 2.5 with duration 1 becomes 0.5.
    if (playing.duration > 0 && playing.time >= playing.duration) {
      if (playing.loop)
        playing.time = std::fmod(playing.time, playing.duration);
      else
        playing.time = playing.duration;  // holds its last pose
    }
  }
}

}  // namespace tinto
