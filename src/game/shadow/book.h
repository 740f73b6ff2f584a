// A book lying open: a left page, a right page and, while a page turns, a turning page, each a
// MeshRenderer on a child object the book owns (held by handle), on a board with a few page edges
// showing past the pages. The book's local plane is z = 0 with the spine along x = 0 and the right
// page over [0, pageSize.x] x [-pageSize.y/2, pageSize.y/2]; -z faces the viewer.
//
// `pages` are the papers in order (in data: `paperPictures`, their resource paths); the right page
// shows pages[currentPaper], the left one the back of the paper before it (before the first, the
// flyleaf, which looks the same). A paper's back is `paperBack`, or plain `paperColor` without one. flipRight() turns the
// right-hand page over `flipDuration` seconds of frame time: the page is a grid bent around a
// cylinder whose axis runs along y and moves from the right edge to the spine; what lies past the
// cylinder's top lies flat over the left side, showing the paper's back, and the next paper shows
// on the right page under it. The cylinder's radius shrinks with the axis' distance from the spine
// (curlRadius at the right edge), so the page lands exactly on the left page. The curl is shaded
// (darker where it turns away, a highlight along the curve) and casts a soft shadow on the page
// beneath and on the flat part under the turned-over half. When the turn ends, currentPaper moves
// on by one and onFlip is raised once, whether the turn was started by flipRight() or by hand.
//
// `contents` name, per paper, the object that lies on it (its level, say). When a turn starts, the
// right page as the book's own camera sees it, content included, is drawn into a picture that the
// turning page's front shows; the paper's content object is hidden while the page turns and shown
// again when it lands. Without `snapshot`, the front shows the bare paper.
//
// A flip from the last paper (or from an empty book, or while one is turning) does nothing and
// returns false.
//
// When `interactable` (and `mayGrab`, when set, says yes at the press), a press on the right page within `grabBand` of its outer edge grabs it: the
// cylinder's axis follows the pointer across the page, and on release the turn completes (animated)
// when the axis has passed the middle of the page, or the page falls back flat otherwise.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/mesh.h"

namespace tinto {

class Book : public Component {
  TINTO_COMPONENT(Book)
 public:
  std::vector<TexturePtr> pages;
  std::vector<std::string> paperPictures;  // in data: the papers' resource paths, loaded into `pages`
  std::vector<ObjectRef> contents;         // what lies on each paper, by paper index (may be shorter)
  TexturePtr paperBack;                    // the back of every paper; nullptr: plain paperColor
  Color paperColor{0.99f, 0.97f, 0.92f, 1};
  Color boardColor{0.55f, 0.27f, 0.2f, 1};  // the cover board under the pages
  std::int32_t currentPaper = 0;
  bool interactable = true;
  std::function<bool()> mayGrab;        // when set, a press grabs the page only while it says yes
  bool snapshot = true;                 // the turning page shows the right page as it was, content included
  std::int32_t snapshotWidth = 680;     // pixels across the snapshot (its height follows the page's shape)
  glm::vec2 pageSize{1, 1.4f};
  float curlRadius = 0.15f;   // the cylinder's radius while its axis is at the right edge
  float flipDuration = 0.8f;  // seconds of frame time
  float grabBand = 0.2f;      // the part of the page's width, from its outer edge, that takes a drag
  float boardMargin = 0;      // how far the board and page edges reach past the pages; 0: no board
  std::int32_t columns = 16, rows = 4;  // the turning page's grid
  std::int32_t sortingOrder = 0;        // the pages' order among world objects; the turn uses the next four
  Event<> onFlip;

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onUpdate() override;
  void onDestroy() override;

  /// Starts turning the right-hand page; false when there is none to turn or one is turning.
  bool flipRight();
  bool flipping() const { return state_ != State::Idle; }
  /// Shows `paper` (clamped to the papers) at once; a turn under way stops without raising onFlip.
  void setCurrentPaper(std::int32_t paper);
  /// The cylinder's axis (local x) and radius of the turn under way.
  float axis() const { return axis_; }
  float radius() const { return pageSize.x > 0 ? curlRadius * axis_ / pageSize.x : 0; }
  /// Shows the papers as currentPaper and the turn's state say (after changing pages by hand).
  void refresh();

  MeshRenderer* leftPage() const { return left_.get(); }
  MeshRenderer* rightPage() const { return right_.get(); }
  /// The turning page's front (all of the grid's vertices; the triangles that face the viewer) and back.
  MeshRenderer* turningPage() const { return turning_.get(); }
  MeshRenderer* turningBack() const { return back_.get(); }
  MeshRenderer* curlShadow() const { return shadow_.get(); }
  /// What the turning page's front shows: the snapshot taken when the turn began, or the paper.
  TexturePtr turningPicture() const;

 private:
  enum class State { Idle, Turning, Dragged };
  bool canFlip() const;
  TexturePtr paper(std::int32_t index) const;
  GameObject* content(std::int32_t index) const;
  MeshRenderer* makePage(const char* name, glm::vec2 lo, glm::vec2 hi, int gridColumns, int gridRows);
  void makeBoard();
  void beginTurn();
  void takeSnapshot();
  void showContent();
  void bend();
  void castShadow(float c, float r);
  // Where the turned-over part hides the flat front from the eye: corners of a flat cell whose rays
  // meet the part's plane within [from, to] (local x) and the page's height.
  struct Hidden {
    float from = 0, to = 0, axis = 0, toward = 0, halfHeight = 0;
    glm::vec2 eye{0};
    bool covers(glm::vec3 lo, glm::vec3 hi) const;
  };
  Hidden hiddenByTheBack(float c, float r) const;
  bool opaqueBack() const;
  void finish();
  bool pointerOnPage(glm::vec2& local) const;

  Ref<MeshRenderer> left_, right_, turning_, back_, shadow_, board_, spine_;
  Ref<Camera> eye_;                 // renders the right page for the snapshot
  TexturePtr snapshot_;             // of the turn under way
  ObjectRef hidden_;                // the content hidden while its paper turns
  std::vector<glm::vec3> flat_;     // the turning page's grid, flat
  mutable const Texture* opaqueChecked_ = nullptr;  // the paper back last looked at, and whether it is opaque
  mutable bool backOpaque_ = false;
  State state_ = State::Idle;
  float progress_ = 0;  // of an animated turn, 0..1
  float axis_ = 0;
};

/// The book's automatic flipper: turns the right-hand page of the Book on its own object, as a
/// press of a "next page" control would. The turn ends in the book's onFlip.
class AutoFlip : public Component {
  TINTO_COMPONENT(AutoFlip)
 public:
  /// Starts the animated turn of the right page; false when the book cannot turn one now.
  bool FlipRightPage();
};

}  // namespace tinto
