/*
 * Keeps objects and components in slot tables and hands out ids of index, generation and world,
 * which are checked on each lookup. A tree is built detached, gets its flags and update entries
 * when it enters the scene, and is then woken: onCreate, onEnable, and a place in the start queue.
 * Destruction runs the other way, with the callbacks of all doomed trees first and their memory
 * after. Since callbacks can change the world at any moment, loops work on snapshots of handles
 * and look each one up again before use. The callback depth decides whether freeing is allowed or
 * must wait.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <cassert>

#include "engine/core/fields.h"
#include "engine/core/internal/slots.h"
#include "engine/core/log.h"

namespace tinto {

namespace {
// The live worlds. There are one or two at a time (an engine's, a test's own), so a scan is the
// fastest lookup. Worlds are made and dropped on the main thread, never while other threads
// resolve handles.
std::vector<World*>& liveWorlds() {
  static std::vector<World*> worlds;
  return worlds;
}
// Incremented before use, so the first world gets id 1 and an id of 0 matches no world.
std::uint32_t lastWorldId = 0;
}  // namespace

// Returns nullptr once the world's destructor has begun, because that takes the world off the list
// first. Handle lookups rely on this to read as empty instead of reaching into a dying world.
World* World::withId(std::uint32_t id) {
  for (World* w : liveWorlds())
    if (w->id_ == id) return w;
  return nullptr;
}

GameObject* resolveObject(SlotId id) {
  const World* w = World::withId(id.world);
  return w ? w->objectAt(id) : nullptr;
}
Component* resolveComponent(SlotId id) {
  const World* w = World::withId(id.world);
  return w ? w->componentAt(id) : nullptr;
}

World::World(Engine* engine, const ComponentRegistry* registry)
    : engine_(engine), registry_(registry), id_(++lastWorldId) {
  objects_.emplace_back();     // slot 0 stays empty so that an all-zero handle never resolves
  components_.emplace_back();
  // Registered last, once both tables have their reserved slot 0.
  liveWorlds().push_back(this);
}

World::~World() {
  // Handles into this world read as empty from here on, also in the destructors below.
  std::erase(liveWorlds(), this);
  // Free everything without callbacks: the engine that components would call is going away.
  roots_.clear();
  // Objects own their components, so this frees both. It is done here and not left to the members'
  // own destruction because components_ is declared after objects_ and would be gone before the
  // objects were.
  for (auto& slot : objects_) slot.object.reset();
}

// The fallback is a static, so the returned reference stays valid when no FrameState service is
// registered.
const FrameState& World::frame() const {
  static const FrameState none{0, 0, glm::ivec2(0), glm::vec2(0), false, false, false};
  const FrameState* state = services_.find<const FrameState>();
  return state ? *state : none;
}

// Precondition: the world was built with an engine. Code that may run in a bare world asks
// hasEngine() first.
Engine& World::engine() const {
  assert(engine_ && "this world has no engine");
  return *engine_;
}

// An id resolves only if world, index and generation all match. The generation tells a slot's
// present tenant from an earlier one: an id {5, 1} finds nothing once slot 5 has moved on to
// generation 2.
GameObject* World::objectAt(SlotId id) const {
  if (id.world != id_ || id.index == 0 || id.index >= objects_.size()) return nullptr;
  const ObjectSlot& s = objects_[id.index];
  return s.generation == id.generation ? s.object.get() : nullptr;
}

Component* World::componentAt(SlotId id) const {
  if (id.world != id_ || id.index == 0 || id.index >= components_.size()) return nullptr;
  const ComponentSlot& s = components_[id.index];
  return s.generation == id.generation ? s.component : nullptr;
}

SlotId World::allocObject(std::unique_ptr<GameObject> object) {
  const std::uint32_t index = takeSlot(objects_, freeObjects_);
  // Bound only after takeSlot, so that growth of the table there cannot leave the reference
  // dangling.
  ObjectSlot& s = objects_[index];
  object->id_ = {index, s.generation, id_};
  s.object = std::move(object);
  ++liveObjects_;
  return s.object->id_;
}

// The table holds a plain pointer, since the owning pointer sits in the object's component list.
// Whoever frees a component must therefore clear its slot as well.
void World::registerComponent(Component* c) {
  const std::uint32_t index = takeSlot(components_, freeComponents_);
  components_[index].component = c;
  c->id_ = {index, components_[index].generation, id_};
}

// The world owns the object through its slot; the pointer returned is only a view. The object is
// in neither roots_ nor a parent's list yet.
GameObject* World::createDetached(std::string name) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = object.get();
  allocObject(std::move(object));
  return raw;
}

GameObject* World::createObject(std::string name, GameObject* parent) {
  GameObject* o = createDetached(std::move(name));
  if (parent) attachTo(o, parent);
  // Under a detached parent the new object stays detached too, and enters together with the
  // parent's tree.
  if (!parent || parent->inScene_) enterScene(o);
  return o;
}

// Only links the two; it neither removes the object from an earlier list nor updates active flags.
// A detached object without a parent is put in no list, because enterScene adds it to the roots.
void World::attachTo(GameObject* object, GameObject* parent) {
  object->transform_.parent_ = parent;
  if (parent)
    parent->transform_.children_.push_back(object);
  else if (object->inScene_)
    roots_.push_back(object);
}

void World::detachFromParent(GameObject* object) {
  // The list must be picked before parent_ is cleared: without a parent the object is looked for
  // among the roots.
  auto& list = object->transform_.parent_ ? object->transform_.parent_->transform_.children_ : roots_;
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
  object->transform_.parent_ = nullptr;
}

void World::markTemplate(GameObject* root) {
  root->isTemplate_ = true;
  for (GameObject* c : root->transform_.children_) markTemplate(c);
}

namespace {
// Takes a snapshot by handle, because a callback may add components to the list while the caller
// is walking it.
std::vector<ComponentHandle> handlesOf(const GameObject* o) {
  std::vector<ComponentHandle> v;
  for (auto& c : o->components()) v.emplace_back(c.get());
  return v;
}

// Parents come before their children. The active flags depend on this order, since a child's flag
// is worked out from its parent's.
void preorder(GameObject* o, std::vector<GameObject*>& out) {
  out.push_back(o);
  for (GameObject* c : o->transform().children()) preorder(c, out);
}
}  // namespace

// Precondition: the tree is not in the scene. The first loop runs no game code, so the flags and
// update entries of the whole tree are in place before wake makes the first callback.
void World::enterScene(GameObject* root) {
  assert(!root->inScene_);
  if (!root->transform_.parent_) roots_.push_back(root);
  std::vector<GameObject*> tree;
  preorder(root, tree);
  std::vector<ObjectRef> refs;
  for (GameObject* o : tree) {
    GameObject* p = o->transform_.parent_;
    o->inScene_ = true;
    o->activeInHierarchy_ = o->activeSelf_ && (!p || p->activeInHierarchy_);
    refs.emplace_back(o);
    // Components join the update list here and not when they are attached, so a detached tree gets
    // no updates.
    for (auto& c : o->components_) behaviours_.emplace_back(c.get());
  }
  wake(refs);
}

void World::wake(const std::vector<ObjectRef>& objects) {
  const CallbackScope busy(*this);
  for (const ObjectRef& ref : objects) {
    GameObject* o = ref.get();
    // An earlier object's callback may have destroyed or deactivated this one.
    if (!o || !o->activeInHierarchy_) continue;
    for (const ComponentHandle& h : handlesOf(o)) {
      Component* c = h.get();
      if (!c || !c->object_->activeInHierarchy_) continue;  // an earlier callback may have changed things
      if (!c->created_) {
        // Set before the call, so that a nested wake during onCreate does not run it a second
        // time.
        c->created_ = true;
        c->onCreate();
      }
      // Looked up again after onCreate. The enabledCalled_ test keeps onEnable from running twice
      // if onCreate already led to it.
      if ((c = h.get()) && !c->enabledCalled_ && c->isActiveAndEnabled()) callEnable(c);
    }
  }
}

void World::callEnable(Component* c) {
  const CallbackScope busy(*this);
  const ComponentHandle h(c);
  // Set before onEnable, so that a switch-off arriving during the callback is seen as a change and
  // gets its onDisable.
  c->enabledCalled_ = true;
  c->onEnable();
  // A component switched off and on before its first start can be queued twice; runStarts skips
  // the second entry through started_.
  if ((c = h.get()) && !c->started_) startQueue_.push_back(h);
}

// Leaves started_ alone, so a component that is enabled again later does not get a second onStart.
void World::callDisable(Component* c) {
  const CallbackScope busy(*this);
  c->enabledCalled_ = false;
  c->onDisable();
}

// Acts only when enabled_ and enabledCalled_ disagree, which makes repeated calls harmless. In an
// inactive object nothing happens now; wake reads enabled_ when the object becomes active.
void World::componentEnabledChanged(Component* c) {
  GameObject* o = c->object_;
  if (!o->inScene_ || !o->activeInHierarchy_) return;
  if (c->enabled_ && !c->enabledCalled_)
    callEnable(c);
  else if (!c->enabled_ && c->enabledCalled_)
    callDisable(c);
}

void World::refreshActive(GameObject* root) {
  const CallbackScope busy(*this);  // the deactivation hook ends routines, whose guards are game code
  std::vector<GameObject*> tree;
  preorder(root, tree);
  std::vector<ObjectRef> woke, slept;
  // Settles all flags before any callback. With a root switched off, a child with activeSelf_ true
  // still gets now = false, because its parent's flag was updated just before.
  for (GameObject* o : tree) {
    GameObject* p = o->transform_.parent_;
    const bool now = o->inScene_ && o->activeSelf_ && (!p || p->activeInHierarchy_);
    if (now == o->activeInHierarchy_) continue;
    o->activeInHierarchy_ = now;
    (now ? woke : slept).emplace_back(o);
  }
  // Objects that went inactive are handled before those that woke.
  for (const ObjectRef& ref : slept) {
    GameObject* o = ref.get();
    if (!o) continue;
    std::vector<ComponentHandle> comps = handlesOf(o);
    for (const ComponentHandle& h : comps) {
      Component* c = h.get();
      if (c && c->enabledCalled_) callDisable(c);
      // Told for disabled components too, since something they own may still be running.
      if (ownerDeactivated_ && (c = h.get())) ownerDeactivated_(c->ownerKey());
    }
  }
  wake(woke);
}

// Ignores null, objects already pending and templates. The pending flag keeps an object from being
// queued twice.
void World::destroy(GameObject* object) {
  if (!object || object->destroyPending_ || object->isTemplate_) return;
  object->destroyPending_ = true;
  destroyObjects_.emplace_back(object);
}

void World::destroy(Component* component) {
  if (!component || component->destroyPending_) return;
  component->destroyPending_ = true;
  destroyComponents_.emplace_back(component);
}

// Returns true when the caller must give up. The Log service is optional; without it the refusal
// is silent.
bool World::refusedInCallback(const std::string& what) {
  if (!inCallback()) return false;
  if (Log* log = services_.find<Log>()) log->error(what + " inside a callback: refused (the frame's flush point does it)");
  return true;
}

void World::flushDestroys() {
  if (refusedInCallback("flushDestroys")) return;
  const CallbackScope busy(*this);
  bool any = false;
  // Callbacks may queue further destroys, so rounds go on until both queues are empty. Each queue
  // is swapped into a local first, so additions land in a fresh list and not in the one being
  // walked.
  while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
    any = true;
    std::vector<ComponentHandle> comps;
    comps.swap(destroyComponents_);
    for (const ComponentHandle& h : comps) {
      Component* c = h.get();
      if (c && c->enabledCalled_) callDisable(c);
      if ((c = h.get()) && c->created_) c->onDestroy();
      if (!(c = h.get())) continue;
      if (ownerDestroyed_) ownerDestroyed_(c->ownerKey());
      GameObject* o = c->object_;
      // The slot is emptied before the erase below frees the component, so handles to it already
      // read as empty while its destructor runs.
      components_[c->id_.index].component = nullptr;
      releaseSlot(components_, freeComponents_, c->id_.index);
      auto& list = o->components_;
      list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; }), list.end());
    }
    std::vector<ObjectRef> objs;
    objs.swap(destroyObjects_);
    destroyTreesNow(objs);
  }
  if (any) {
    // remove_if keeps the order of the rest, and with it the update order. Shrinking the list is
    // possible here because the update loops hold a callback scope, in which this method is
    // refused.
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), [](auto& h) { return !h.get(); }),
                      behaviours_.end());
  }
}

void World::destroyImmediate(GameObject* object) {
  if (!object) return;
  if (object->inScene_ && inCallback()) {
    if (Log* log = services_.find<Log>())
      log->error("destroyImmediate(" + object->path() + ") inside a callback: destroyed at the end of the frame instead");
    destroy(object);
    return;
  }
  // Reached outside callbacks, or for a detached tree at any time.
  destroyTreesNow({ObjectRef(object)});
}

void World::destroyTreesNow(const std::vector<ObjectRef>& roots) {
  const CallbackScope busy(*this);
  for (const ObjectRef& r : roots)
    if (GameObject* o = r.get()) retireTree(o);
  // The callbacks above could not free anything, but what is kept across them is looked up again.
  // Each list that holds doomed objects loses them in one pass, however many they are: a scene of
  // many roots unloads in time linear in them.
  std::vector<GameObject*> doomed, parents;
  // The same object may be listed twice, or together with one of its ancestors. leaving_ admits
  // each one once, and a listed child is unlinked from its parent below, so freeTree does not
  // reach it a second time.
  for (const ObjectRef& r : roots)
    if (GameObject* o = r.get(); o && !o->leaving_) {
      o->leaving_ = true;
      doomed.push_back(o);
      if (GameObject* p = o->transform_.parent_) parents.push_back(p);
    }
  const auto leaving = [](const GameObject* o) { return o->leaving_; };
  std::erase_if(roots_, leaving);
  // Sorting and removing duplicates means each parent's list is scanned once: 100 doomed siblings
  // cost one pass, not 100.
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (GameObject* p : parents) std::erase_if(p->transform_.children_, leaving);
  for (GameObject* o : doomed) {
    // The parent may itself be doomed and freed earlier in this loop.
    o->transform_.parent_ = nullptr;
    freeTree(o);
  }
}

// Runs callbacks but frees nothing. The enabledCalled_ and created_ flags make a second visit
// harmless, as when both a parent and its child are listed.
void World::retireTree(GameObject* root) {
  std::vector<GameObject*> tree;
  preorder(root, tree);
  std::vector<ObjectRef> refs(tree.begin(), tree.end());
  for (const ObjectRef& ref : refs) {
    GameObject* o = ref.get();
    if (!o) continue;
    o->destroyPending_ = true;
    std::vector<ComponentHandle> comps = handlesOf(o);
    for (const ComponentHandle& h : comps) {
      Component* c = h.get();
      if (c && c->enabledCalled_) callDisable(c);
      if ((c = h.get()) && c->created_) {
        c->created_ = false;  // onDestroy runs once, even if the component was already queued
        c->onDestroy();
      }
    }
  }
}

// Frees children first, and expects the caller to have unlinked the top object from its parent or
// the roots. The owner hook runs while the component or object still exists.
void World::freeTree(GameObject* object) {
  for (GameObject* child : object->transform_.children_) freeTree(child);
  object->transform_.children_.clear();
  for (auto& c : object->components_) {
    if (ownerDestroyed_) ownerDestroyed_(c->ownerKey());
    components_[c->id_.index].component = nullptr;
    releaseSlot(components_, freeComponents_, c->id_.index);
  }
  if (ownerDestroyed_) ownerDestroyed_(object->ownerKey());
  const std::uint32_t index = object->id_.index;
  // Moved out so that the slot is already released when the object is destroyed, which happens at
  // the end of this function.
  std::unique_ptr<GameObject> doomed = std::move(objects_[index].object);
  releaseSlot(objects_, freeObjects_, index);
  --liveObjects_;
}

void World::unloadScene() { destroyRoots(false); }

void World::clear() { destroyRoots(true); }

void World::destroyRoots(bool survivorsToo) {
  if (refusedInCallback(survivorsToo ? "clear" : "unloadScene")) return;
  // Earlier requests are settled first, so the list of roots is taken from a scene with nothing
  // pending.
  flushDestroys();
  std::vector<ObjectRef> doomed;
  for (GameObject* r : roots_)
    if (survivorsToo || !r->survivesSceneLoad_) doomed.emplace_back(r);
  destroyTreesNow(doomed);
  // Carries out what the callbacks of the dying trees queued.
  flushDestroys();
  startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), [](auto& h) { return !h.get(); }),
                    startQueue_.end());
}

// Builds a detached copy and records, for each source slot index, the id of its counterpart. Field
// values wait until the whole tree exists, because a reference may point to an object not yet
// copied. isTemplate_ is not copied, so the copy of a template can enter the scene.
GameObject* World::cloneTree(const GameObject& src, std::unordered_map<std::uint32_t, SlotId>& objects,
                             std::unordered_map<std::uint32_t, SlotId>& components) {
  GameObject* copy = createDetached(src.name_);
  copy->tag_ = src.tag_;
  copy->layer_ = src.layer_;
  copy->activeSelf_ = src.activeSelf_;
  const Transform& st = src.transform_;
  Transform& ct = copy->transform_;
  ct.localPosition_ = st.localPosition_;
  ct.localRotation_ = st.localRotation_;
  ct.localScale_ = st.localScale_;
  ct.hasRect_ = st.hasRect_;
  ct.size_ = st.size_;
  ct.pivot_ = st.pivot_;
  objects[src.id_.index] = copy->id_;
  for (auto& c : src.components_) {
    std::unique_ptr<Component> made = registry_ ? registry_->create(c->typeName()) : nullptr;
    assert(made && "every component kind that can be copied is registered");
    if (!made) continue;
    made->enabled_ = c->enabled_;
    Component* raw = copy->attach(std::move(made));
    components[c->id_.index] = raw->id_;
  }
  for (GameObject* child : st.children_) {
    GameObject* cc = cloneTree(*child, objects, components);
    attachTo(cc, copy);
  }
  return copy;
}

GameObject* World::instantiate(const GameObject& original, GameObject* parent) {
  std::unordered_map<std::uint32_t, SlotId> objects, components;
  GameObject* copy = cloneTree(original, objects, components);
  auto remapObject = [&](ObjectRef r) {
    // Only a reference that still resolves is remapped. A stale one could carry the same index as
    // a copied object and would wrongly come to life in the copy.
    if (!r.get() || r.id().world != id_) return r;
    auto it = objects.find(r.id().index);
    return it == objects.end() ? r : ObjectRef(it->second);
  };
  auto remapComponent = [&](ComponentHandle h) {
    if (!h.get() || h.id().world != id_) return h;
    auto it = components.find(h.id().index);
    return it == components.end() ? h : ComponentHandle(it->second);
  };
  const std::function<ObjectRef(ObjectRef)> ro = remapObject;
  const std::function<ComponentHandle(ComponentHandle)> rc = remapComponent;
  // Walk both trees in step: the copy has the same shape and component order as the original.
  std::vector<GameObject*> from, to;
  preorder(const_cast<GameObject*>(&original), from);
  preorder(copy, to);
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    auto& fc = from[i]->components_;
    auto& tc = to[i]->components_;
    for (std::size_t k = 0; k < fc.size() && k < tc.size(); ++k) applyFields(*tc[k], snapshotFields(*fc[k]), ro, rc);
  }
  // Values are in place and the source has been walked before the copy is linked anywhere, so an
  // object can be instantiated beneath itself, and onCreate sees the copied fields.
  copy->name_ += "(Clone)";
  if (parent) {
    attachTo(copy, parent);
  } else {
    // Without a parent, local and world placement are the same. An original at local x 2 under an
    // unrotated, unscaled parent at x 10 gives a copy at 12.
    copy->transform_.localPosition_ = original.transform_.position();
    copy->transform_.localRotation_ = original.transform_.rotation();
    copy->transform_.localScale_ = original.transform_.lossyScale();
  }
  if (!parent || parent->inScene_) enterScene(copy);
  return copy;
}

namespace {
// Compares from the last part upwards. For "A/B/C" the object must be named C, its parent B and
// the next one A; `at` then rests on A, which must have no parent if the path is anchored.
bool matchesPath(const GameObject* o, const std::vector<std::string_view>& parts, bool anchored) {
  const GameObject* at = o;
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (!at || at->name() != parts[i]) return false;
    if (i > 0) at = at->transform().parent();
  }
  return !anchored || at->transform().parent() == nullptr;
}

GameObject* findIn(GameObject* o, const std::vector<std::string_view>& parts, bool anchored) {
  // An inactive object hides its whole subtree, so the search need not go below it.
  if (!o->activeInHierarchy()) return nullptr;
  if (matchesPath(o, parts, anchored)) return o;
  for (GameObject* c : o->transform().children())
    if (GameObject* f = findIn(c, parts, anchored)) return f;
  return nullptr;
}
}  // namespace

GameObject* World::find(std::string_view nameOrPath) const {
  bool anchored = false;
  if (!nameOrPath.empty() && nameOrPath.front() == '/') {
    anchored = true;
    nameOrPath.remove_prefix(1);
  }
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t slash = nameOrPath.find('/');
    // The parts are views into the caller's text. Without a further slash, substr takes all that
    // is left, so there is at least one part.
    parts.push_back(nameOrPath.substr(0, slash));
    if (slash == std::string_view::npos) break;
    nameOrPath.remove_prefix(slash + 1);
  }
  for (GameObject* r : roots_)
    if (GameObject* f = findIn(r, parts, anchored)) return f;
  return nullptr;
}

// The walk uses a snapshot, so objects that fn creates are not visited and moving objects about
// does not disturb it.
void World::forEach(const std::function<void(GameObject&)>& fn) const {
  const CallbackScope busy(*this);  // nothing the walk still has to visit is freed under it
  std::vector<GameObject*> all;
  all.reserve(liveObjects_);  // templates too: an upper bound, with no growing on the way
  for (GameObject* r : roots_) preorder(r, all);
  for (GameObject* o : all) fn(*o);
}

GameObject* World::findWithTag(std::string_view tag) const {
  auto all = findAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  forEach([&](GameObject& o) {
    if (o.activeInHierarchy() && o.tag() == tag) out.push_back(&o);
  });
  return out;
}

void World::runStarts() {
  const CallbackScope busy(*this);
  // Only entries present at the start are handled. A component enabled by an onStart is appended
  // behind them and waits for the next call.
  const std::size_t n = startQueue_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = startQueue_[i].get();
    // An inactive component loses its place here but is queued again by callEnable, as started_ is
    // still false.
    if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    c->onStart();
  }
  startQueue_.erase(startQueue_.begin(), startQueue_.begin() + static_cast<std::ptrdiff_t>(n));
}

// The count is fixed up front, so components that join during the loop wait for the next call.
// Access is by index because joining may reallocate the list. Requiring started_ guarantees that
// onStart comes before the first onUpdate.
void World::runUpdates() {
  const CallbackScope busy(*this);
  const std::size_t n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = behaviours_[i].get();
    if (c && c->started_ && c->isActiveAndEnabled()) c->onUpdate();
  }
}

void World::runFixedUpdates() {
  const CallbackScope busy(*this);
  const std::size_t n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = behaviours_[i].get();
    if (c && c->started_ && c->isActiveAndEnabled()) c->onFixedUpdate();
  }
}

}  // namespace tinto
