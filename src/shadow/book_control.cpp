/*
 * Moves the game content between book pages and runs the end-of-level menu and the dial's
 * visibility. The end of a level arrives through GlobalEvent::onOverLevel, which hides the dial on
 * a win and starts the menu's timed routine. The menu's buttons answer with nextLevel or onReset
 * on the same hub. The book works apart from the menu: PageTurn() starts a turn, the book's onFlip
 * leads to OnFile(), and onTuanBack announces that the content has been moved. Handlers added to
 * the hub are removed in onDestroy, since they are bound to the object.
 */
#include "shadow/book_control.h"

#include <string>

#include "shadow/game_controll.h"
#include "shadow/global_event.h"

namespace tinto {

namespace {

// The element of a list of objects, or nullptr with an error log naming the list and the index.
GameObject* element(const Script& owner, const std::vector<ObjectRef>& list, const char* name, int i) {
  // The sign is tested before the cast, which would turn -1 into a huge index. An empty reference
  // within range comes back as null without a log.
  if (i >= 0 && static_cast<std::size_t>(i) < list.size()) return list[static_cast<std::size_t>(i)].get();
  owner.log().error(std::string(owner.typeName()) + ": " + name + " has no entry " + std::to_string(i) + " (it has " +
                    std::to_string(list.size()) + ")");
  return nullptr;
}

void setActive(const ObjectRef& o, bool active) {
  if (GameObject* object = o.get()) object->setActive(active);
}

}  // namespace

// --- BookControl ---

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
    // Turning by hand stays off until OverLevel() allows it.
    book->interactable = false;
    book->onFlip.add<&BookControl::OnFile>(this);
    // A book that already has contents keeps them; `pages` only fills an empty one.
    if (book->contents.empty()) book->contents = pages;
  }
  carryContentTo(page(0));
}

void BookControl::onDestroy() {
  if (Book* book = pageBook.get()) book->onFlip.remove<&BookControl::OnFile>(this);
}

GameObject* BookControl::page(std::int32_t i) const { return element(*this, pages, "pages", i); }

// With no content or no target page the content stays where it is.
void BookControl::carryContentTo(GameObject* target) {
  GameObject* content = gameContent.get();
  if (content && target) content->transform().setParent(target, true);
}

void BookControl::OverLevel() {
  if (Book* book = pageBook.get()) book->interactable = true;
}

void BookControl::PageTurn() {
  // With five pages, lastLevel 3 turns a page, while lastLevel 4 is the last page and goes back to
  // paper 0 without a flip.
  if (lastLevel < static_cast<std::int32_t>(pages.size()) - 1) {
    if (AutoFlip* flipper = pageFlipper.get()) flipper->FlipRightPage();
  } else {
    if (Book* book = pageBook.get()) {
      book->setCurrentPaper(0);
      book->interactable = false;
    }
    carryContentTo(page(0));
    onTuanBack.raise();
  }
  // Updated last because the test above needs the level being left, while OnFile() needs the level
  // being entered when the turn ends. Without a controller the old value stays.
  if (GameControll* controller = GameControll::Instance.get()) lastLevel = controller->index;
}

void BookControl::OnFile() {
  // With five pages, a lastLevel of 5 stops here: the content does not move and onTuanBack is not
  // raised.
  if (static_cast<std::int32_t>(pages.size()) - 1 < lastLevel) {
    log().error("书的页数小于当前关卡");
    return;
  }
  if (Book* book = pageBook.get()) book->interactable = false;
  carryContentTo(page(lastLevel));
  onTuanBack.raise();
}

// --- UICentre ---

void UICentre::describe(FieldVisitor& v) { v.field("dragTrun", dragTrun); }

// Does nothing once a dial is known, so one set in scene data is kept and repeated calls are
// cheap.
void UICentre::findDial() {
  if (dragTrun) return;
  if (GameObject* child = gameObject().findChild("DragTrunCircle")) dragTrun = child->getComponent<DragTrunCircle>();
}

// The controller shows or hides the dial in its own before-first-frame step, which may come first.
void UICentre::onCreate() { findDial(); }

void UICentre::onStart() {
  GlobalEvent::onOverLevel.add<&UICentre::OnOverLevel>(this);
  findDial();
}

void UICentre::onDestroy() { GlobalEvent::onOverLevel.remove<&UICentre::OnOverLevel>(this); }

void UICentre::SetCircle(bool show) {
  findDial();
  if (DragTrunCircle* dial = dragTrun.get()) dial->gameObject().setActive(show);
}

void UICentre::OnOverLevel(int /*index*/, bool result) {
  // A loss leaves the dial as it is.
  if (result) SetCircle(false);
}

// --- WinMenu ---

void WinMenu::describe(FieldVisitor& v) {
  v.field("effects", effects);
  v.field("index", index);
  v.field("isWin", isWin);
}

void WinMenu::onCreate() {
  GameObject* panel = gameObject().findChild("Win");
  GameObject* failPanel = gameObject().findChild("BtnFail");
  win = panel;
  fail = failPanel;
  nextBtn = panel ? panel->findChild("BtnNext") : nullptr;
  if (GameObject* next = nextBtn.get())
    if (auto* button = next->getComponent<Button>()) button->onClick.add<&WinMenu::OnNext>(this);
  // The fail panel and the button inside it share a name, so the button is looked up from the
  // panel.
  if (GameObject* retry = failPanel ? failPanel->findChild("BtnFail") : nullptr)
    if (auto* button = retry->getComponent<Button>()) button->onClick.add<&WinMenu::OnFail>(this);
  GlobalEvent::onOverLevel.add<&WinMenu::OnOverLevel>(this);
  // Comes last because it hides the objects found above.
  Reset();
}

void WinMenu::onDestroy() { GlobalEvent::onOverLevel.remove<&WinMenu::OnOverLevel>(this); }

GameObject* WinMenu::effect(int i) const { return element(*this, effects, "effects", i); }

void WinMenu::Reset() {
  setActive(fail, false);
  setActive(win, false);
  setActive(nextBtn, false);
  for (const ObjectRef& e : effects) setActive(e, false);
}

void WinMenu::OnOverLevel(int level, bool result) { startRoutine(ShowEffect(level, result)); }

// Stores the result and level before the wait, so the buttons already have them when the fail
// panel appears. After one second the effect is chosen by the `index` member, not by the `level`
// argument.
Routine WinMenu::ShowEffect(int level, bool result) {
  isWin = result;
  if (!result) setActive(fail, true);
  index = level;
  co_await Wait(1);
  if (result) setActive(win, true);
  if (GameObject* e = effect(index)) e->setActive(result);
  setActive(nextBtn, true);
}

void WinMenu::OnNext() {
  if (isWin)
    GlobalEvent::nextLevel.raise();
  else
    GlobalEvent::onReset.raise(index);
  // Reset() only hides objects; `index` and `isWin` keep their values until the next end of a
  // level.
  Reset();
}

void WinMenu::OnFail() {
  // Cleared before the event, so that onReset handlers already find play open.
  if (GameControll* controller = GameControll::Instance.get()) controller->stop = false;
  GlobalEvent::onReset.raise(index);
  Reset();
}

void registerBookAndMenus(ComponentRegistry& registry) {
  registry.add<BookControl>();
  registry.add<UICentre>();
  registry.add<WinMenu>();
  // The strings are separate from the C++ names, so renaming a method does not change the name it
  // is registered under.
  registry.method<BookControl>("PageTurn", &BookControl::PageTurn);
  registry.method<BookControl>("OverLevel", &BookControl::OverLevel);
  registry.method<WinMenu>("OnNext", &WinMenu::OnNext);
  registry.method<WinMenu>("OnFail", &WinMenu::OnFail);
}

}  // namespace tinto
