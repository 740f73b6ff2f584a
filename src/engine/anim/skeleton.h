// Skeletal animation: a skeleton of bones (each placed relative to its parent), slots that hang a
// picture on a bone, and named animations that key the bones' rotation, position and scale over
// time. Animations play on numbered tracks: setting one replaces what plays on the track; adding
// one queues it behind the current entry (a delay of 0 or less starts it when the current entry
// ends, or completes a loop). Each slot with a picture is drawn as one textured quad, in slot order
// (later slots over earlier ones), centred on its offset from its bone and tinted by its colour
// ("color": "#rrggbb", "#rrggbbaa" or [r, g, b, a] in 0..1). The skeleton is data:
//   {"bones": [{"name": "root"}, {"name": "head", "parent": "root", "x": 0, "y": 120, "rotation": 0,
//               "scaleX": 1, "scaleY": 1}],
//    "slots": [{"name": "face", "bone": "head", "texture": "Ui/Paper/Face", "x": 0, "y": 0,
//               "rotation": 0, "width": 160, "height": 160}],
//    "animations": {"wave": {"duration": 1, "bones": {"head": {"rotate": [[0, 0], [0.5, 10], [1, 0]],
//                   "translate": [[0, 0, 0]], "scale": [[0, 1, 1]]}}}}}
//
// The data is read once, at creation or by load() after code changed `skeleton`, into the form an
// update uses: bones in an array, each after its parent; slots naming their bone by index; each
// animation's keys per bone as arrays of numbers, resolved to the bones they move. Queries and
// updates answer from what was read. An update reads no JSON and looks up no names: its cost
// grows with the bones and their keys, never with their square.
//
// Track entries are named by TrackEntryId (the skeleton, the track and a serial number) and looked
// up at every use: tracks and their queues grow and shrink as animations are set, queued and
// handed over, so nothing here hands out a pointer or reference into them. An id reads as gone
// once its entry has been replaced, handed over to the next one or cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/graphics/draw.h"
#include "engine/graphics/material.h"

namespace tinto {

class SkeletonAnimation : public Component, public QuadProvider, public WithMaterial {
  TINTO_COMPONENT(SkeletonAnimation)
 public:
  nlohmann::json skeleton = nlohmann::json::object();
  /// A skeleton kept in a file of its own: "Shadow/fox" reads assets/skeletons/Shadow/fox.json
  /// when the component is created, unless `skeleton` is given. A missing or malformed file is a
  /// data error naming the file.
  std::string skeletonData;
  std::string initialAnimation;
  bool loop = true;
  float timeScale = 1;
  std::int32_t sortingOrder = 0;  // among world objects, as SpriteRenderer::sortingOrder

  /// Names one track entry. All zero is empty; an empty id equals nullptr, as an empty function does.
  struct TrackEntryId {
    SlotId skeleton;
    std::uint32_t track = 0;
    std::uint32_t serial = 0;  // counts up per skeleton from 1
    explicit operator bool() const { return serial != 0; }
    friend bool operator==(const TrackEntryId&, const TrackEntryId&) = default;
    friend bool operator==(const TrackEntryId& id, std::nullptr_t) { return !id; }
  };
  struct TrackEntry {
    std::string animation;
    bool loop = false;
    float delay = 0;  // queued entries: seconds into the entry before them
    float time = 0;
    float duration = 0;
    TrackEntryId id;
  };
  /// The tracks and their queues.
  class State {
   public:
    /// Plays `animation` on `track` at once, replacing the current entry and the queue; empty when
    /// there is no such animation.
    TrackEntryId SetAnimation(int track, const std::string& animation, bool looping);
    /// Queues `animation` on `track` after what is already there; empty when there is no such animation.
    TrackEntryId AddAnimation(int track, const std::string& animation, bool looping, float delay);
    /// The entry named `id` as it stands, playing or queued; nothing once it is gone.
    std::optional<TrackEntry> entry(TrackEntryId id) const;
    /// The entry playing on `track` (not one still waiting for its delay).
    std::optional<TrackEntry> current(int track) const;
    /// The entries waiting on `track`, in order.
    std::vector<TrackEntry> queued(int track) const;
    void clearTracks() { tracks_.clear(); }

   private:
    friend class SkeletonAnimation;
    struct Entry {
      TrackEntry entry;
      int clip = -1;  // index of its animation among the skeleton's, -1 when it has none
    };
    struct Track {
      bool playing = false;
      Entry current;
      std::vector<Entry> queue;
    };
    void advance(float seconds);
    Track& track(std::uint32_t index);
    /// A new entry for `animation` on `track`; nothing (and an error logged) when there is no such animation.
    std::optional<Entry> make(std::uint32_t track, const std::string& animation, bool looping);
    SkeletonAnimation* owner_ = nullptr;
    std::vector<Track> tracks_;
    std::uint32_t serial_ = 0;
  };

  struct Bone {
    std::string name;
    int parent = -1;
    glm::vec2 position{0};
    float rotation = 0;  // degrees, counter-clockwise
    glm::vec2 scale{1};
  };
  struct Slot {
    std::string name;
    int bone = 0;
    TexturePtr texture;
    glm::vec2 offset{0};
    float rotation = 0;
    glm::vec2 size{0};
    Color color;
  };

  SkeletonAnimation();
  ~SkeletonAnimation() override;
  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onUpdate() override;

  State& AnimationState() { return state_; }
  bool hasAnimation(const std::string& name) const;
  float durationOf(const std::string& name) const;
  const std::vector<Bone>& bones() const { return bones_; }
  const std::vector<Slot>& slots() const { return slots_; }
  /// A bone's placement in the component's local space (bone to local), as the bones are posed.
  glm::mat3 boneMatrix(int bone) const;
  /// Advances the animations by `seconds` and poses the bones.
  void update(float seconds);
  /// Reads the skeleton data again (after code changed `skeleton`).
  void load();
  /// Hangs another picture in the named slot (nullptr hides it); false when there is no such slot.
  bool setSlotTexture(const std::string& slot, TexturePtr texture);
  /// One quad per slot with a picture, in slot order, where the current pose puts it.
  void appendQuads(std::vector<TexturedQuad>& out) const override;
  int quadSortingOrder() const override { return sortingOrder; }

 private:
  struct Clip;  // an animation as read: its keys per bone
  void pose();
  void readSkeletonData();
  void placeBones();
  int clipIndex(const std::string& name) const;

  State state_;
  std::vector<Bone> setup_;
  std::vector<Bone> bones_;
  std::vector<glm::mat3> local_;  // each posed bone to its parent
  std::vector<Slot> slots_;
  std::vector<Clip> clips_;
  bool loaded_ = false;
  bool unreadable_ = false;  // its file's fault is reported: no more errors of its own
  std::vector<std::string> missingSaid_;  // animations asked for and not there, each said once
};

}  // namespace tinto
