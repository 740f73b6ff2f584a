// Scene objects and their components. A GameObject has a name, a tag, a layer, an active flag, a
// transform and a list of components; a Component is a piece of behaviour attached to one object.
// The world calls a component's lifecycle in this order: onCreate (when its object is first active
// in a loaded scene or instantiated), onEnable, onStart (once, before its first frame callback),
// onUpdate every frame, onFixedUpdate every fixed step, onDisable, onDestroy.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/services.h"
#include "engine/core/transform.h"

namespace tinto {

class Engine;
class World;
class FieldVisitor;

/// Declares a component kind's type name, used by scene files, templates and dumps.
#define TINTO_COMPONENT(Type)                                   \
 public:                                                        \
  static constexpr std::string_view kTypeName = #Type;          \
  std::string_view typeName() const override { return kTypeName; }

class Component {
 public:
  virtual ~Component() = default;
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual std::string_view typeName() const = 0;
  /// Visits every field that scene data sets, cloning copies and the debug dump shows.
  virtual void describe(FieldVisitor&) {}
  /// Visits the run-time state that only the debug dump shows, after the fields: what the
  /// component works out for itself while it runs (counters, flags, values read at set-up). Scene
  /// data never sets it and a copy starts without it.
  virtual void describeState(FieldVisitor&) {}

  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onStart() {}
  virtual void onUpdate() {}
  virtual void onFixedUpdate() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  /// Trigger contacts, found in the fixed steps: this object's 3D collider (or one of the other
  /// object's) is a trigger, and the two begin or end touching. Called on every component of both
  /// objects, once per contact begun and once per contact ended.
  virtual void onTriggerEnter(GameObject& /*other*/) {}
  virtual void onTriggerExit(GameObject& /*other*/) {}
  /// The same for 2D colliders.
  virtual void onTriggerEnter2D(GameObject& /*other*/) {}
  virtual void onTriggerExit2D(GameObject& /*other*/) {}

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  World& world() const;
  /// The engine that runs this component's world (game code; the engine's parts use services()).
  Engine& engine() const;
  /// The services of this component's world (services.h): a service is nullptr without an engine.
  const Services& services() const;
  template <class T>
  T* service() const {
    return services().find<T>();
  }
  /// The frame as the runtime set it up (all zero without an engine).
  const FrameState& frame() const;
  bool enabled() const { return enabled_; }
  /// Switches the component on or off; onEnable / onDisable follow when its object is active.
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  /// True once the world has run onCreate.
  bool created() const { return created_; }
  /// True between the end of the frame in which Destroy was called and never again.
  bool destroyPending() const { return destroyPending_; }
  SlotId id() const { return id_; }
  /// The key under which tweens and routines owned by this component are registered.
  std::uint64_t ownerKey() const;

 private:
  friend class World;
  friend class GameObject;
  GameObject* object_ = nullptr;
  SlotId id_;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
  bool destroyPending_ = false;
};

class GameObject {
 public:
  GameObject(World& world, std::string name);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Activates or deactivates the object; components below it are enabled or disabled.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }
  Engine& engine() const;
  SlotId id() const { return id_; }
  std::uint64_t ownerKey() const;
  /// Template objects are loaded assets: never updated, found or drawn, only copied.
  bool isTemplate() const { return isTemplate_; }
  bool destroyPending() const { return destroyPending_; }
  /// Marks this root object to survive scene loads.
  void setSurvivesSceneLoad(bool survives) { survivesSceneLoad_ = survives; }
  bool survivesSceneLoad() const { return survivesSceneLoad_; }

  /// The slash-separated path from the root: "Canvas/UIPanel/Top".
  std::string path() const;
  /// A descendant by relative path ("RawImage/Image"), active or not; nullptr when absent.
  GameObject* findChild(std::string_view path) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  /// Adds a component; when the object is active its onCreate and onEnable run at once.
  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    auto* c = new T(std::forward<Args>(args)...);
    attach(std::unique_ptr<Component>(c));
    return c;
  }
  /// Adds an already constructed component (scene loading).
  Component* addComponent(std::unique_ptr<Component> component) { return attach(std::move(component)); }
  /// The first component of type T (or derived from it) on this object.
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  /// The first component of type T on this object or below it, in hierarchy order.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (GameObject* child : transform_.children())
      if (auto* t = child->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  /// Every component of type T on this object and below it, in hierarchy order.
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collect<T>(out, includeInactive);
    return out;
  }

 private:
  friend class World;
  friend class Transform;
  Component* attach(std::unique_ptr<Component> component);
  template <class T>
  void collect(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (GameObject* child : transform_.children()) child->collect<T>(out, includeInactive);
  }

  World* world_;
  SlotId id_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set by the world when the object enters the scene
  bool isTemplate_ = false;
  bool destroyPending_ = false;
  bool survivesSceneLoad_ = false;
  bool inScene_ = false;            // false while a loader or cloner is still building it
  bool leaving_ = false;            // being freed: its list is about to drop it
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace tinto
