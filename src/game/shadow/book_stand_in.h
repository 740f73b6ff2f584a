// A stand-in for the shadow mode's game controller, for the book's test scene: it plays a fixed
// timeline of one level's end (a loss, then a win) on its own object's GameControll, wipes the book
// mask away at the start of each level, and does what the controller does when the menu and the
// book answer: the next button advances the level and turns the page; when the book has settled,
// the level is reset and the next level's content is shown. The menu's buttons may be pressed by
// the timeline (`retryAt`, `nextAt`; only while they are shown) or by a real pointer. Times are seconds from the first frame;
// a negative time never comes.
#pragma once

#include <vector>

#include "engine/runtime/script.h"
#include "engine/ui/ui.h"
#include "game/shadow/book_control.h"
#include "game/shadow/ui_centre.h"

namespace tinto {

class BookStandIn : public Script {
  TINTO_COMPONENT(BookStandIn)
 public:
  Ref<BookControl> bookControl;
  Ref<UICentre> uiCentre;
  std::vector<ObjectRef> levels;  // one content object per level, shown by the level index
  Ref<Button> failButton, nextButton;
  float maskWipe = 2;             // seconds the book mask takes to empty
  float loseAt = -1, retryAt = -1, winAt = -1, nextAt = -1;

  void describe(FieldVisitor& v) override;
  void onStart() override;
  void onDestroy() override;

 private:
  Routine Timeline();
  void StartLevel();
  void OnNextLevel();
  void OnTuanBack();
};

}  // namespace tinto
