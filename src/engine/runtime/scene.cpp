#include "engine/runtime/scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/core/fields.h"
#include "engine/core/printable.h"
#include "engine/core/texture.h"
#include "engine/core/world.h"
#include "engine/io/file_read.h"
#include "engine/io/json_fault.h"
#include "engine/io/resources.h"
#include "engine/physics/physics2d.h"
#include "engine/runtime/engine.h"

namespace tinto {

using json = nlohmann::json;

namespace {

// Where a node sits in its file: the node that holds it (-1 for a root) and its index there. A
// fault's place ("objects[0].children[2] (Canvas/Panel/Top)") is spelt out from these only when
// there is a fault, so reading costs memory in proportion to the file, whatever its nesting.
struct NodeInfo {
  int parent;
  std::size_t index;
  GameObject* object;
};

// How many characters of an object's path a fault's place shows.
constexpr std::size_t kPathShown = 80;

struct Reader {
  Engine& engine;
  std::string label;
  std::vector<GameObject*> roots;
  std::vector<NodeInfo> nodes;
  struct Pending {
    Component* component;
    const json* node;
    int owner;  // into `nodes`
    std::size_t index;
  };
  std::vector<Pending> components;
  std::string error;

  // The place of node `n`, or "objects" for the file's list itself. A deep place keeps its first
  // and last steps and says how many it leaves out between them; names are shown printable.
  std::string place(int n) const {
    if (n < 0) return "objects";
    std::vector<std::size_t> chain;
    for (int i = n; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent)
      chain.push_back(nodes[static_cast<std::size_t>(i)].index);
    constexpr std::size_t kEnds = 3;
    std::string out = "objects[" + std::to_string(chain.back()) + "]";
    for (std::size_t i = chain.size() - 1; i-- > 0;) {
      const std::size_t step = chain.size() - 1 - i;  // levels below the root
      if (step > kEnds && i >= kEnds) {
        if (step == kEnds + 1) out += "... (" + std::to_string(chain.size() - 1 - 2 * kEnds) + " levels)";
        continue;
      }
      out += ".children[" + std::to_string(chain[i]) + "]";
    }
    const GameObject* o = nodes[static_cast<std::size_t>(n)].object;
    return o ? out + " (" + printable(o->path(), kPathShown) + ")" : out;
  }
  std::string componentPlace(const Pending& p) const {
    return place(p.owner) + ".components[" + std::to_string(p.index) + "] " + std::string(p.component->typeName());
  }
  /// Records the first fault: `where` is spelt out now, and only for that fault.
  template <class Where>
  bool fail(const Where& where, const std::string& what) {
    if (error.empty()) error = printable(label) + ": " + where() + ": " + what;
    return false;
  }
  /// Records the first fault as a message of its own (one that names its file), then where in
  /// this file it was met: a message cut short keeps the fault.
  template <class Where>
  bool failWithin(const Where& where, const std::string& message) {
    if (error.empty()) error = message + " (placed at " + printable(label) + ": " + where() + ")";
    return false;
  }
  /// The object at `path` (names from a root, joined by '/'), the first in file order if several.
  GameObject* find(std::string_view path) const {
    for (GameObject* root : roots)
      if (GameObject* o = findUnder(root, path)) return o;
    return nullptr;
  }

 private:
  // Names may hold '/', so a name is matched as a prefix of what is left of the path.
  static GameObject* findUnder(GameObject* o, std::string_view rest) {
    const std::string& name = o->name();
    if (rest.substr(0, name.size()) != name) return nullptr;
    if (rest.size() == name.size()) return o;
    if (rest[name.size()] != '/') return nullptr;
    const std::string_view tail = rest.substr(name.size() + 1);
    for (GameObject* c : o->transform().children())
      if (GameObject* found = findUnder(c, tail)) return found;
    return nullptr;
  }
};

bool readFloat(const json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

template <int N>
bool readVec(const json& v, float* out) {
  if (!v.is_array() || v.size() != N) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (!readFloat(v[i], out[i])) return false;
  return true;
}

bool readColor(const json& v, Color& c) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    unsigned parts[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      auto [p, ec] = std::from_chars(s.data() + 1 + i * 2, s.data() + 3 + i * 2, parts[i], 16);
      if (ec != std::errc() || p != s.data() + 3 + i * 2) return false;
    }
    c = {static_cast<float>(parts[0]) / 255.f, static_cast<float>(parts[1]) / 255.f,
         static_cast<float>(parts[2]) / 255.f, static_cast<float>(parts[3]) / 255.f};
    return true;
  }
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
  float f[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!readFloat(v[i], f[i])) return false;
  c = {f[0], f[1], f[2], f[3]};
  return true;
}

// First pass: plain values. Reference fields are only noted; they are resolved once every object of
// the file exists.
class ValueReader final : public FieldVisitor {
 public:
  ValueReader(Reader& r, Reader::Pending at) : r_(r), node_(*at.node), at_(at) {}
  std::set<std::string> seen;
  bool ok = true;

  void field(const char* n, bool& v) override {
    if (const json* j = get(n)) j->is_boolean() ? void(v = j->get<bool>()) : bad(n, "expected true or false");
  }
  void field(const char* n, std::int32_t& v) override {
    const json* j = get(n);
    if (!j) return;
    if (!j->is_number_integer()) return bad(n, "expected a whole number");
    const auto i = j->get<std::int64_t>();
    const bool huge = j->is_number_unsigned() && j->get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max();
    if (huge || i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
      return bad(n, "expected a whole number from " + std::to_string(std::numeric_limits<std::int32_t>::min()) + " to " +
                        std::to_string(std::numeric_limits<std::int32_t>::max()) + ", not " + j->dump());
    v = static_cast<std::int32_t>(i);
  }
  void field(const char* n, float& v) override {
    if (const json* j = get(n); j && !readFloat(*j, v)) bad(n, "expected a number");
  }
  void field(const char* n, std::string& v) override {
    if (const json* j = get(n)) j->is_string() ? void(v = j->get<std::string>()) : bad(n, "expected a text");
  }
  void field(const char* n, glm::vec2& v) override {
    if (const json* j = get(n); j && !readVec<2>(*j, &v.x)) bad(n, "expected [x, y]");
  }
  void field(const char* n, glm::vec3& v) override {
    if (const json* j = get(n); j && !readVec<3>(*j, &v.x)) bad(n, "expected [x, y, z]");
  }
  void field(const char* n, glm::vec4& v) override {
    if (const json* j = get(n); j && !readVec<4>(*j, &v.x)) bad(n, "expected [x, y, z, w]");
  }
  void field(const char* n, Color& v) override {
    if (const json* j = get(n); j && !readColor(*j, v)) bad(n, "expected [r, g, b, a] or \"#rrggbb\"");
  }
  void field(const char* n, TexturePtr& v) override {
    const json* j = get(n);
    if (!j) return;
    if (j->is_null()) {
      v = nullptr;
    } else if (j->is_string()) {
      v = r_.engine.resources().texture(j->get<std::string>());
    } else {
      bad(n, "expected a picture's resource path");
    }
  }
  void field(const char* n, std::vector<std::string>& v) override {
    const json* j = get(n);
    if (!j) return;
    if (!j->is_array()) return bad(n, "expected a list of texts");
    v.clear();
    for (const json& e : *j) {
      if (!e.is_string()) return bad(n, "expected a list of texts");
      v.push_back(e.get<std::string>());
    }
  }
  void field(const char* n, nlohmann::json& v) override {
    if (const json* j = get(n)) v = *j;
  }
  void bounded(const char* n, float& v, FieldRange range) override { within(n, v, range); }
  void bounded(const char* n, glm::vec2& v, FieldRange range) override { within(n, v, range); }
  // Resolved in the second pass.
  void field(const char* n, ObjectRef&) override { seen.insert(n); }
  void field(const char* n, std::vector<ObjectRef>&) override { seen.insert(n); }
  void field(const char* n, std::vector<BoundCall>&) override { seen.insert(n); }
  void componentField(const char* n, ComponentHandle&, ComponentCheck) override { seen.insert(n); }
  void componentListField(const char* n, std::vector<ComponentHandle>&, ComponentCheck) override { seen.insert(n); }

 private:
  const json* get(const char* n) {
    seen.insert(n);
    auto it = node_.find(n);
    return it == node_.end() ? nullptr : &*it;
  }
  void bad(const char* n, const std::string& what) {
    ok = r_.fail([&] { return r_.componentPlace(at_) + "." + n; }, what);
  }
  // A value the file gives must lie in the range; the default need not.
  template <class T>
  void within(const char* n, T& v, FieldRange range) {
    const bool given = node_.contains(n);
    field(n, v);
    if (ok && given && !range.holds(v)) bad(n, outsideText(v, range));
  }
  Reader& r_;
  const json& node_;
  Reader::Pending at_;
};

// Second pass: references by path.
class RefResolver final : public FieldVisitor {
 public:
  RefResolver(Reader& r, Reader::Pending at) : r_(r), node_(*at.node), at_(at) {}
  bool ok = true;

  void field(const char*, bool&) override {}
  void field(const char*, std::int32_t&) override {}
  void field(const char*, float&) override {}
  void field(const char*, std::string&) override {}
  void field(const char*, glm::vec2&) override {}
  void field(const char*, glm::vec3&) override {}
  void field(const char*, glm::vec4&) override {}
  void field(const char*, Color&) override {}
  void field(const char*, TexturePtr&) override {}
  void field(const char*, std::vector<std::string>&) override {}
  void field(const char*, nlohmann::json&) override {}

  void field(const char* n, ObjectRef& v) override {
    if (const json* j = get(n)) object(*j, n, v);
  }
  void field(const char* n, std::vector<ObjectRef>& v) override {
    const json* j = get(n);
    if (!j) return;
    if (!j->is_array()) return bad(n, "expected a list of object paths");
    v.assign(j->size(), ObjectRef());
    for (std::size_t i = 0; i < j->size() && ok; ++i) object((*j)[i], n, v[i]);
  }
  void field(const char* n, std::vector<BoundCall>& v) override {
    const json* j = get(n);
    if (!j) return;
    if (!j->is_array()) return bad(n, "expected a list of calls");
    v.clear();
    for (const json& e : *j) {
      if (!e.is_object() || !e.contains("target") || !e.contains("component") || !e.contains("method") ||
          !e["component"].is_string() || !e["method"].is_string())
        return bad(n, "a call needs \"target\", \"component\" and \"method\"");
      BoundCall call;
      if (!object(e["target"], n, call.target)) return;
      call.component = e["component"].get<std::string>();
      call.method = e["method"].get<std::string>();
      if (auto a = e.find("arg"); a != e.end()) {
        if (a->is_boolean())
          call.arg = a->get<bool>();
        else if (a->is_number_integer())
          call.arg = a->get<int>();
        else if (a->is_number())
          call.arg = a->get<float>();
        else if (a->is_string())
          call.arg = a->get<std::string>();
        else
          return bad(n, "a call's \"arg\" is a number, a text or true/false");
      }
      const ComponentRegistry& reg = r_.engine.registry();
      if (!reg.hasMethod(call.component, call.method))
        return bad(n, "no method " + printable(call.component + "." + call.method) + " can be bound");
      v.push_back(std::move(call));
    }
  }
  void componentField(const char* n, ComponentHandle& v, ComponentCheck check) override {
    if (const json* j = get(n)) component(*j, n, v, check);
  }
  void componentListField(const char* n, std::vector<ComponentHandle>& v, ComponentCheck check) override {
    const json* j = get(n);
    if (!j) return;
    if (!j->is_array()) return bad(n, "expected a list of object paths");
    v.assign(j->size(), ComponentHandle());
    for (std::size_t i = 0; i < j->size() && ok; ++i) component((*j)[i], n, v[i], check);
  }

 private:
  const json* get(const char* n) {
    auto it = node_.find(n);
    return it == node_.end() ? nullptr : &*it;
  }
  void bad(const char* n, const std::string& what) {
    ok = r_.fail([&] { return r_.componentPlace(at_) + "." + n; }, what);
  }
  bool object(const json& j, const char* n, ObjectRef& out) {
    if (j.is_null()) {
      out = ObjectRef();
      return true;
    }
    if (j.is_object() && j.size() == 1 && j.contains("template") && j["template"].is_string()) {
      // A template's own fault names its file: that is the message.
      auto t = r_.engine.readTemplate(j["template"].get<std::string>());
      if (!t) {
        ok = r_.failWithin([&] { return r_.componentPlace(at_) + "." + n; }, t.error());
        return false;
      }
      out = *t;
      return true;
    }
    if (!j.is_string()) {
      bad(n, "expected an object path or {\"template\": path}");
      return false;
    }
    GameObject* found = r_.find(j.get_ref<const std::string&>());
    if (!found) {
      bad(n, "no object \"" + printable(j.get<std::string>()) + "\" in this file");
      return false;
    }
    out = found;
    return true;
  }
  void component(const json& j, const char* n, ComponentHandle& out, ComponentCheck check) {
    ObjectRef o;
    if (!object(j, n, o)) return;
    out = ComponentHandle();
    if (!o) return;
    for (auto& c : o->components())
      if (check(c.get())) {
        out = c.get();
        return;
      }
    bad(n, "\"" + printable(o->path(), kPathShown) + "\" has no component of the kind this field needs");
  }
  Reader& r_;
  const json& node_;
  Reader::Pending at_;
};

GameObject* readNode(Reader& r, const json& node, int parent, std::size_t index, int depth) {
  const int self = static_cast<int>(r.nodes.size());
  r.nodes.push_back({parent, index, nullptr});
  auto where = [&] { return r.place(self); };
  auto at = [&](const char* key) { return [&r, self, key] { return r.place(self) + key; }; };
  if (depth > kMaxNesting)
    return r.fail(where, "objects nest deeper than " + std::to_string(kMaxNesting) + " levels"), nullptr;
  if (!node.is_object()) return r.fail(where, "expected an object"), nullptr;
  static const std::set<std::string> keys = {"name",  "tag",  "layer",      "active",  "position",
                                             "euler", "scale", "components", "children", "rect"};
  for (auto it = node.begin(); it != node.end(); ++it)
    if (!keys.count(it.key())) return r.fail(where, "unknown key \"" + printable(it.key()) + "\""), nullptr;
  auto name = node.find("name");
  if (name == node.end() || !name->is_string() || name->get<std::string>().empty())
    return r.fail(where, "every object needs a \"name\""), nullptr;
  World& world = r.engine.world();
  GameObject* o = world.createDetached(name->get<std::string>());
  if (parent >= 0) o->transform().setParent(r.nodes[static_cast<std::size_t>(parent)].object, false);
  r.nodes[static_cast<std::size_t>(self)].object = o;

  if (auto t = node.find("tag"); t != node.end()) {
    if (!t->is_string()) return r.fail(at(".tag"), "expected a text"), o;
    o->setTag(t->get<std::string>());
  }
  if (auto l = node.find("layer"); l != node.end()) {
    if (!l->is_number_integer() || l->get<int>() < 0 || l->get<int>() > 31)
      return r.fail(at(".layer"), "expected a layer number from 0 to 31"), o;
    o->setLayer(l->get<int>());
  }
  if (auto a = node.find("active"); a != node.end()) {
    if (!a->is_boolean()) return r.fail(at(".active"), "expected true or false"), o;
    o->setActive(a->get<bool>());
  }
  Transform& t = o->transform();
  glm::vec3 v3;
  if (auto p = node.find("position"); p != node.end()) {
    if (!readVec<3>(*p, &v3.x)) return r.fail(at(".position"), "expected [x, y, z]"), o;
    t.setLocalPosition(v3);
  }
  if (auto e = node.find("euler"); e != node.end()) {
    if (!readVec<3>(*e, &v3.x)) return r.fail(at(".euler"), "expected [x, y, z] in degrees"), o;
    t.setLocalEulerAngles(v3);
  }
  if (auto s = node.find("scale"); s != node.end()) {
    if (!readVec<3>(*s, &v3.x)) return r.fail(at(".scale"), "expected [x, y, z]"), o;
    t.setLocalScale(v3);
  }
  if (auto rect = node.find("rect"); rect != node.end()) {
    glm::vec2 v2;
    if (!rect->is_object()) return r.fail(at(".rect"), "expected {\"size\", \"pivot\"}"), o;
    t.setHasRect(true);
    for (auto it = rect->begin(); it != rect->end(); ++it) {
      if (it.key() != "size" && it.key() != "pivot")
        return r.fail(at(".rect"), "unknown key \"" + printable(it.key()) + "\""), o;
      if (!readVec<2>(*it, &v2.x)) return r.fail([&] { return r.place(self) + ".rect." + it.key(); }, "expected [x, y]"), o;
      it.key() == "size" ? t.setSize(v2) : t.setPivot(v2);
    }
  }
  if (auto cs = node.find("components"); cs != node.end()) {
    if (!cs->is_array()) return r.fail(at(".components"), "expected a list"), o;
    for (std::size_t i = 0; i < cs->size(); ++i) {
      const json& c = (*cs)[i];
      auto cw = [&] { return r.place(self) + ".components[" + std::to_string(i) + "]"; };
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        return r.fail(cw, "a component needs a \"type\""), o;
      const std::string& type = c["type"].get_ref<const std::string&>();
      auto made = r.engine.registry().create(type);
      if (!made) return r.fail(cw, "unknown component type \"" + printable(type) + "\""), o;
      if (auto en = c.find("enabled"); en != c.end()) {
        if (!en->is_boolean()) return r.fail([&] { return cw() + ".enabled"; }, "expected true or false"), o;
        made->setEnabled(en->get<bool>());
      }
      Component* comp = o->addComponent(std::move(made));
      const Reader::Pending pending{comp, &c, self, i};
      ValueReader values(r, pending);
      comp->describe(values);
      if (!values.ok) return o;
      for (auto it = c.begin(); it != c.end(); ++it)
        if (it.key() != "type" && it.key() != "enabled" && !values.seen.count(it.key()))
          return r.fail(cw, type + " has no field \"" + printable(it.key()) + "\""), o;
      r.components.push_back(pending);
    }
  }
  if (auto ch = node.find("children"); ch != node.end()) {
    if (!ch->is_array()) return r.fail(at(".children"), "expected a list"), o;
    for (std::size_t i = 0; i < ch->size() && r.error.empty(); ++i)
      readNode(r, (*ch)[i], self, i, depth + 1);
  }
  return o;
}

Result<json> parseFile(const std::filesystem::path& file) {
  const auto text = readRegularFile(file, readLimit::kScene);
  if (!text) return Error{printable(text.error())};
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded()) return Error{printable(file.string()) + ": " + jsonFault(*text)};
  return j;
}

}  // namespace

Result<std::vector<GameObject*>> buildObjects(Engine& engine, const json& nodes, const std::string& label) {
  Reader r{engine, label, {}, {}, {}, {}};
  if (!nodes.is_array()) {
    r.fail([] { return std::string("objects"); }, "expected a list of objects");
  } else {
    for (std::size_t i = 0; i < nodes.size() && r.error.empty(); ++i) {
      GameObject* o = readNode(r, nodes[i], -1, i, 1);
      if (o) r.roots.push_back(o);
    }
  }
  for (std::size_t i = 0; i < r.components.size() && r.error.empty(); ++i) {
    RefResolver refs(r, r.components[i]);
    r.components[i].component->describe(refs);
  }
  // What the file's placements make of its bodies' fields: a scale on a parent, a far position.
  for (std::size_t n = 0; n < r.nodes.size() && r.error.empty(); ++n) {
    const BodyFault fault = r.nodes[n].object ? bodyFault(*r.nodes[n].object) : BodyFault{};
    if (!fault) continue;
    const auto p = std::find_if(r.components.begin(), r.components.end(),
                                [&](const Reader::Pending& c) { return c.component == fault.component; });
    r.fail([&] { return (p != r.components.end() ? r.componentPlace(*p) : r.place(static_cast<int>(n))) + "." + fault.field; },
           fault.what);
  }
  if (!r.error.empty()) {
    for (GameObject* o : r.roots) engine.world().destroyImmediate(o);
    return Error{r.error};
  }
  return std::move(r.roots);
}

Result<std::vector<GameObject*>> readSceneFile(Engine& engine, const std::filesystem::path& file, std::string* name) {
  auto parsed = parseFile(file);
  if (!parsed) return Error{parsed.error()};
  const json& j = *parsed;
  if (!j.is_object() || !j.contains("objects"))
    return Error{printable(file.string()) + ": a scene is {\"name\", \"objects\": [...]}"};
  if (name && j.contains("name")) {
    if (!j["name"].is_string()) return Error{printable(file.string()) + ": name: expected a text"};
    *name = j["name"].get<std::string>();
  }
  return buildObjects(engine, j["objects"], file.string());
}

Result<GameObject*> readTemplateFile(Engine& engine, const std::filesystem::path& file) {
  auto parsed = parseFile(file);
  if (!parsed) return Error{parsed.error()};
  json nodes = json::array({*parsed});
  auto built = buildObjects(engine, nodes, file.string());
  if (!built) return Error{built.error()};
  return built->front();
}

std::vector<std::string> picturesNamedIn(const Resources& resources, const std::filesystem::path& file) {
  std::vector<std::string> out;
  for (std::string& s : textsNamedIn(resources, file))
    if (resources.hasPicture(s)) out.push_back(std::move(s));
  return out;
}

std::vector<std::string> textsNamedIn(const Resources& resources, const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen, templates;
  // Any text that names a picture file is taken for one: a hint needs no field types.
  // Past the nesting a file may have there are no objects to look into (loading refuses the file).
  std::function<void(const json&, int)> walk = [&](const json& j, int depth) {
    if (depth > 2 * kMaxNesting + 4) return;
    if (j.is_string()) {
      const auto& s = j.get_ref<const std::string&>();
      if (!seen.count(s)) {
        seen.insert(s);
        out.push_back(s);
      }
    } else if (j.is_object()) {
      if (auto t = j.find("template"); t != j.end() && t->is_string() && templates.insert(t->get<std::string>()).second)
        if (auto tpl = resources.locate("prefabs", t->get<std::string>(), ".json"))
          if (auto parsed = parseFile(*tpl)) walk(*parsed, 0);
      for (const auto& [key, value] : j.items()) walk(value, depth + 1);
    } else if (j.is_array()) {
      for (const json& e : j) walk(e, depth + 1);
    }
  };
  if (auto parsed = parseFile(file)) walk(*parsed, 0);
  return out;
}

Result<std::vector<SceneEntry>> listScenes(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<SceneEntry> out;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return Error{printable(folder.string()) + ": cannot read the scenes folder (" + ec.message() + ")"};
  for (const auto& entry : it) {
    const std::string fn = entry.path().filename().string();
    if (entry.path().extension() != ".json") continue;
    const std::size_t dash = fn.find('-');
    int index = -1;
    auto [p, err] = std::from_chars(fn.data(), fn.data() + (dash == std::string::npos ? 0 : dash), index);
    if (dash == std::string::npos || err != std::errc() || p != fn.data() + dash || index < 0)
      return Error{printable(entry.path().string()) + ": a scene file is named <build index>-<name>.json"};
    for (const SceneEntry& s : out)
      if (s.index == index)
        return Error{printable(entry.path().string()) + ": build index " + std::to_string(index) + " is taken by " +
                     printable(s.file.string())};
    out.push_back({index, fn.substr(dash + 1, fn.size() - dash - 6), entry.path()});
  }
  std::sort(out.begin(), out.end(), [](const SceneEntry& a, const SceneEntry& b) { return a.index < b.index; });
  return out;
}

}  // namespace tinto
