// One field description per component kind. A component lists its data fields once, in
// `describe(FieldVisitor&)`; the scene reader, the cloner (which remaps references inside a copied
// tree) and the debug dump are visitors of that one list. The registry maps type names to
// factories and names the methods that scene data may bind to controls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"

namespace tinto {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

/// The argument a bound call passes: none, or one int, float, text or bool.
using CallArg = std::variant<std::monostate, int, float, std::string, bool>;

/// A call bound in scene data: run `method` of the first `component` on `target`.
struct BoundCall {
  ObjectRef target;
  std::string component;
  std::string method;
  CallArg arg;
};

/// Accepts a component for a typed reference field.
using ComponentCheck = bool (*)(const Component*);

/// The values a number field may take from scene data, both ends included (each of a vector's).
struct FieldRange {
  float lo, hi;
  bool holds(float v) const { return v >= lo && v <= hi; }  // never NaN
  bool holds(glm::vec2 v) const { return holds(v.x) && holds(v.y); }
};
/// Numbers as messages show them: the shortest decimal, "1e+30", "[0, 1e+10]".
std::string numberText(float v);
std::string numberText(glm::vec2 v);
/// "[0, 1e+10] is outside -100000 .. 100000".
std::string outsideText(glm::vec2 v, FieldRange range);
std::string outsideText(float v, FieldRange range);

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void field(const char* name, bool& v) = 0;
  virtual void field(const char* name, std::int32_t& v) = 0;
  virtual void field(const char* name, float& v) = 0;
  virtual void field(const char* name, std::string& v) = 0;
  virtual void field(const char* name, glm::vec2& v) = 0;
  virtual void field(const char* name, glm::vec3& v) = 0;
  virtual void field(const char* name, glm::vec4& v) = 0;
  virtual void field(const char* name, Color& v) = 0;
  virtual void field(const char* name, ObjectRef& v) = 0;
  virtual void field(const char* name, TexturePtr& v) = 0;
  virtual void field(const char* name, std::vector<std::string>& v) = 0;
  virtual void field(const char* name, std::vector<ObjectRef>& v) = 0;
  virtual void field(const char* name, std::vector<BoundCall>& v) = 0;
  /// Structured data kept as JSON (animation clips, particle settings).
  virtual void field(const char* name, nlohmann::json& v) = 0;
  /// A reference to a component that `check` accepts (written in data as its object's path).
  virtual void componentField(const char* name, ComponentHandle& v, ComponentCheck check) = 0;
  virtual void componentListField(const char* name, std::vector<ComponentHandle>& v, ComponentCheck check) = 0;
  /// A number field that scene data must keep within `range` (the scene reader refuses others);
  /// to every other visitor it is a plain field.
  virtual void bounded(const char* name, float& v, FieldRange) { field(name, v); }
  virtual void bounded(const char* name, glm::vec2& v, FieldRange) { field(name, v); }

  template <class T>
  void field(const char* name, Ref<T>& v) {
    componentField(name, v.handle(), &isA<T>);
  }
  template <class T>
  void field(const char* name, std::vector<Ref<T>>& v) {
    std::vector<ComponentHandle> handles;
    for (auto& r : v) handles.push_back(r.handle());
    componentListField(name, handles, &isA<T>);
    v.clear();
    for (auto& h : handles) {
      Ref<T> r;
      r.handle() = h;
      v.push_back(r);
    }
  }
  /// Enumerations are stored as their integer value.
  template <class E>
    requires std::is_enum_v<E>
  void field(const char* name, E& v) {
    auto i = static_cast<std::int32_t>(v);
    field(name, i);
    v = static_cast<E>(i);
  }

  template <class T>
  static bool isA(const Component* c) {
    return dynamic_cast<const T*>(c) != nullptr;
  }
};

class ComponentRegistry {
 public:
  /// Registers a component kind under its type name.
  template <class T>
  void add() {
    factories_[std::string(T::kTypeName)] = [] { return std::unique_ptr<Component>(new T()); };
  }
  /// A new component of the named kind, or nullptr when the name is unknown.
  std::unique_ptr<Component> create(std::string_view type) const;
  bool has(std::string_view type) const { return factories_.count(std::string(type)) != 0; }
  std::vector<std::string> typeNames() const;

  /// Names a method that scene data may bind (no argument, or one int, float, text or bool).
  template <class T>
  void method(const std::string& name, void (T::*fn)()) {
    methods_[key(T::kTypeName, name)] = [fn](Component& c, const CallArg& a) {
      if (!std::holds_alternative<std::monostate>(a)) return false;
      (static_cast<T&>(c).*fn)();
      return true;
    };
  }
  template <class T, class A>
  void method(const std::string& name, void (T::*fn)(A)) {
    using Arg = std::decay_t<A>;
    methods_[key(T::kTypeName, name)] = [fn](Component& c, const CallArg& a) {
      const Arg* v = std::get_if<Arg>(&a);
      if (!v) return false;
      (static_cast<T&>(c).*fn)(*v);
      return true;
    };
  }
  bool hasMethod(std::string_view type, std::string_view method) const {
    return methods_.count(key(type, method)) != 0;
  }
  /// Runs a bound call; false when the method is unknown or the argument does not fit.
  bool invoke(Component& c, std::string_view method, const CallArg& arg) const;

 private:
  static std::string key(std::string_view type, std::string_view method) {
    return std::string(type) + "." + std::string(method);
  }
  std::map<std::string, std::function<std::unique_ptr<Component>()>, std::less<>> factories_;
  std::map<std::string, std::function<bool(Component&, const CallArg&)>, std::less<>> methods_;
};

/// Every field value of a component, in describe order (what the cloner copies).
using FieldValue = std::variant<bool, std::int32_t, float, std::string, glm::vec2, glm::vec3, glm::vec4, Color,
                                ObjectRef, TexturePtr, std::vector<std::string>, std::vector<ObjectRef>,
                                std::vector<BoundCall>, nlohmann::json, ComponentHandle,
                                std::vector<ComponentHandle>>;
std::vector<FieldValue> snapshotFields(Component& c);
/// Writes a snapshot into a component of the same kind; `remapObject` and `remapComponent` turn
/// references to the original tree into references to the copy.
void applyFields(Component& c, std::vector<FieldValue> values, const std::function<ObjectRef(ObjectRef)>& remapObject,
                 const std::function<ComponentHandle(ComponentHandle)>& remapComponent);

/// The component's fields, then its run-time state, as JSON for the debug dump (references as
/// paths, textures as resource paths).
nlohmann::ordered_json dumpFields(Component& c);

}  // namespace tinto
