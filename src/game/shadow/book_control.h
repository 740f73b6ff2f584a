// The shadow mode's book. BookControl sits on the book's object beside the Book and its AutoFlip.
// Level i is played on pages[i]: the game content rides on that page; after a win the next button
// asks for PageTurn(), which turns the right page over (the content follows to the next level's
// page when the turn ends, in OnFile) or, from the last page, jumps back to paper 0 at once. Either
// way onTuanBack tells the controller that the book has settled on the next level's page. It also
// holds the book mask, the fill image the controller empties at the start of each level.
//
// A page asked for past the end of `pages` is passed over with an error log naming the list and
// the index; nothing else checks the scene data.
#pragma once

#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/runtime/script.h"
#include "engine/ui/ui.h"
#include "game/shadow/book.h"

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

  /// After a win: the pages may be turned by hand, though only while play is open (the book asks
  /// the controller's `stop` at each press), so never under the win panel.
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

/// Registers the book control, the UI centre, the win menu and the press feedback of its buttons.
void registerBookAndMenus(ComponentRegistry& registry);

}  // namespace tinto
