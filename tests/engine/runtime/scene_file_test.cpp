#include "engine/runtime/scene.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

#include "engine/core/world.h"
#include "support/harness.h"

namespace tinto {
namespace {

using nlohmann::json;
using testing::Harness;
using testing::Probe;

// The process's peak resident memory so far, in MiB.
long peakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// A chain of `depth` objects, each the only child of the one before; `leaf` goes under the last.
json chain(int depth, const std::string& name, json leaf = nullptr) {
  json node = {{"name", name + std::to_string(depth)}};
  if (!leaf.is_null()) node["children"] = json::array({std::move(leaf)});
  for (int d = depth - 1; d >= 1; --d) {
    json children = json::array();
    children.push_back(std::move(node));
    node = {{"name", name + std::to_string(d)}, {"children", std::move(children)}};
  }
  return node;
}

std::filesystem::path writeScene(const std::string& fileName, const json& objects) {
  const auto file = std::filesystem::temp_directory_path() / fileName;
  std::ofstream(file) << json{{"name", "Deep"}, {"objects", objects}}.dump();
  return file;
}

TEST(SceneFiles, NestingPastTheLimitIsRefusedInLittleMemory) {
  // 2000 levels once took gigabytes: each level's place in the file copied all its ancestors'.
  Harness h;
  const auto file = writeScene("tinto-deep-scene.json", json::array({chain(2000, "Node")}));
  const long before = peakMiB();
  auto built = readSceneFile(h.engine, file, nullptr);
  const long grown = peakMiB() - before;
  std::filesystem::remove(file);
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find(file.string()), std::string::npos) << built.error();
  EXPECT_NE(built.error().find("nest deeper than 64 levels"), std::string::npos) << built.error();
  EXPECT_LT(grown, 64) << "MiB to refuse a 2000-level scene";
  EXPECT_EQ(h.engine.world().objectCount(), 0u) << "nothing is left behind";
}

TEST(SceneFiles, MemoryFollowsTheFileAtTheDeepestAllowedNesting) {
  // Long names at the limit's depth, and many components down there: their places in the file
  // are spelt out only for a fault.
  Harness h;
  const std::string longName(200, 'n');
  json bottom = {{"name", "Bottom"}, {"children", json::array()}};
  for (int i = 0; i < 3000; ++i)
    bottom["children"].push_back({{"name", "Leaf"}, {"components", {{{"type", "Probe"}, {"target", longName + "1"}}}}});
  const auto file = writeScene("tinto-wide-scene.json", json::array({chain(kMaxNesting - 2, longName, bottom)}));
  const long before = peakMiB();
  auto built = readSceneFile(h.engine, file, nullptr);
  const long grown = peakMiB() - before;
  std::filesystem::remove(file);
  ASSERT_TRUE(built) << built.error();
  EXPECT_LT(grown, 200) << "MiB to read a 3000-object scene of 2 MB";
  GameObject* root = (*built)[0];
  h.engine.world().enterScene(root);
  const auto probes = root->getComponentsInChildren<Probe>(true);
  ASSERT_EQ(probes.size(), 3000u);
  EXPECT_EQ(probes.back()->target.get(), root) << "references resolve at the deepest level";
}

TEST(SceneFiles, FaultsNameTheirPlaceAndReferencesFindTheFirstInFileOrder) {
  const json objects = json::parse(R"([
    {"name": "A", "children": [{"name": "B"}, {"name": "C", "children": [{"name": "D"}]}]},
    {"name": "A", "children": [{"name": "B", "children": [{"name": "E"}]}]},
    {"name": "A/B", "children": [{"name": "F"}]}])");
  struct Case {
    std::string target;
    std::size_t root;    // the root the object found lies under
    std::string expect;  // the name of what it finds, or the fault's text
  };
  for (const Case& c : std::vector<Case>{
           {"A/C/D", 0, "D"},
           {"A/B", 0, "B"},    // the first A's B, not the second's
           {"A/B/E", 1, "E"},  // under the second A: the first has a B without an E
           {"A/B/F", 2, "F"},  // a name with a slash in it
           {"A/X", 0, "objects[0].children[1].children[0] (A/C/D).components[0] Probe.target: no object \"A/X\" in this file"},
       }) {
    Harness h;
    json nodes = objects;
    nodes[0]["children"][1]["children"][0]["components"] = {{{"type", "Probe"}, {"target", c.target}}};
    auto built = buildObjects(h.engine, nodes, "nodes");
    if (!built) {
      EXPECT_EQ(built.error(), "nodes: " + c.expect) << c.target;
      continue;
    }
    GameObject* found = (*built)[0]->findChild("C")->findChild("D")->getComponent<Probe>()->target.get();
    ASSERT_NE(found, nullptr) << c.target;
    EXPECT_EQ(found->name(), c.expect) << c.target;
    GameObject* root = found;
    while (root->transform().parent()) root = root->transform().parent();
    EXPECT_EQ(root, (*built)[c.root]) << c.target;
    for (GameObject* o : *built) h.engine.world().destroyImmediate(o);
  }
  Harness h;
  json bad = objects;
  bad[0]["children"][1]["children"][0]["tag"] = 3;
  EXPECT_EQ(buildObjects(h.engine, bad, "nodes").error(), "nodes: objects[0].children[1].children[0] (A/C/D).tag: expected a text");
}

}  // namespace
}  // namespace tinto
