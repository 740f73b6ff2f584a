// The book, the UI centre and the win menu: when the content moves from page to page and when the
// controller hears that the book has settled; the dial going away on a win; the menu's panels and
// their timing; the two buttons; lists indexed past their end.
#include "game/shadow/book_control.h"
#include "game/shadow/ui_centre.h"
#include "game/shadow/win_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "support/harness.h"

namespace tinto {
namespace {

using testing::Harness;

// The mode's layout: an orthographic camera at z = -10, the book's right page 13.6 x 10.2 over the
// play area, the spine at x = -6.8; a bare controller as the shared handle.
struct BookScene {
  // The harness has to stay declared before the world reference, because members are initialised
  // in declaration order and w is taken from h.
  Harness h;
  World& w = h.engine.world();
  GameControll* controller;
  GameObject* bookObject;
  Book* book;
  BookControl* control;
  GameObject* content;
  std::vector<GameObject*> pages;
  int settled = 0;  // onTuanBack raises

  explicit BookScene(int pageCount = 3, bool snapshots = false) {
    h.engine.setScreenSize({480, 270});
    registerShadowComponents(h.engine.registry());
    Camera* camera = testing::addMainCamera(w, {0, 0, -10});
    // Half the view height: 10.8 units fill the 270 pixels, or 25 pixels a unit, and the 480-pixel
    // width spans x from -9.6 to 9.6. turnByHand relies on these numbers.
    camera->orthographicSize = 5.4f;
    controller = w.createObject("GameControll")->addComponent<GameControll>();
    bookObject = w.createObject("Book");
    bookObject->transform().setPosition({-6.8f, 0, 0});
    book = bookObject->addComponent<Book>();
    book->pageSize = {13.6f, 10.2f};
    book->curlRadius = 2;
    book->snapshot = snapshots;
    bookObject->addComponent<AutoFlip>();
    content = w.createObject("GameContent");
    // Away from the origin, so that a re-parenting which lost the world position would show.
    content->transform().setPosition({1, 2, -1});
    for (int i = 0; i < pageCount; ++i) {
      // Index i ties together the paper's texture in the book and the page object that can carry
      // the content; both lists must grow in step.
      book->pages.push_back(std::make_shared<Texture>(4, 3));
      pages.push_back(w.createObject("Page" + std::to_string(i), bookObject));
    }
    book->refresh();
    control = bookObject->addComponent<BookControl>();
    // The content and the page list are filled in after the component is added but before the
    // first frame, by the end of which the content lies on page 0.
    control->gameContent = content;
    for (GameObject* p : pages) control->pages.push_back(p);
    control->onTuanBack.add(this, [this] { ++settled; });
    h.frame();
  }
  // A destructor's body runs before the members go, so the engine is still there when its events
  // are cleared.
  ~BookScene() { GlobalEvent::of(h.engine).clearAll(); }

  GameObject* contentParent() const { return content->transform().parent(); }
  void settle() {
    // The frame limit keeps a flip that never ends from hanging the run; the checks that follow
    // then fail instead.
    for (int i = 0; i < 120 && book->flipping(); ++i) h.frame();
  }
  // A drag of the right page from its outer edge to near the spine, in screen pixels.
  void turnByHand() {
    const float toPixels = 270.0f / 10.8f;
    // World x to pixels, with x = -9.6 at pixel 0: 6.5 gives 402.5 and -5.5 gives 102.5. The
    // height stays at 135, the middle of the screen.
    const auto screen = [&](float x) { return glm::vec2((x + 9.6f) * toPixels, 135); };
    h.engine.pointerDown(screen(6.5f));
    h.frame();
    // Eight steps of 1.5 units with a frame after each, so the book sees a moving drag rather than
    // one jump.
    for (int i = 1; i <= 8; ++i) {
      h.engine.pointerMove(screen(6.5f - 12.0f * static_cast<float>(i) / 8));
      h.frame();
    }
    h.engine.pointerUp(screen(-5.5f));
    h.frame();
    settle();
  }
};

TEST(BookControl, BeforeTheFirstFrameTheContentRidesOnTheFirstPageWhichCannotBeTurnedByHand) {
  BookScene s;
  EXPECT_EQ(s.contentParent(), s.pages[0]);
  EXPECT_EQ(s.content->transform().position(), glm::vec3(1, 2, -1)) << "re-parenting keeps the world placement";
  EXPECT_FALSE(s.book->interactable);
  s.control->OverLevel();
  EXPECT_TRUE(s.book->interactable);

  // With no pages the first frame logs the missing entry once and leaves the content without a
  // parent.
  BookScene bare(0);
  EXPECT_EQ(bare.h.engine.log().count("BookControl: pages has no entry 0 (it has 0)"), 1);
  EXPECT_EQ(bare.contentParent(), nullptr);
}

TEST(BookControl, APageTurnMovesTheContentWhenTheFlipEndsOrJumpsBackToTheFirstPageAtOnce) {
  struct Case {
    const char* what;
    int lastLevel, next;  // the finished level and the controller's advanced index
    bool flips;
    int paper, page;      // the paper shown and the page the content lies on, once settled
  };
  // The flip depends on the finished level, not on the next one: a level before the last page
  // turns one paper, while one at or past it goes straight back to paper 0. In the wrapped case
  // the two results part, with paper 2 on show while the content goes to page 0.
  const Case cases[] = {
      {"the next page", 0, 1, true, 1, 1},
      {"the level list wrapped before the last page", 1, 0, true, 2, 0},
      {"from the last page", 2, 0, false, 0, 0},
      {"from past the last page", 5, 6, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BookScene s(3);
    // Level lastLevel was played on its page (the last one when the pages ran out).
    s.book->setCurrentPaper(std::min(k.lastLevel, 2));
    s.content->transform().setParent(s.pages[static_cast<std::size_t>(std::min(k.lastLevel, 2))]);
    s.control->lastLevel = k.lastLevel;
    // Lets the book take drags, so the later check that it no longer does proves that settling
    // closes it again.
    s.control->OverLevel();
    s.controller->index = k.next;
    s.control->PageTurn();
    EXPECT_EQ(s.control->lastLevel, k.next) << "always records the next level";
    EXPECT_EQ(s.book->flipping(), k.flips);
    if (k.flips) {
      // The flip has to outlast these 30 frames, and each one checks that the content has not
      // moved and nobody has been told early.
      for (int f = 0; f < 30; ++f) {
        s.h.frame();
        ASSERT_EQ(s.settled, 0) << "settled before the flip ended";
        ASSERT_EQ(s.contentParent(), s.pages[static_cast<std::size_t>(k.lastLevel)]) << "moved before the flip ended";
      }
      s.settle();
    } else {
      EXPECT_EQ(s.settled, 1) << "settled at once";
    }
    EXPECT_EQ(s.settled, 1);
    EXPECT_EQ(s.book->currentPaper, k.paper);
    EXPECT_EQ(s.contentParent(), s.pages[static_cast<std::size_t>(k.page)]);
    EXPECT_FALSE(s.book->interactable);
    for (int f = 0; f < 10; ++f) s.h.frame();
    EXPECT_EQ(s.settled, 1) << "once only";
    EXPECT_FALSE(s.h.engine.log().contains("书的页数小于当前关卡"));
  }
}

TEST(BookControl, AFlipEndingWithTheLevelPastThePagesOnlyLogs) {
  BookScene s(2);
  s.control->OverLevel();
  // The finished level is still 0, so with two pages the flip does start. Only at its end is the
  // new level, 4, found to have no page.
  s.controller->index = 4;
  s.control->PageTurn();
  ASSERT_TRUE(s.book->flipping());
  s.settle();
  EXPECT_EQ(s.h.engine.log().count("书的页数小于当前关卡"), 1);
  EXPECT_EQ(s.settled, 0);
  EXPECT_EQ(s.contentParent(), s.pages[0]);
  EXPECT_TRUE(s.book->interactable) << "nothing else changes";
}

TEST(BookControl, APageTurnedByHandAfterAWinSettlesOnTheFinishedLevelsPage) {
  BookScene s(3, true);
  // The same drag is made twice. Before OverLevel it must do nothing, which shows that the second
  // one works because the book was opened to drags and not because of the gesture.
  s.turnByHand();
  EXPECT_EQ(s.book->currentPaper, 0) << "not turnable while playing";
  s.control->OverLevel();
  s.turnByHand();
  EXPECT_EQ(s.book->currentPaper, 1);
  EXPECT_EQ(s.settled, 1);
  // No PageTurn was called, so lastLevel stays 0 and the content goes back to page 0 although
  // paper 1 is now showing.
  EXPECT_EQ(s.contentParent(), s.pages[0]) << "lastLevel is still the finished level";
  EXPECT_FALSE(s.book->interactable);
  EXPECT_TRUE(s.content->activeSelf());
}

// --- UICentre ---

struct Centre {
  Harness h;
  World& w = h.engine.world();
  UICentre* centre;
  GameObject* dial;
  Centre() {
    registerShadowComponents(h.engine.registry());
    GameObject* o = w.createObject("UICentre");
    // The dial and its component are in place before the centre is added, because the centre looks
    // for its dial as it is created.
    dial = w.createObject("DragTrunCircle", o);
    dial->addComponent<DragTrunCircle>();
    centre = o->addComponent<UICentre>();
  }
  ~Centre() { GlobalEvent::of(h.engine).clearAll(); }
};

TEST(UICentre, TheDialIsKnownAtCreationSoTheControllerCanHideItFirst) {
  Centre c;
  // No frame has run yet, so the reference can only have been set during creation.
  ASSERT_NE(c.centre->dragTrun.get(), nullptr);
  c.centre->SetCircle(false);
  EXPECT_FALSE(c.dial->activeSelf());
  c.centre->SetCircle(true);
  EXPECT_TRUE(c.dial->activeSelf());
}

TEST(UICentre, AWinHidesTheDialALossLeavesIt) {
  for (const bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    Centre c;
    c.h.frame();
    GlobalEvent::of(c.h.engine).onOverLevel.raise(2, won);
    EXPECT_EQ(c.dial->activeSelf(), !won);
  }
}

// --- WinMenu ---

struct Menu {
  Harness h;
  World& w = h.engine.world();
  GameControll* controller;
  WinMenu* menu;
  GameObject *win, *next, *fail, *retry;
  std::vector<GameObject*> effects;
  int nexts = 0;
  std::vector<int> resets;

  Menu() {
    registerShadowComponents(h.engine.registry());
    controller = w.createObject("GameControll")->addComponent<GameControll>();
    // Starts closed so that the button tests can tell the two apart: the fail button clears this
    // flag and the next button leaves it.
    controller->stop = true;
    GameObject* o = w.createObject("WinMenu");
    o->setActive(false);  // the menu is built whole before it is created, as a scene is
    win = w.createObject("Win", o);
    // The next button is a child of the win panel, so its own active flag can be on while the
    // panel keeps it out of sight.
    next = w.createObject("BtnNext", win);
    next->addComponent<Button>();
    fail = w.createObject("BtnFail", o);
    // Two objects share the name "BtnFail": the outer one is the panel and this inner one carries
    // the button.
    retry = w.createObject("BtnFail", fail);
    retry->addComponent<Button>();
    for (int i = 0; i < 3; ++i) effects.push_back(w.createObject("Effect" + std::to_string(i), o));
    menu = o->addComponent<WinMenu>();
    for (GameObject* e : effects) menu->effects.push_back(e);
    // Activated only once the children and the effects list are complete, so the menu starts with
    // everything it needs.
    o->setActive(true);
    GlobalEvent::of(h.engine).nextLevel.add(this, [this] { ++nexts; });
    GlobalEvent::of(h.engine).onReset.add(this, [this](int i) { resets.push_back(i); });
    h.frame();
  }
  // The listeners added above capture this fixture, so they are dropped before its members are
  // destroyed.
  ~Menu() { GlobalEvent::of(h.engine).clearAll(); }

  bool allHidden() const {
    // Reads each object's own flag, not its visibility in the hierarchy, so a next button merely
    // covered by a hidden win panel does not count as hidden.
    bool hidden = !win->activeSelf() && !next->activeSelf() && !fail->activeSelf();
    for (GameObject* e : effects) hidden = hidden && !e->activeSelf();
    return hidden;
  }
  void runFor(double seconds) { h.runUntil(h.time() + seconds); }
};

TEST(WinMenu, ALossShowsTheFailPanelAtOnceAWinItsPanelAndEffectASecondLater) {
  struct Case {
    bool won;
    bool failAtOnce, winLater, effectLater, nextShownLater;
  };
  const Case cases[] = {{false, true, false, false, false}, {true, false, true, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.won ? "won" : "lost");
    Menu m;
    EXPECT_TRUE(m.allHidden()) << "hidden from creation";
    m.effects[1]->setActive(true);  // a loss switches the level's effect off
    GlobalEvent::of(m.h.engine).onOverLevel.raise(1, k.won);
    EXPECT_EQ(m.fail->activeSelf(), k.failAtOnce);
    EXPECT_FALSE(m.win->activeSelf());
    EXPECT_FALSE(m.next->activeSelf());
    // The two runs bracket the delay: 0.95 s is still before the second and 1.05 s is past it.
    m.runFor(0.95);
    EXPECT_FALSE(m.next->activeSelf()) << "not before a second";
    m.runFor(0.1);
    EXPECT_EQ(m.win->activeSelf(), k.winLater);
    EXPECT_EQ(m.effects[1]->activeSelf(), k.effectLater);
    // The button's own flag comes on after a loss as well; what keeps it out of sight then is the
    // win panel, which stays off.
    EXPECT_TRUE(m.next->activeSelf());
    EXPECT_EQ(m.next->activeInHierarchy(), k.nextShownLater) << "the next button shows only on the win panel";
    EXPECT_FALSE(m.effects[0]->activeSelf());
    EXPECT_FALSE(m.effects[2]->activeSelf());
    EXPECT_EQ(m.menu->index, 1);
    EXPECT_EQ(m.menu->isWin, k.won);
  }
}

TEST(WinMenu, TheEndOfALevelPlaysItsJingleAndATurnOfTheBookRustles) {
  for (const bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    Menu m;
    WavRecorder speakers;
    m.h.engine.setAudioOutput(&speakers);
    // Two-sample sounds under the names the menu asks for are enough, since the test reads the
    // list of playing sounds and not the audio.
    for (const char* name : {"win", "fail"}) m.h.engine.audio().addSound(name, std::make_shared<Sound>(Sound{{0.1f, 0.1f}}));
    GlobalEvent::of(m.h.engine).onOverLevel.raise(1, won);
    // No frame runs after the event, so the jingle has to start while the event is being raised.
    EXPECT_EQ(m.h.engine.audio().playingSounds(), std::vector<std::string>({won ? "win" : "fail"}));
  }
  BookScene s;
  WavRecorder speakers;
  s.h.engine.setAudioOutput(&speakers);
  s.h.engine.audio().addSound("page_turn", std::make_shared<Sound>(Sound{{0.1f, 0.1f}}));
  s.control->PageTurn();
  EXPECT_EQ(s.h.engine.audio().playingSounds(), std::vector<std::string>({"page_turn"}));
}

TEST(WinMenu, TheNextButtonGoesOnAfterAWinAndResetsAfterALossThenHidesAll) {
  struct Case {
    bool won;
    int nexts;
    std::vector<int> resets;
  };
  const Case cases[] = {{true, 1, {}}, {false, 0, {2}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.won ? "won" : "lost");
    Menu m;
    GlobalEvent::of(m.h.engine).onOverLevel.raise(2, k.won);
    // Past the one-second delay, so the panels have been shown and the hiding checked below is the
    // button's work.
    m.runFor(1.1);
    // Pressed through the component, because after a loss the button is not visible and could not
    // be tapped on screen.
    m.next->getComponent<Button>()->press();
    EXPECT_EQ(m.nexts, k.nexts);
    EXPECT_EQ(m.resets, k.resets);
    EXPECT_TRUE(m.controller->stop) << "the next button leaves the play gate";
    EXPECT_TRUE(m.allHidden());
  }
}

TEST(WinMenu, TheFailButtonOpensPlayResetsTheLevelAndHidesAll) {
  Menu m;
  GlobalEvent::of(m.h.engine).onOverLevel.raise(1, false);
  m.runFor(1.1);
  m.retry->getComponent<Button>()->press();
  EXPECT_FALSE(m.controller->stop);
  // The reset carries the index of the level that just ended, 1 here, and no next-level event goes
  // with it.
  EXPECT_EQ(m.resets, std::vector<int>{1});
  EXPECT_EQ(m.nexts, 0);
  EXPECT_TRUE(m.allHidden());
}

TEST(WinMenu, AnEndPastTheEffectsShowsThePanelAndLogsTheMissingEffect) {
  Menu m;
  // Index 5 with three effects: the missing entry costs only the effect, so the player still gets
  // the win panel and a way on.
  GlobalEvent::of(m.h.engine).onOverLevel.raise(5, true);
  m.runFor(1.1);
  EXPECT_TRUE(m.win->activeSelf());
  EXPECT_TRUE(m.next->activeInHierarchy());
  EXPECT_EQ(m.h.engine.log().count("WinMenu: effects has no entry 5 (it has 3)"), 1);
  for (GameObject* e : m.effects) EXPECT_FALSE(e->activeSelf());
}

}  // namespace
}  // namespace tinto
