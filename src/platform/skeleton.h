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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "platform/fields.h"
#include "platform/object.h"
#include "platform/render.h"

namespace tinto {

class SkeletonAnimation : public Component, public QuadProvider {
  TINTO_COMPONENT(SkeletonAnimation)
 public:
  nlohmann::json skeleton = nlohmann::json::object();
  std::string initialAnimation;
  bool loop = true;
  float timeScale = 1;
  std::int32_t sortingOrder = 0;  // among world objects, as SpriteRenderer::sortingOrder

  struct TrackEntry {
    std::string animation;
    bool loop = false;
    float delay = 0;  // queued entries: seconds into the entry before them
    float time = 0;
    float duration = 0;
  };
  /// The tracks and their queues.
  class State {
   public:
    /// Plays `animation` on `track` at once, replacing the current entry and the queue.
    TrackEntry* SetAnimation(int track, const std::string& animation, bool loop);
    /// Queues `animation` on `track` after what is already there.
    TrackEntry* AddAnimation(int track, const std::string& animation, bool loop, float delay);
    /// The entry playing on `track`, or nullptr.
    const TrackEntry* current(int track) const;
    /// The entries waiting on `track`.
    const std::vector<TrackEntry>& queued(int track) const;
    void clearTracks() { tracks_.clear(); }

   private:
    friend class SkeletonAnimation;
    struct Track {
      bool playing = false;
      TrackEntry entry;
      std::vector<TrackEntry> queue;
    };
    void advance(float seconds);
    Track& track(int index);
    SkeletonAnimation* owner_ = nullptr;
    std::vector<Track> tracks_;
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
  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onUpdate() override;

  State& AnimationState() { return state_; }
  bool hasAnimation(const std::string& name) const;
  float durationOf(const std::string& name) const;
  const std::vector<Bone>& bones() const { return bones_; }
  const std::vector<Slot>& slots() const { return slots_; }
  /// A bone's placement in the component's local space (bone to local).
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
  void pose();

  State state_;
  std::vector<Bone> setup_;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  bool loaded_ = false;
};

}  // namespace tinto
