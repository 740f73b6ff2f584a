/*
 * Checks the object world: handles to destroyed objects, the order of script callbacks, lookup by
 * name and path, transform maths and copying of object trees. Plain World objects serve where no
 * frames are needed, and flushDestroys then stands in for the end of a frame. The lifecycle tests
 * use a Harness, whose frame runs starts, fixed steps, updates and pending destroys. Probe scripts
 * write their callbacks to a shared journal as "name:event", and the tests compare the journal
 * with the exact order expected, clearing it between steps.
 */
#include "engine/core/world.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/fields.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;
using testing::Probe;

::testing::AssertionResult near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
  // The tolerance applies to each component on its own, not to the distance between the points.
  if (glm::all(glm::epsilonEqual(a, b, eps))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

TEST(Handles, ReadEmptyOnceTheObjectIsDestroyedEvenWhenTheSlotIsReused) {
  World world;
  GameObject* a = world.createObject("a");
  Probe* p = a->addComponent<Probe>();
  ObjectRef ra(a);
  Ref<Probe> rp(p);
  EXPECT_EQ(ra.get(), a);
  EXPECT_EQ(rp.get(), p);
  EXPECT_FALSE(ObjectRef());  // all-zero is empty

  world.destroy(a);
  EXPECT_TRUE(ra) << "destroy waits for the end of the frame";
  world.flushDestroys();
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rp);

  GameObject* b = world.createObject("b");  // takes the freed slot
  b->addComponent<Probe>();
  // Confirms that the slot really is reused. Otherwise the stale handle checks below would pass
  // without testing anything.
  EXPECT_EQ(b->id().index, ra.id().index);
  EXPECT_FALSE(ra) << "a stale handle must not reach the new object";
  EXPECT_FALSE(rp);
}

TEST(Lifecycle, OrderAcrossCreationActivationAndDestruction) {
  Harness h;
  std::vector<std::string> j;
  World& w = h.engine.world();
  GameObject* parent = w.createDetached("parent");
  GameObject* child = w.createDetached("child");
  child->transform().setParent(parent, false);
  child->setActive(false);
  // The journal is set while the objects are still detached, so the create and enable calls made
  // by enterScene are recorded.
  for (GameObject* o : {parent, child}) o->addComponent<Probe>()->journal = &j;
  w.enterScene(parent);
  EXPECT_EQ(j, (std::vector<std::string>{"parent:create", "parent:enable"})) << "inactive objects are not created";

  j.clear();
  h.frame();  // t = 0: start, no fixed step yet, update
  EXPECT_EQ(j, (std::vector<std::string>{"parent:start", "parent:update"}));

  j.clear();
  // Activation creates and enables the child inside this call, while its start waits for the next
  // frame.
  child->setActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"child:create", "child:enable"}));
  j.clear();
  h.frame();  // t = 1/60: the child starts; no fixed step has come due yet
  EXPECT_EQ(j, (std::vector<std::string>{"child:start", "parent:update", "child:update"}));

  j.clear();
  // 2/60 is about 0.033 s, past 0.02 but short of 0.04, so exactly one fixed step is due.
  h.frame();  // t = 2/60 passes 0.02: one fixed step for each before the updates
  EXPECT_EQ(j, (std::vector<std::string>{"parent:fixed", "child:fixed", "parent:update", "child:update"}));

  j.clear();
  // The child is disabled through its parent, although its own active flag was not changed.
  parent->setActive(false);
  EXPECT_EQ(j, (std::vector<std::string>{"parent:disable", "child:disable"}));
  j.clear();
  // The destroy callbacks wait for the end of the frame. Both objects are already disabled, so no
  // second disable is recorded.
  w.destroy(parent);
  EXPECT_TRUE(j.empty());
  h.frame();
  EXPECT_EQ(j, (std::vector<std::string>{"parent:destroy", "child:destroy"}));
}

struct Spawner : Script {
  TINTO_COMPONENT(Spawner)
 public:
  std::vector<std::string>* journal = nullptr;
  bool done = false;
  void onUpdate() override {
    if (done) return;
    // Set before spawning, so later updates do nothing and the second frame's journal holds just
    // the new object's events.
    done = true;
    GameObject* o = world().createObject("spawned");
    // Create and enable have already run when the journal is assigned, which is why the first
    // frame records nothing but "spawned".
    o->addComponent<Probe>()->journal = journal;
    journal->push_back("spawned");
  }
};

TEST(Lifecycle, ObjectsCreatedDuringAnUpdateStartNextFrame) {
  Harness h;
  std::vector<std::string> j;
  GameObject* s = h.engine.world().createObject("spawner");
  s->addComponent<Spawner>()->journal = &j;
  h.frame();
  EXPECT_EQ(j, (std::vector<std::string>{"spawned"}));  // created and enabled, but not started or updated
  j.clear();
  h.frame();
  EXPECT_EQ(j, (std::vector<std::string>{"spawned:start", "spawned:update"}));
}

TEST(Find, ByNameAndPathAmongActiveObjects) {
  World w;
  GameObject* canvas = w.createObject("Canvas");
  GameObject* panel = w.createObject("UIPanel", canvas);
  GameObject* top = w.createObject("Top", panel);
  GameObject* other = w.createObject("Other");
  GameObject* top2 = w.createObject("Top", other);
  GameObject* deep = w.createObject("UIPanel", top2);
  GameObject* deepTop = w.createObject("Top", deep);

  // The match under Canvas lies deeper than the one under Other and still wins, so the search goes
  // down a whole branch before the next root.
  EXPECT_EQ(w.find("Top"), top) << "a single name finds the first in hierarchy order";
  EXPECT_EQ(w.find("Canvas/UIPanel/Top"), top);
  EXPECT_EQ(w.find("UIPanel/Top"), top);
  EXPECT_EQ(w.find("Other/Top"), top2);
  EXPECT_EQ(w.find("Top/UIPanel/Top"), deepTop) << "a path matches at any depth";
  EXPECT_EQ(w.find("/UIPanel/Top"), nullptr) << "a leading slash anchors at the root";
  EXPECT_EQ(w.find("/Canvas/UIPanel"), panel);
  EXPECT_EQ(w.find("Canvas/Top"), nullptr) << "each step is a parent, not any ancestor";
  EXPECT_EQ(w.find("Nothing"), nullptr);

  panel->setActive(false);
  EXPECT_EQ(w.find("Canvas/UIPanel/Top"), nullptr) << "inactive objects are not found";
  // With the panel inactive its whole subtree is skipped, and the search moves on to the match
  // under Other.
  EXPECT_EQ(w.find("Top"), top2);
  EXPECT_EQ(canvas->findChild("UIPanel/Top"), top) << "a child path finds inactive objects too";
}

TEST(Transform, EulerAnglesReadBackInRange) {
  struct Case {
    glm::vec3 set, read;
  };
  // Angles read back in 0..360, so -10 becomes 350 and 725 becomes 725 - 720 = 5. A tilt of 120
  // about x reads as (60, 180, 180), another way to write the same rotation.
  const std::vector<Case> cases = {
      {{10, 20, 30}, {10, 20, 30}},   {{0, 0, -10}, {0, 0, 350}},       {{0, 360, 0}, {0, 0, 0}},
      {{-45, 0, 0}, {315, 0, 0}},     {{0, 725, 0}, {0, 5, 0}},         {{90, 0, 0}, {90, 0, 0}},
      {{30, 200, 100}, {30, 200, 100}}, {{0, 0, 4.75f}, {0, 0, 4.75f}}, {{120, 0, 0}, {60, 180, 180}},
  };
  World w;
  GameObject* o = w.createObject("o");
  for (const Case& c : cases) {
    o->transform().setLocalEulerAngles(c.set);
    const glm::vec3 r = o->transform().localEulerAngles();
    EXPECT_TRUE(near(r, c.read, 2e-3f)) << "set (" << c.set.x << ", " << c.set.y << ", " << c.set.z << ")";
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(r[i], 0);
      // 360 itself is excluded, so a full turn has to read as 0.
      EXPECT_LT(r[i], 360);
    }
  }
  // The convention: rotate about z, then x, then y.
  o->transform().setLocalEulerAngles({0, 90, 0});
  EXPECT_TRUE(near(o->transform().forward(), {1, 0, 0}));
  o->transform().setLocalEulerAngles({90, 0, 0});
  EXPECT_TRUE(near(o->transform().forward(), {0, -1, 0}));
  // Turning about x first takes forward from +z to -y, and the turn about y leaves it there. Up
  // goes from +y to +z and then to +x. In the opposite order forward would end at +x.
  o->transform().setLocalEulerAngles({90, 90, 0});  // x first, then y
  EXPECT_TRUE(near(o->transform().forward(), {0, -1, 0}));
  EXPECT_TRUE(near(o->transform().up(), {1, 0, 0}));
}

TEST(Transform, ReparentKeepsOrResetsWorldPlacementAndLookAt) {
  World w;
  GameObject* p = w.createObject("p");
  p->transform().setLocalPosition({10, 0, 0});
  p->transform().setLocalEulerAngles({0, 0, 90});
  p->transform().setLocalScale({2, 2, 2});
  GameObject* c = w.createObject("c");
  c->transform().setLocalPosition({10, 5, 0});

  c->transform().setParent(p, true);
  EXPECT_TRUE(near(c->transform().position(), {10, 5, 0}));
  // The world offset from the parent is (0, 5, 0). Undoing the 90 degree turn gives (5, 0, 0), and
  // dividing by the scale of 2 gives (2.5, 0, 0).
  EXPECT_TRUE(near(c->transform().localPosition(), {2.5f, 0, 0}));
  EXPECT_TRUE(near(c->transform().lossyScale(), {1, 1, 1}));
  EXPECT_TRUE(near(c->transform().eulerAngles(), {0, 0, 0}));

  c->transform().setParent(nullptr, false);
  EXPECT_TRUE(near(c->transform().position(), {2.5f, 0, 0})) << "without keepWorld the local values stay";

  c->transform().setParent(p, false);
  EXPECT_EQ(p->transform().child(0), c);
  EXPECT_EQ(c->transform().siblingIndex(), 0);

  GameObject* e = w.createObject("eye");
  // The eye sits at the origin, so the target point and the view direction are the same here.
  e->transform().lookAt({0, 0, 10}, {0, 1, 0});
  EXPECT_TRUE(near(e->transform().forward(), {0, 0, 1}));
  e->transform().lookAt({10, 0, 0}, {0, 0, 1});  // forward along +x, up as close to +z as allowed
  EXPECT_TRUE(near(e->transform().forward(), {1, 0, 0}));
  EXPECT_TRUE(near(e->transform().up(), {0, 0, 1}));
}

TEST(Instantiate, CopiesFieldsAndRemapsReferencesInsideTheCopiedTree) {
  Harness h;
  World& w = h.engine.world();
  GameObject* outside = w.createObject("outside");
  GameObject* root = w.createObject("root");
  GameObject* kid = w.createObject("kid", root);
  kid->setTag("Pbase");
  root->transform().setLocalPosition({1, 2, 3});
  auto* rp = root->addComponent<Probe>();
  auto* kp = kid->addComponent<Probe>();
  rp->label = "R";
  rp->value = 4.5f;
  rp->target = kid;      // inside: remapped
  rp->peer = kp;         // inside: remapped
  kp->target = outside;  // outside: kept
  kp->peer = rp;
  // The enabled flag is not at its default, so the copy has to carry it over too.
  kp->setEnabled(false);

  GameObject* copy = w.instantiate(*root);
  ASSERT_NE(copy, root);
  // The suffix goes on the root of the copy alone; children keep their names.
  EXPECT_EQ(copy->name(), "root(Clone)");
  GameObject* copyKid = copy->transform().child(0);
  ASSERT_NE(copyKid, nullptr);
  EXPECT_EQ(copyKid->name(), "kid");
  EXPECT_EQ(copyKid->tag(), "Pbase");
  EXPECT_TRUE(near(copy->transform().position(), {1, 2, 3}));
  auto* crp = copy->getComponent<Probe>();
  auto* ckp = copyKid->getComponent<Probe>();
  ASSERT_TRUE(crp && ckp);
  EXPECT_EQ(crp->label, "R");
  EXPECT_EQ(crp->value, 4.5f);
  EXPECT_EQ(crp->target.get(), copyKid);
  EXPECT_EQ(crp->peer.get(), ckp);
  EXPECT_EQ(ckp->target.get(), outside);
  EXPECT_EQ(ckp->peer.get(), crp);
  EXPECT_FALSE(ckp->enabled());
  EXPECT_TRUE(crp->created()) << "a copy in the scene is created at once";

  // This time the root is not part of the copied tree, so the peer reference that was remapped in
  // the first copy must keep pointing at the original.
  GameObject* under = w.instantiate(*kid, outside);
  EXPECT_EQ(under->transform().parent(), outside);
  EXPECT_EQ(under->getComponent<Probe>()->peer.get(), rp) << "references outside the copied tree are kept";
}

}  // namespace
}  // namespace tinto
