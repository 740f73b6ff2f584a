// Multicast events. A handler is an object and one of its member functions, and that pair is its
// identity: adding it twice calls it twice, removing it removes the last one added. Raising is safe
// when a handler removes itself or another handler, or adds one: removed entries are marked dead at
// once (a removed handler is never called again, not even later in the same raise) and compacted
// after the outermost raise; handlers added during a raise are first called by the next raise.
// A handler that is a component is held by a safe handle, so a component destroyed without
// unsubscribing is skipped instead of called through a dangling pointer.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"

namespace tinto {

template <class... Args>
class Event {
 public:
  /// Adds `obj->*Fn` as a handler.
  template <auto Fn, class T>
  void add(T* obj) {
    Entry e;
    e.object = obj;
    e.key = &Tag<Fn>::id;
    e.call = [](void* o, Args... a) { (static_cast<T*>(o)->*Fn)(a...); };
    if constexpr (std::is_base_of_v<Component, T>) e.owner = ComponentHandle(obj);
    entries_.push_back(std::move(e));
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
    entries_.push_back(std::move(e));
  }
  /// Removes the last handler added under `key`.
  void remove(const void* key) { removeKey(const_cast<void*>(key), key); }
  /// Calls every live handler in the order they were added.
  void raise(Args... args) {
    ++depth_;
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (entries_[i].dead) continue;
      if (entries_[i].owner.id() && !entries_[i].owner.get()) {
        kill(i);
        continue;
      }
      Entry e = entries_[i];  // the list may grow while the handler runs
      if (e.fn)
        (*e.fn)(args...);
      else
        e.call(e.object, args...);
    }
    if (--depth_ == 0 && dirty_) compact();
  }
  /// True when no live handler is added.
  bool empty() const { return count() == 0; }
  std::size_t count() const {
    std::size_t n = 0;
    for (auto& e : entries_) n += e.dead ? 0 : 1;
    return n;
  }
  void clear() {
    for (std::size_t i = 0; i < entries_.size(); ++i) kill(i);
    if (depth_ == 0) compact();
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
  void kill(std::size_t i) {
    entries_[i].dead = true;
    dirty_ = true;
  }
  void removeKey(void* obj, const void* key) {
    for (std::size_t i = entries_.size(); i-- > 0;) {
      Entry& e = entries_[i];
      if (!e.dead && e.object == obj && e.key == key) {
        kill(i);
        if (depth_ == 0) compact();
        return;
      }
    }
  }
  void compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.dead; });
    dirty_ = false;
  }

  std::vector<Entry> entries_;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace tinto
