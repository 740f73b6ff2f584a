/*
 * Runs a level's end from a timetable and answers the events that lead to the next level.
 * Timeline() raises onOverLevel; a later nextLevel event reaches OnNextLevel(), which advances the
 * index and asks for the page turn, and the book's onTuanBack then reaches OnTuanBack(), which
 * resets and starts the level. The GameControll on the same object carries the shared state: its
 * index, and its stop flag, set at a result and cleared by StartLevel().
 */
#include "game/shadow/book_stand_in.h"

#include <algorithm>
#include <utility>

#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"

namespace tinto {

void BookStandIn::describe(FieldVisitor& v) {
  v.field("bookControl", bookControl);
  v.field("uiCentre", uiCentre);
  v.field("levels", levels);
  v.field("failButton", failButton);
  v.field("nextButton", nextButton);
  v.field("maskWipe", maskWipe);
  v.field("loseAt", loseAt);
  v.field("retryAt", retryAt);
  v.field("winAt", winAt);
  v.field("nextAt", nextAt);
}

void BookStandIn::onStart() {
  GlobalEvent::of(engine()).nextLevel.add<&BookStandIn::OnNextLevel>(this);
  if (BookControl* book = bookControl.get()) book->onTuanBack.add<&BookStandIn::OnTuanBack>(this);
  StartLevel();
  startRoutine(Timeline());
}

void BookStandIn::onDestroy() {
  GlobalEvent::of(engine()).nextLevel.remove<&BookStandIn::OnNextLevel>(this);
  if (BookControl* book = bookControl.get()) book->onTuanBack.remove<&BookStandIn::OnTuanBack>(this);
}

void BookStandIn::StartLevel() {
  GameControll* controller = gameObject().getComponent<GameControll>();
  const int index = controller ? controller->index : 0;
  for (std::size_t i = 0; i < levels.size(); ++i)
    if (GameObject* level = levels[i].get()) level->setActive(static_cast<int>(i) == index);
  if (UICentre* centre = uiCentre.get()) centre->SetCircle(true);
  if (controller) controller->stop = false;
  BookControl* book = bookControl.get();
  if (Image* mask = book ? book->bookMask.get() : nullptr) {
    mask->fillAmount = 1;
    // With a maskWipe of 2 the mask is empty about 2.3 seconds after the level starts.
    tweenFill(*this, *mask, 0, maskWipe).ease(Ease::Linear).delay(0.3f);
  }
}

Routine BookStandIn::Timeline() {
  // The steps in time order, each an action at a time.
  std::vector<std::pair<float, int>> steps = {{loseAt, 0}, {retryAt, 1}, {winAt, 2}, {nextAt, 3}};
  // Pairs sort by time and then by action number, so a win and a next set for the same moment
  // still run in that order.
  std::sort(steps.begin(), steps.end());
  float now = 0;
  for (const auto& [at, what] : steps) {
    if (at < 0) continue;
    // Times count from the routine's start, so each wait is only the difference: steps at 1, 2 and
    // 4 wait 1, 1 and 2 seconds.
    co_await Wait(at - now);
    now = at;
    GameControll* controller = gameObject().getComponent<GameControll>();
    const int index = controller ? controller->index : 0;
    if (what == 0 || what == 2) {
      const bool won = what == 2;
      // Set before OverLevel() and the event below, so the book refuses a grab even once it is
      // made interactable.
      if (controller) controller->stop = true;
      if (won)
        if (BookControl* book = bookControl.get()) book->OverLevel();
      GlobalEvent::of(engine()).onOverLevel.raise(index, won);
    } else if (Button* button = (what == 1 ? failButton : nextButton).get()) {
      if (button->gameObject().activeInHierarchy()) button->press();  // as a finger could: only when shown
    }
  }
}

void BookStandIn::OnNextLevel() {
  GameControll* controller = gameObject().getComponent<GameControll>();
  // Wraps after the last level: with three levels, index 2 gives 3 % 3 = 0. The empty check avoids
  // a modulo by zero, and the step comes before PageTurn() because that call records the index.
  if (controller && !levels.empty()) controller->index = (controller->index + 1) % static_cast<int>(levels.size());
  if (BookControl* book = bookControl.get()) book->PageTurn();
}

void BookStandIn::OnTuanBack() {
  GameControll* controller = gameObject().getComponent<GameControll>();
  GlobalEvent::of(engine()).onReset.raise(controller ? controller->index : 0);
  StartLevel();
}

}  // namespace tinto
