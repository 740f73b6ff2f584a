// Safe handles to scene objects and components. A handle is a slot index and a generation; it is
// resolved at every use, and destroying an object bumps its slot's generation, so a handle to a
// destroyed object reads as empty instead of dangling. An all-zero handle is empty.
#pragma once

#include <cstdint>

namespace tinto {

class World;
class GameObject;
class Component;

struct SlotId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(const SlotId&, const SlotId&) = default;
};

/// Looks up a live object (nullptr when the slot was freed or reused). Defined by the world.
GameObject* resolveObject(const World* world, SlotId id);
/// Looks up a live component (nullptr when it was destroyed). Defined by the world.
Component* resolveComponent(const World* world, SlotId id);

/// A safe reference to a scene object.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(GameObject* object);  // NOLINT: a pointer converts to its handle
  ObjectRef(const World* world, SlotId id) : world_(world), id_(id) {}

  /// The object, or nullptr once it is destroyed.
  GameObject* get() const { return id_ ? resolveObject(world_, id_) : nullptr; }
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  SlotId id() const { return id_; }
  const World* world() const { return world_; }
  /// Two handles are equal when they name the same slot and generation (both may be dead).
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }

 private:
  const World* world_ = nullptr;
  SlotId id_;
};

/// A safe reference to a component whose type is not known statically.
class ComponentHandle {
 public:
  ComponentHandle() = default;
  ComponentHandle(Component* component);  // NOLINT: a pointer converts to its handle
  ComponentHandle(const World* world, SlotId id) : world_(world), id_(id) {}

  Component* get() const { return id_ ? resolveComponent(world_, id_) : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  SlotId id() const { return id_; }
  const World* world() const { return world_; }
  friend bool operator==(const ComponentHandle& a, const ComponentHandle& b) { return a.id_ == b.id_; }

 private:
  const World* world_ = nullptr;
  SlotId id_;
};

/// A safe reference to a component of type T. Only code that checked the type builds one from a
/// ComponentHandle, so get() can cast statically.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* component) : handle_(component) {}  // NOLINT: a pointer converts to its handle

  T* get() const { return static_cast<T*>(handle_.get()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return handle_.get() != nullptr; }
  ComponentHandle& handle() { return handle_; }
  const ComponentHandle& handle() const { return handle_; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.handle_ == b.handle_; }

 private:
  ComponentHandle handle_;
};

}  // namespace tinto
