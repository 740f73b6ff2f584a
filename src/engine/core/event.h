// Multicast events. A handler is an object and one of its member functions, and that pair is its
// identity: adding it twice calls it twice, removing it removes the last one added. Raising is safe
// when a handler removes itself or another handler, or adds one: removed entries are marked dead at
// once (a removed handler is never called again, not even later in the same raise) and compacted
// after the outermost raise; handlers added during a raise are first called by the next raise.
// A handler that is a component is held by a safe handle, so a component destroyed without
// unsubscribing is skipped instead of called through a dangling pointer. So is a lambda added with
// the component it belongs to (add(owner, fn)): a lambda that uses a component is added that way.
//
// A raise survives the death of the event itself (a button whose click destroys the button): the
// handler list lives in a shared block that the raise holds on to, and destroying the event removes
// every handler, so the rest of that raise calls nobody and touches only the block.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace tinto {

template <class... Args>
class Event {
 public:
  Event() = default;
  ~Event() {
    if (list_) list_->killAll();
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  /// Adds `obj->*Fn` as a handler.
  template <auto Fn, class T>
  void add(T* obj) {
    Entry e;
    e.object = obj;
    e.key = &Tag<Fn>::id;
    e.call = [](void* o, Args... a) { (static_cast<T*>(o)->*Fn)(a...); };
    if constexpr (std::is_base_of_v<Component, T>) e.owner = ComponentHandle(obj);
    list().entries.push_back(std::move(e));
  }
  /// Removes the last added handler `obj->*Fn`; does nothing when there is none.
  template <auto Fn, class T>
  void remove(T* obj) {
    removeKey(obj, &Tag<Fn>::id);
  }
  /// Adds a free function or lambda under an identity `key` (any address the caller owns).
  void add(const void* key, std::function<void(Args...)> fn) {
    Entry e;
    e.object = const_cast<void*>(key);
    e.key = key;
    e.fn = std::make_shared<std::function<void(Args...)>>(std::move(fn));
    list().entries.push_back(std::move(e));
  }
  /// Adds a lambda that belongs to `owner` and may use it: once the owner is destroyed it is
  /// skipped, as the owner's member functions are. The owner is its identity (remove(owner)).
  void add(Component* owner, std::function<void(Args...)> fn) {
    add(static_cast<const void*>(owner), std::move(fn));
    list().entries.back().owner = ComponentHandle(owner);
  }
  /// Removes the last handler added under `key`.
  void remove(const void* key) { removeKey(const_cast<void*>(key), key); }
  /// Removes the last lambda added with `owner` (the same pointer as add's, whatever the caller's type).
  void remove(Component* owner) { remove(static_cast<const void*>(owner)); }
  /// Calls every live handler in the order they were added.
  void raise(Args... args) {
    if (!list_) return;
    const std::shared_ptr<List> list = list_;  // outlives this event if a handler destroys it
    ++list->depth;
    const std::size_t n = list->entries.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (list->entries[i].dead) continue;
      if (list->entries[i].owner.id() && !list->entries[i].owner.get()) {
        list->kill(i);
        continue;
      }
      Entry e = list->entries[i];  // the list may grow while the handler runs
      if (e.fn)
        (*e.fn)(args...);
      else
        e.call(e.object, args...);
    }
    if (--list->depth == 0 && list->dirty) list->compact();
  }
  /// True when no live handler is added.
  bool empty() const { return count() == 0; }
  std::size_t count() const {
    std::size_t n = 0;
    if (list_)
      for (auto& e : list_->entries) n += e.dead ? 0 : 1;
    return n;
  }
  void clear() {
    if (list_) list_->killAll();
  }

 private:
  template <auto Fn>
  struct Tag {
    static inline const char id = 0;
  };
  struct Entry {
    void* object = nullptr;
    const void* key = nullptr;
    void (*call)(void*, Args...) = nullptr;
    std::shared_ptr<std::function<void(Args...)>> fn;
    ComponentHandle owner;
    bool dead = false;
  };
  // The handlers and the raise bookkeeping, shared with every raise in progress.
  struct List {
    std::vector<Entry> entries;
    int depth = 0;  // raises in progress
    bool dirty = false;

    void kill(std::size_t i) {
      entries[i].dead = true;
      dirty = true;
      if (depth == 0) compact();
    }
    void killAll() {
      for (Entry& e : entries) e.dead = true;
      dirty = true;
      if (depth == 0) compact();
    }
    void compact() {
      std::erase_if(entries, [](const Entry& e) { return e.dead; });
      dirty = false;
    }
  };
  List& list() {
    if (!list_) list_ = std::make_shared<List>();
    return *list_;
  }
  void removeKey(void* obj, const void* key) {
    if (!list_) return;
    for (std::size_t i = list_->entries.size(); i-- > 0;) {
      const Entry& e = list_->entries[i];
      if (!e.dead && e.object == obj && e.key == key) {
        list_->kill(i);
        return;
      }
    }
  }

  std::shared_ptr<List> list_;  // made by the first add
};

}  // namespace tinto
