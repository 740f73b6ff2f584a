// The shadow mode's book, UI centre and win menu.
//
// BookControl sits on the book's object beside the Book and its AutoFlip. Level i is played on
// pages[i]: the game content rides on that page; after a win the next button asks for PageTurn(),
// which turns the right page over (the content follows to the next level's page when the turn ends,
// in OnFile) or, from the last page, jumps back to paper 0 at once. Either way onTuanBack tells the
// controller that the book has settled on the next level's page. It also holds the book mask, the
// fill image the controller empties at the start of each level.
//
// UICentre holds the turn dial and shows or hides it: the dial goes away when a level is won.
//
// WinMenu is the end-of-level menu: on a loss the fail panel at once, on a win the win panel with
// the level's effect one second later; its next button goes on to the next level (or resets a lost
// one), its fail button resets the level and opens play again.
//
// A list indexed past its end (pages, effects) is passed over with an error log naming the list and
// the index; nothing else checks the scene data.
#pragma once

#include <vector>

#include "platform/book.h"
#include "platform/event.h"
#include "platform/script.h"
#include "platform/ui.h"
#include "shadow/drag_trun_circle.h"

namespace tinto {

class BookControl : public Script {
  TINTO_COMPONENT(BookControl)
 public:
  ObjectRef gameContent;           // what rides on the current level's page
  Ref<Image> bookMask;             // the fill image the controller's start sequence empties
  std::vector<ObjectRef> pages;    // page i hosts level i
  Ref<Book> pageBook;              // on this object, found before the first frame
  Ref<AutoFlip> pageFlipper;       // on this object, found before the first frame
  std::int32_t lastLevel = 0;      // the level whose page the content belongs on
  Event<> onTuanBack;              // the content sits on the page of the level to play next

  void describe(FieldVisitor& v) override;
  void onStart() override;
  void onDestroy() override;

  /// After a win: the pages may be turned by hand.
  void OverLevel();
  /// Turns to the page of the controller's (already advanced) level, or back to the first page
  /// from the last; records that level in lastLevel.
  void PageTurn();

 private:
  void OnFile();
  /// pages[i], or nullptr with an error log when there is none.
  GameObject* page(std::int32_t i) const;
  void carryContentTo(GameObject* page);
};

class UICentre : public Script {
  TINTO_COMPONENT(UICentre)
 public:
  Ref<DragTrunCircle> dragTrun;  // the dial on the child "DragTrunCircle" (or set in scene data)

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;

  /// Shows or hides the dial's object.
  void SetCircle(bool show);

 private:
  void OnOverLevel(int index, bool result);
  void findDial();
};

class WinMenu : public Script {
  TINTO_COMPONENT(WinMenu)
 public:
  std::vector<ObjectRef> effects;  // one per level, by level index
  ObjectRef fail;                  // the child "BtnFail": the fail panel
  ObjectRef win;                   // the child "Win": the win panel
  ObjectRef nextBtn;               // the child "BtnNext" of the win panel
  std::int32_t index = 0;          // the level of the latest end
  bool isWin = false;              // its result

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;

  /// Hides both panels, the next button and every effect.
  void Reset();
  /// The hub's end of a level: starts ShowEffect.
  void OnOverLevel(int index, bool result);
  /// The next button: the next level after a win, else the level again.
  void OnNext();
  /// The fail button: play opens again and the level resets.
  void OnFail();

 private:
  Routine ShowEffect(int level, bool result);
  /// effects[i], or nullptr with an error log when there is none.
  GameObject* effect(int i) const;
};

void registerBookAndMenus(ComponentRegistry& registry);

}  // namespace tinto
