/*
 * Keeps one content object on the book page that belongs to the level in play. PageTurn() either
 * starts an animated turn, whose end the book reports to OnFile(), or resets the book itself; on
 * both paths the content moves first and onTuanBack follows. lastLevel ties the two together:
 * PageTurn() stores the controller's index there and OnFile() reads it, so the index must be
 * advanced before PageTurn() is called.
 */
#include "game/shadow/book_control.h"

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/shadow/book_stand_in.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/list_entry.h"
#include "game/shadow/ui_centre.h"
#include "game/shadow/win_menu.h"

namespace tinto {

void BookControl::describe(FieldVisitor& v) {
  v.field("gameContent", gameContent);
  v.field("bookMask", bookMask);
  v.field("pages", pages);
  v.field("lastLevel", lastLevel);
}

void BookControl::onStart() {
  pageBook = gameObject().getComponent<Book>();
  pageFlipper = gameObject().getComponent<AutoFlip>();
  if (Book* book = pageBook.get()) {
    book->interactable = false;
    // The pages turn by hand only while play is open: a hand turn under the win panel would put the
    // book a paper ahead of the level.
    const Ref<BookControl> self(this);
    book->mayGrab = [self] {
      BookControl* me = self.get();
      const GameControll* controller = me ? GameControll::Instance(me->engine()).get() : nullptr;
      return me && (!controller || !controller->stop);
    };
    book->onFlip.add<&BookControl::OnFile>(this);
    if (book->contents.empty()) book->contents = pages;
  }
  carryContentTo(page(0));
}

void BookControl::onDestroy() {
  if (Book* book = pageBook.get()) {
    book->onFlip.remove<&BookControl::OnFile>(this);
    book->mayGrab = {};
  }
}

GameObject* BookControl::page(std::int32_t i) const { return listEntry(*this, pages, "pages", i); }

void BookControl::carryContentTo(GameObject* target) {
  GameObject* content = gameContent.get();
  if (content && target) content->transform().setParent(target, true);
}

void BookControl::OverLevel() {
  if (Book* book = pageBook.get()) book->interactable = true;
}

void BookControl::PageTurn() {
  audio().play("page_turn");
  // lastLevel still holds the level just finished: with three pages, 0 and 1 turn a page while 2
  // goes back to the start. The signed cast makes an empty list give -1, which also takes the way
  // back.
  if (lastLevel < static_cast<std::int32_t>(pages.size()) - 1) {
    if (AutoFlip* flipper = pageFlipper.get()) flipper->FlipRightPage();
  } else {
    if (Book* book = pageBook.get()) {
      book->setCurrentPaper(0);
      book->interactable = false;
    }
    carryContentTo(page(0));
    // setCurrentPaper() raises no onFlip, so OnFile() does not run on this path and the event has
    // to be raised here.
    onTuanBack.raise();
  }
  // Must stay after the test above, which needs the old value; an animated turn ends in a later
  // frame and so finds the new one.
  if (GameControll* controller = GameControll::Instance(engine()).get()) lastLevel = controller->index;
}

void BookControl::OnFile() {
  // With three pages, a lastLevel of 3 stops here and onTuanBack stays silent.
  if (static_cast<std::int32_t>(pages.size()) - 1 < lastLevel) {
    log().error("书的页数小于当前关卡");
    return;
  }
  if (Book* book = pageBook.get()) book->interactable = false;
  carryContentTo(page(lastLevel));
  onTuanBack.raise();
}

void registerBookAndMenus(ComponentRegistry& registry) {
  registry.add<BookControl>();
  registry.add<UICentre>();
  registry.add<WinMenu>();
  registry.add<PressScale>();
  registry.add<BookStandIn>();
  registry.method<BookControl>("PageTurn", &BookControl::PageTurn);
  registry.method<BookControl>("OverLevel", &BookControl::OverLevel);
  registry.method<WinMenu>("OnNext", &WinMenu::OnNext);
  registry.method<WinMenu>("OnFail", &WinMenu::OnFail);
}

}  // namespace tinto
