// A book lying open: a left page, a right page and, while a page turns, a turning page, each a
// MeshRenderer on a child object the book owns (held by handle). The book's local plane is z = 0
// with the spine along x = 0 and the right page over [0, pageSize.x] x [-pageSize.y/2, pageSize.y/2];
// -z faces the viewer.
//
// `pages` are the papers in order; the right page shows pages[currentPaper], the left one the
// paper before it (nothing before the first). flipRight() turns the right-hand page over
// `flipDuration` seconds of frame time: the page is a grid bent around a cylinder whose axis runs
// along y and moves from the right edge to the spine; what lies past the cylinder's top lies flat,
// mirrored, over the left side, and the next paper shows on the right page under it. The
// cylinder's radius shrinks with the axis' distance from the spine (curlRadius at the right
// edge), so the page lands exactly on the left page. When the turn ends, currentPaper moves on by
// one and onFlip is raised once. The turning page shows its own paper on both faces.
//
// A flip from the last paper (or from an empty book, or while one is turning) does nothing and
// returns false.
//
// When `interactable`, a press on the right page within `grabBand` of its outer edge grabs it: the
// cylinder's axis follows the pointer across the page, and on release the turn completes (animated)
// when the axis has passed the middle of the page, or the page falls back flat otherwise.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/event.h"
#include "platform/fields.h"
#include "platform/handle.h"
#include "platform/mesh.h"
#include "platform/object.h"

namespace tinto {

class Book : public Component {
  TINTO_COMPONENT(Book)
 public:
  std::vector<TexturePtr> pages;
  std::int32_t currentPaper = 0;
  bool interactable = true;
  glm::vec2 pageSize{1, 1.4f};
  float curlRadius = 0.15f;   // the cylinder's radius while its axis is at the right edge
  float flipDuration = 0.8f;  // seconds of frame time
  float grabBand = 0.2f;      // the part of the page's width, from its outer edge, that takes a drag
  std::int32_t columns = 16, rows = 4;  // the turning page's grid
  std::int32_t sortingOrder = 0;        // the pages' order among world objects; the turning one is above
  Event<> onFlip;

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onUpdate() override;
  void onDestroy() override;

  /// Starts turning the right-hand page; false when there is none to turn or one is turning.
  bool flipRight();
  bool flipping() const { return state_ != State::Idle; }
  /// The cylinder's axis (local x) and radius of the turn under way.
  float axis() const { return axis_; }
  float radius() const { return pageSize.x > 0 ? curlRadius * axis_ / pageSize.x : 0; }
  /// Shows the papers as currentPaper and the turn's state say (after changing pages by hand).
  void refresh();

  MeshRenderer* leftPage() const { return left_.get(); }
  MeshRenderer* rightPage() const { return right_.get(); }
  MeshRenderer* turningPage() const { return turning_.get(); }

 private:
  enum class State { Idle, Turning, Dragged };
  bool canFlip() const;
  TexturePtr paper(std::int32_t index) const;
  MeshRenderer* makePage(const char* name, glm::vec2 lo, glm::vec2 hi, int gridColumns, int gridRows);
  void bend();
  void finish();
  bool pointerOnPage(glm::vec2& local) const;

  Ref<MeshRenderer> left_, right_, turning_;
  std::vector<glm::vec3> flat_;  // the turning page's grid, flat
  State state_ = State::Idle;
  float progress_ = 0;  // of an animated turn, 0..1
  float axis_ = 0;
};

}  // namespace tinto
