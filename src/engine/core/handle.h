// Safe handles to scene objects and components. A handle names its world, a slot index and the
// slot's generation; it is resolved at every use. Destroying an object bumps its slot's generation,
// and a world's id is never reused, so a handle to a destroyed object, or one that outlives its
// world or is shown to another world, reads as empty instead of dangling. An all-zero handle is
// empty. A handle is three integers: copying one allocates nothing.
//
// The rule: pending work and anything kept across a callback hold handles, never raw pointers.
#pragma once

#include <cstdint>

namespace tinto {

class GameObject;
class Component;

struct SlotId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  std::uint32_t world = 0;  // the id of the world that holds the slot
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(const SlotId&, const SlotId&) = default;
};

/// Looks up a live object (nullptr when the slot was freed or reused, or its world is gone).
/// Defined by the world.
GameObject* resolveObject(SlotId id);
/// Looks up a live component (nullptr when it was destroyed, or its world is gone).
Component* resolveComponent(SlotId id);

/// A safe reference to a scene object.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(GameObject* object);  // NOLINT: a pointer converts to its handle
  explicit ObjectRef(SlotId id) : id_(id) {}

  /// The object, or nullptr once it is destroyed.
  GameObject* get() const { return id_ ? resolveObject(id_) : nullptr; }
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  SlotId id() const { return id_; }
  /// Two handles are equal when they name the same world, slot and generation (both may be dead).
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }

 private:
  SlotId id_;
};

/// A safe reference to a component whose type is not known statically.
class ComponentHandle {
 public:
  ComponentHandle() = default;
  ComponentHandle(Component* component);  // NOLINT: a pointer converts to its handle
  explicit ComponentHandle(SlotId id) : id_(id) {}

  Component* get() const { return id_ ? resolveComponent(id_) : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  SlotId id() const { return id_; }
  friend bool operator==(const ComponentHandle& a, const ComponentHandle& b) { return a.id_ == b.id_; }

 private:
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
