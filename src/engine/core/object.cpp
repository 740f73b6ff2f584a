/*
 * Ties components to their object and world, and passes changes of state on to the world. Most
 * accessors reach the world through the owning object, so they need an attached component;
 * isActiveAndEnabled() and setEnabled() also accept an unattached one. A changed flag is stored
 * before the world is told, and setting the same value again does nothing.
 */
#include "engine/core/object.h"

#include "engine/core/world.h"

namespace tinto {

ObjectRef::ObjectRef(GameObject* object) {
  if (object) id_ = object->id();
}

ComponentHandle::ComponentHandle(Component* component) {
  if (component) id_ = component->id();
}

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }
Engine& Component::engine() const { return object_->engine(); }
const Services& Component::services() const { return object_->world().services(); }
const FrameState& Component::frame() const { return object_->world().frame(); }
std::uint64_t Component::ownerKey() const { return componentOwnerKey(id_); }
bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

void Component::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (object_) object_->world().componentEnabledChanged(this);
}

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)), transform_(*this) {}
GameObject::~GameObject() = default;

Engine& GameObject::engine() const { return world_->engine(); }
std::uint64_t GameObject::ownerKey() const { return objectOwnerKey(id_); }

void GameObject::setActive(bool active) {
  if (active == activeSelf_) return;
  activeSelf_ = active;
  if (inScene_) world_->refreshActive(this);
}

std::string GameObject::path() const {
  std::string p = name_;
  // Prepends one ancestor per step: "Top" becomes "UIPanel/Top", then "Canvas/UIPanel/Top".
  for (GameObject* o = transform_.parent(); o; o = o->transform().parent()) p = o->name_ + "/" + p;
  return p;
}

// Matches one whole name per level among direct children. The first of several equal names wins
// and there is no backtracking: if only the second child "A" has a "B", "A/B" gives nullptr.
GameObject* GameObject::findChild(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    GameObject* next = nullptr;
    for (GameObject* c : at->transform_.children())
      if (c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  // An empty path gives nullptr, not the object itself.
  return at == this ? nullptr : const_cast<GameObject*>(at);
}

Component* GameObject::attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->object_ = this;
  world_->registerComponent(c);
  components_.push_back(std::move(component));
  // While the object is still being built, the component is only registered and stored; no
  // callback runs here.
  if (inScene_) {
    world_->behaviours_.push_back(ComponentHandle(c));
    if (activeInHierarchy_) {
      const ComponentHandle h(c);
      const World::CallbackScope busy(*world_);
      // Set before the call, so created() is already true inside onCreate.
      c->created_ = true;
      c->onCreate();
      // onCreate may have switched things off (or asked for a destroy): look again through the handle.
      Component* live = h.get();
      // The enabledCalled_ test prevents a second onEnable if one already ran during onCreate.
      if (live && !live->enabledCalled_ && live->isActiveAndEnabled()) world_->callEnable(live);
    }
  }
  return c;
}

}  // namespace tinto
