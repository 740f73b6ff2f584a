// Scene 10, the book with its menus, played from its file with the stand-in controller: the mask
// wipes away, a loss shows the fail panel and its button resets, a win hides the dial and shows the
// win panel with the level's effect, a real press of the next button shrinks it and turns the page,
// and the next level's content comes onto the new page once the turn has ended.
#include <gtest/gtest.h>

#include "engine/ui/ui.h"
#include "game/shadow/book.h"
#include "game/shadow/book_control.h"
#include "game/shadow/game_controll.h"
#include "support/game.h"

namespace tinto {
namespace {

TEST(Scene10, ALossAWinAndTheTurnToTheNextLevelsPage) {
  testing::Game g;
  g.open(10);
  ASSERT_EQ(g.engine.sceneName(), "Book");
  GameObject* bookObject = g.engine.find("GameControll/Book");
  ASSERT_NE(bookObject, nullptr);
  auto* book = bookObject->getComponent<Book>();
  auto* control = bookObject->getComponent<BookControl>();
  GameObject& content = *g.engine.find("GameContent");
  GameObject& dial = *g.engine.world().find("Canvas/UICentre/DragTrunCircle");
  auto* mask = control->bookMask.get();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(content.transform().parent(), control->pages[0].get());
  EXPECT_EQ(book->pages.size(), 3u) << "the papers come from the scene data";

  g.runUntil(2.5);
  EXPECT_FLOAT_EQ(mask->fillAmount, 0) << "the fresh page has wiped away";
  g.runUntil(3.1);
  GameObject* fail = g.engine.world().find("Canvas/WinMenu/BtnFail");
  ASSERT_NE(fail, nullptr);
  EXPECT_TRUE(GameControll::Instance(g.engine)->stop);
  g.runUntil(5.3);
  EXPECT_EQ(g.engine.world().find("Canvas/WinMenu/BtnFail"), nullptr) << "the retry button hid the fail panel";
  EXPECT_FALSE(GameControll::Instance(g.engine)->stop);

  g.runUntil(7.2);
  EXPECT_FALSE(dial.activeSelf()) << "a win hides the dial";
  GameObject* next = g.engine.world().find("Canvas/WinMenu/Win/BtnNext");
  ASSERT_NE(next, nullptr);
  EXPECT_NE(g.engine.world().find("Canvas/WinMenu/Win/Effects/EffectStars"), nullptr);
  EXPECT_TRUE(book->interactable);

  // A real press: the button gives under the finger, and its release turns the page.
  const glm::vec2 at(960, 540 - 250);
  g.engine.pointerDown(at);
  for (int i = 0; i < 10; ++i) g.frame();
  EXPECT_LT(next->transform().localScale().x, 0.92f);
  g.engine.pointerUp(at);
  g.frame();
  EXPECT_TRUE(book->flipping());
  EXPECT_EQ(control->lastLevel, 1);
  EXPECT_FALSE(content.activeInHierarchy()) << "the content lies hidden under the turning page";
  const double turned = g.time();
  g.runUntil(turned + 1.2);
  EXPECT_FALSE(book->flipping());
  EXPECT_EQ(book->currentPaper, 1);
  EXPECT_EQ(content.transform().parent(), control->pages[1].get());
  EXPECT_NE(g.engine.world().find("GameContent/LevelParent/Level1"), nullptr) << "the next level shows";
  EXPECT_TRUE(dial.activeSelf());
  g.runUntil(turned + 4);
  EXPECT_EQ(book->currentPaper, 1) << "the timeline's own press found the button hidden";
}

}  // namespace
}  // namespace tinto
