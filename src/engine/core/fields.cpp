/*
 * Formats numbers for messages, looks up component factories and bound methods, and copies,
 * restores or dumps a component through its own describe. Snapshot records values without their
 * names and Apply hands them back purely by position, so a copy depends on both describe calls
 * visiting the same fields in the same order. Dump keys by name instead and builds JSON. None of
 * these visitors overrides bounded, so ranged fields reach them as plain ones and no range is
 * checked here.
 */
#include "engine/core/fields.h"

#include "engine/core/decimal.h"
#include "engine/core/texture.h"

namespace tinto {

// The float is first turned into the double its short decimal names; widening it directly would
// print the extra digits of its binary value.
std::string numberText(float v) { return shortestText(shortestDecimal(v)); }
std::string numberText(glm::vec2 v) { return "[" + numberText(v.x) + ", " + numberText(v.y) + "]"; }
std::string outsideText(float v, FieldRange range) {
  return numberText(v) + " is outside " + numberText(range.lo) + " .. " + numberText(range.hi);
}
// Shows both components even when only one of them is out of range.
std::string outsideText(glm::vec2 v, FieldRange range) {
  return numberText(v) + " is outside " + numberText(range.lo) + " .. " + numberText(range.hi);
}

std::unique_ptr<Component> ComponentRegistry::create(std::string_view type) const {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  auto it = factories_.find(type);
  return it == factories_.end() ? nullptr : it->second();
}

std::vector<std::string> ComponentRegistry::typeNames() const {
  std::vector<std::string> names;
  // Names come out in the map's sorted order, not in order of registration.
  for (auto& [name, factory] : factories_) names.push_back(name);
  return names;
}

// Looks up "Type.method" by the component's own type name, so a method registered under another
// kind's name is not found. The stored function casts to the kind it was registered for and wants
// the exact argument type: an int given to a float method yields false and nothing runs.
bool ComponentRegistry::invoke(Component& c, std::string_view method, const CallArg& arg) const {
  auto it = methods_.find(key(c.typeName(), method));
  return it != methods_.end() && it->second(c, arg);
}

namespace {

// Records every field in order.
class Snapshot final : public FieldVisitor {
 public:
  std::vector<FieldValue> values;
  void field(const char*, bool& v) override { values.emplace_back(v); }
  void field(const char*, std::int32_t& v) override { values.emplace_back(v); }
  void field(const char*, float& v) override { values.emplace_back(v); }
  void field(const char*, std::string& v) override { values.emplace_back(v); }
  void field(const char*, glm::vec2& v) override { values.emplace_back(v); }
  void field(const char*, glm::vec3& v) override { values.emplace_back(v); }
  void field(const char*, glm::vec4& v) override { values.emplace_back(v); }
  void field(const char*, Color& v) override { values.emplace_back(v); }
  void field(const char*, ObjectRef& v) override { values.emplace_back(v); }
  // Copies the shared pointer, so the copied component uses the same texture.
  void field(const char*, TexturePtr& v) override { values.emplace_back(v); }
  void field(const char*, std::vector<std::string>& v) override { values.emplace_back(v); }
  void field(const char*, std::vector<ObjectRef>& v) override { values.emplace_back(v); }
  void field(const char*, std::vector<BoundCall>& v) override { values.emplace_back(v); }
  void field(const char*, nlohmann::json& v) override { values.emplace_back(v); }
  void componentField(const char*, ComponentHandle& v, ComponentCheck) override { values.emplace_back(v); }
  void componentListField(const char*, std::vector<ComponentHandle>& v, ComponentCheck) override {
    values.emplace_back(v);
  }
};

// Writes recorded values back in the same order, remapping references.
class Apply final : public FieldVisitor {
 public:
  // Only references to the two functions are kept, so they must outlive the visitor; the values
  // are owned, which lets take move them out.
  Apply(std::vector<FieldValue> v, const std::function<ObjectRef(ObjectRef)>& ro,
        const std::function<ComponentHandle(ComponentHandle)>& rc)
      : values_(std::move(v)), remapObject_(ro), remapComponent_(rc) {}
  void field(const char*, bool& v) override { take(v); }
  void field(const char*, std::int32_t& v) override { take(v); }
  void field(const char*, float& v) override { take(v); }
  void field(const char*, std::string& v) override { take(v); }
  void field(const char*, glm::vec2& v) override { take(v); }
  void field(const char*, glm::vec3& v) override { take(v); }
  void field(const char*, glm::vec4& v) override { take(v); }
  void field(const char*, Color& v) override { take(v); }
  void field(const char*, ObjectRef& v) override {
    // Remaps only what was really taken; after a mismatch v still holds the target's own
    // reference, which must stay as it is.
    if (take(v)) v = remapObject_(v);
  }
  void field(const char*, TexturePtr& v) override { take(v); }
  void field(const char*, std::vector<std::string>& v) override { take(v); }
  void field(const char*, std::vector<ObjectRef>& v) override {
    if (take(v))
      for (auto& r : v) r = remapObject_(r);
  }
  void field(const char*, std::vector<BoundCall>& v) override {
    // Only the target changes; component and method are names, looked up on the new target.
    if (take(v))
      for (auto& call : v) call.target = remapObject_(call.target);
  }
  void field(const char*, nlohmann::json& v) override { take(v); }
  void componentField(const char*, ComponentHandle& v, ComponentCheck) override {
    if (take(v)) v = remapComponent_(v);
  }
  // For a list of typed references, v is a temporary list of handles from which FieldVisitor
  // rebuilds the real field, so changes made here reach the component.
  void componentListField(const char*, std::vector<ComponentHandle>& v, ComponentCheck) override {
    if (take(v))
      for (auto& h : v) h = remapComponent_(h);
  }

 private:
  // Moves the next value into the field if the types match. A mismatch leaves the field alone but
  // still uses up one value, so later fields stay in step: with {bool, float} recorded and bool,
  // int described, the int keeps its value and both entries are spent. Once the values run out,
  // the remaining fields are left untouched.
  template <class T>
  bool take(T& out) {
    if (next_ >= values_.size()) return false;
    if (auto* v = std::get_if<T>(&values_[next_])) {
      out = std::move(*v);
      ++next_;
      return true;
    }
    ++next_;  // a kind whose description changes with its state: skip the mismatched value
    return false;
  }
  std::vector<FieldValue> values_;
  std::size_t next_ = 0;
  const std::function<ObjectRef(ObjectRef)>& remapObject_;
  const std::function<ComponentHandle(ComponentHandle)>& remapComponent_;
};

// Reads n floats in a row from p, so callers pass the address of a vector's first component.
nlohmann::ordered_json vec(const float* p, int n) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (int i = 0; i < n; ++i) a.push_back(p[i]);
  return a;
}

nlohmann::ordered_json pathOf(const ObjectRef& r) {
  GameObject* o = r.get();
  // A reference that resolves to nothing becomes JSON null, so its key still shows in the dump.
  return o ? nlohmann::ordered_json(o->path()) : nlohmann::ordered_json();
}

// The ordered JSON keeps keys in the order they were visited; a name visited twice keeps its first
// place and takes the later value.
class Dump final : public FieldVisitor {
 public:
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  void field(const char* n, bool& v) override { out[n] = v; }
  void field(const char* n, std::int32_t& v) override { out[n] = v; }
  void field(const char* n, float& v) override { out[n] = v; }
  void field(const char* n, std::string& v) override { out[n] = v; }
  void field(const char* n, glm::vec2& v) override { out[n] = vec(&v.x, 2); }
  void field(const char* n, glm::vec3& v) override { out[n] = vec(&v.x, 3); }
  void field(const char* n, glm::vec4& v) override { out[n] = vec(&v.x, 4); }
  void field(const char* n, Color& v) override { out[n] = {v.r, v.g, v.b, v.a}; }
  void field(const char* n, ObjectRef& v) override { out[n] = pathOf(v); }
  void field(const char* n, TexturePtr& v) override {
    out[n] = v ? nlohmann::ordered_json(v->resourcePath()) : nlohmann::ordered_json();
  }
  void field(const char* n, std::vector<std::string>& v) override { out[n] = v; }
  void field(const char* n, std::vector<ObjectRef>& v) override {
    auto a = nlohmann::ordered_json::array();
    for (auto& r : v) a.push_back(pathOf(r));
    out[n] = a;
  }
  void field(const char* n, std::vector<BoundCall>& v) override {
    auto a = nlohmann::ordered_json::array();
    // The inner pairs each start with a string, so the JSON library builds an object from them,
    // not an array. The call's argument is not part of the dump.
    for (auto& c : v) a.push_back({{"target", pathOf(c.target)}, {"component", c.component}, {"method", c.method}});
    out[n] = a;
  }
  void field(const char* n, nlohmann::json& v) override { out[n] = nlohmann::ordered_json(v); }
  void componentField(const char* n, ComponentHandle& v, ComponentCheck) override { out[n] = compPath(v); }
  void componentListField(const char* n, std::vector<ComponentHandle>& v, ComponentCheck) override {
    auto a = nlohmann::ordered_json::array();
    for (auto& h : v) a.push_back(compPath(h));
    out[n] = a;
  }

 private:
  // Names the object that holds the component, so two components on one object give the same text.
  static nlohmann::ordered_json compPath(const ComponentHandle& h) {
    Component* c = h.get();
    return c ? nlohmann::ordered_json(c->gameObject().path()) : nlohmann::ordered_json();
  }
};

}  // namespace

std::vector<FieldValue> snapshotFields(Component& c) {
  Snapshot s;
  // Only describe is visited, so what describeState reports is not carried into a copy.
  c.describe(s);
  return std::move(s.values);
}

// The remap functions are called for every reference taken, including empty ones and those
// pointing outside the copied tree, so they must return a fitting result for these too. Both must
// be callable, as an empty std::function throws.
void applyFields(Component& c, std::vector<FieldValue> values, const std::function<ObjectRef(ObjectRef)>& remapObject,
                 const std::function<ComponentHandle(ComponentHandle)>& remapComponent) {
  Apply a(std::move(values), remapObject, remapComponent);
  c.describe(a);
}

nlohmann::ordered_json dumpFields(Component& c) {
  Dump d;
  c.describe(d);
  // Run after the fields, so a state entry with the same name as a field replaces its value.
  c.describeState(d);
  return std::move(d.out);
}

}  // namespace tinto
