// The world: every live object and component, their slots and generations, the scene's root
// objects, lookup by name, path and tag, deferred destruction, cloning and the lifecycle calls.
// Destroy takes effect at one flush point at the end of the frame; until then the object is still
// found and its handlers still run. Objects created during an update start in the next frame.
//
// Lifetimes are safe by construction, not by care:
// - Game code runs inside callbacks (lifecycle calls, pointer handlers, event raises, tweens,
//   routines); each is wrapped in a CallbackScope. While one is open, nothing in the scene is freed:
//   destroyImmediate of a scene object becomes the end-of-frame destroy (and logs an error, since
//   the caller asked for something it cannot have), and flushDestroys / unloadScene are refused
//   with a logged error. So no object or component dies under a callback still on the stack.
// - Immediate destruction is for loaders, tests and the frame's own flush point. Detached trees
//   that never entered the scene (a loader's half-built objects) ran no callbacks and may be freed
//   at once from anywhere.
// - Whatever the world keeps across a callback it holds by handle and looks up again afterwards.
// - Each world has an id from a counter that never repeats; handles carry it (see handle.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"

namespace tinto {

class ComponentRegistry;

class World {
 public:
  explicit World(Engine* engine = nullptr, const ComponentRegistry* registry = nullptr);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Engine& engine() const;
  bool hasEngine() const { return engine_ != nullptr; }
  /// The services of the engine that runs this world (none without one).
  Services& services() { return services_; }
  const Services& services() const { return services_; }
  /// The frame as the engine set it up; all zero without an engine.
  const FrameState& frame() const;
  /// This world's id, which no other world in the process has had or will have (never 0).
  std::uint32_t id() const { return id_; }
  /// The live world with this id, or nullptr when there is none (any more).
  static World* withId(std::uint32_t id);

  /// Marks a stretch of code that calls into game code (see the rule above). Scopes nest.
  class CallbackScope {
   public:
    explicit CallbackScope(const World& world) : world_(world) { ++world_.callbackDepth_; }
    ~CallbackScope() { --world_.callbackDepth_; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

   private:
    const World& world_;
  };
  /// True while a callback runs.
  bool inCallback() const { return callbackDepth_ > 0; }
  const ComponentRegistry* registry() const { return registry_; }

  /// Creates an active object, in the scene at once: at the root, or as the last child of `parent`.
  GameObject* createObject(std::string name, GameObject* parent = nullptr);
  /// Creates an object that is not in the scene yet (loaders build a tree, then call enterScene).
  GameObject* createDetached(std::string name);
  /// Puts a detached tree into the scene (at the root unless it has a parent) and runs onCreate and
  /// onEnable for its active objects, after every flag of the tree is set, so that lookups made by
  /// onCreate see the whole tree.
  void enterScene(GameObject* root);
  /// Marks a detached tree as a loaded template (never in the scene; only copied).
  void markTemplate(GameObject* root);

  /// Destroys the object and everything below it at the end of the frame.
  void destroy(GameObject* object);
  /// Destroys the component at the end of the frame.
  void destroy(Component* component);
  /// Destroys at once (loaders, templates, tests). Callbacks run; handles go empty. Inside a
  /// callback a scene object is destroyed at the end of the frame instead, and an error is logged.
  void destroyImmediate(GameObject* object);
  /// Carries out pending destroys (the frame's flush point). Refused inside a callback.
  void flushDestroys();
  /// Destroys every scene root that is not marked to survive scene loads. Refused inside a callback.
  void unloadScene();
  /// Destroys every scene root, those marked to survive scene loads too (the end of a run, tests).
  void clear();

  /// Copies `original` (a template or a live object) with all its components and their field values;
  /// references inside the copied tree point to the copy, others are kept. With a parent the copy
  /// keeps the original's local placement under it; at the root it takes the original's world
  /// placement. The copy's root is named like the original with "(Clone)" appended.
  GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr);

  /// Root objects of the scene in order (objects that survive scene loads included).
  const std::vector<GameObject*>& roots() const { return roots_; }
  /// An active object by name (the first in hierarchy order) or by slash-separated path
  /// ("A/B/C": an object C whose parent is B whose parent is A, at any depth; "/A/B": A is a root).
  GameObject* find(std::string_view nameOrPath) const;
  /// The first active object with the tag, in hierarchy order.
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  /// Calls fn for every scene object in hierarchy order (depth first, siblings in order). fn is a
  /// callback: what it destroys goes at the flush point, so every object of the walk is still
  /// there when its turn comes.
  void forEach(const std::function<void(GameObject&)>& fn) const;
  /// The first active component of type T in hierarchy order.
  template <class T>
  T* findComponent() const {
    for (GameObject* root : roots_)
      if (auto* t = root->getComponentInChildren<T>()) return t;
    return nullptr;
  }

  /// Lifecycle steps, driven by the frame loop.
  void runStarts();
  void runUpdates();
  void runFixedUpdates();
  /// Called with the owner key of every destroyed object and component (tweens and routines die).
  void setOwnerDestroyedHook(std::function<void(std::uint64_t)> hook) { ownerDestroyed_ = std::move(hook); }
  /// Called with the owner key of every component whose object leaves the active hierarchy.
  void setOwnerDeactivatedHook(std::function<void(std::uint64_t)> hook) { ownerDeactivated_ = std::move(hook); }

  GameObject* objectAt(SlotId id) const;
  Component* componentAt(SlotId id) const;
  std::size_t objectCount() const { return liveObjects_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  struct ObjectSlot {
    std::unique_ptr<GameObject> object;
    std::uint32_t generation = 1;
  };
  struct ComponentSlot {
    Component* component = nullptr;
    std::uint32_t generation = 1;
  };

  SlotId allocObject(std::unique_ptr<GameObject> object);
  void registerComponent(Component* c);
  void detachFromParent(GameObject* object);
  void attachTo(GameObject* object, GameObject* parent);
  void refreshActive(GameObject* root);
  void wake(const std::vector<ObjectRef>& objects);
  void componentEnabledChanged(Component* c);
  void callEnable(Component* c);
  void callDisable(Component* c);
  void freeTree(GameObject* object);
  bool refusedInCallback(const std::string& what);
  /// Destroys trees at once: every callback of every tree first, then the memory.
  void destroyTreesNow(const std::vector<ObjectRef>& roots);
  /// The callbacks of a tree that goes (onDisable, onDestroy), in hierarchy order.
  void retireTree(GameObject* root);
  void destroyRoots(bool survivorsToo);
  GameObject* cloneTree(const GameObject& src, std::unordered_map<std::uint32_t, SlotId>& objects,
                        std::unordered_map<std::uint32_t, SlotId>& components);

  Engine* engine_;
  Services services_;
  const ComponentRegistry* registry_;
  std::uint32_t id_;
  mutable int callbackDepth_ = 0;  // bookkeeping, not state: a const walk opens a scope too
  std::vector<ObjectSlot> objects_;
  std::vector<std::uint32_t> freeObjects_;
  std::vector<ComponentSlot> components_;
  std::vector<std::uint32_t> freeComponents_;
  std::size_t liveObjects_ = 0;
  std::vector<GameObject*> roots_;
  std::vector<ComponentHandle> behaviours_;  // creation order: the update order
  std::vector<ComponentHandle> startQueue_;
  std::vector<ObjectRef> destroyObjects_;
  std::vector<ComponentHandle> destroyComponents_;
  std::function<void(std::uint64_t)> ownerDestroyed_;
  std::function<void(std::uint64_t)> ownerDeactivated_;
};

/// Owner keys: objects and components never share one (the top bit tells them apart).
inline std::uint64_t objectOwnerKey(SlotId id) {
  return (std::uint64_t{1} << 63) | (std::uint64_t{id.generation} << 32) | id.index;
}
inline std::uint64_t componentOwnerKey(SlotId id) { return (std::uint64_t{id.generation} << 32) | id.index; }

}  // namespace tinto
