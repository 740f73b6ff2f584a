/*
 * Draws a turning page by moving a cylinder's axis from the outer edge to the spine and bending a
 * flat grid around it. flipRight() or a press in the grab band leaves Idle; onUpdate() then moves
 * axis_ by time or by pointer, and bend() recomputes the vertices from it. refresh() sets textures
 * and visibility, so it must follow each move into or out of Idle and each change of currentPaper;
 * bend() is enough when just the axis moves.
 */
#include "platform/book.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/world.h"

namespace tinto {

namespace {

constexpr float kPi = 3.14159265358979f;

// The eased share of an animated turn done at progress p, and back.
float eased(float p) { return (1 - std::cos(kPi * std::clamp(p, 0.0f, 1.0f))) / 2; }
// Inverse of eased(), used to continue a drag as an animated turn: 0.75 gives acos(-0.5) / pi =
// 2/3, and eased(2/3) is 0.75 again.
float uneased(float e) { return std::acos(std::clamp(1 - 2 * e, -1.0f, 1.0f)) / kPi; }

}  // namespace

void Book::describe(FieldVisitor& v) {
  v.field("currentPaper", currentPaper);
  v.field("interactable", interactable);
  v.field("pageSize", pageSize);
  v.field("curlRadius", curlRadius);
  v.field("flipDuration", flipDuration);
  v.field("grabBand", grabBand);
  v.field("columns", columns);
  v.field("rows", rows);
  v.field("sortingOrder", sortingOrder);
}

MeshRenderer* Book::makePage(const char* name, glm::vec2 lo, glm::vec2 hi, int gridColumns, int gridRows) {
  GameObject* o = world().createObject(name, &gameObject());
  auto* mesh = o->addComponent<MeshRenderer>();
  mesh->setGrid(lo, hi, gridColumns, gridRows);
  return mesh;
}

void Book::onCreate() {
  // x is the full page width, as each page starts at the spine; y is halved because the pages are
  // centred on it.
  const glm::vec2 half(pageSize.x, pageSize.y / 2);
  left_ = makePage("LeftPage", {-half.x, -half.y}, {0, half.y}, 1, 1);
  right_ = makePage("RightPage", {0, -half.y}, half, 1, 1);
  MeshRenderer* turning = makePage("TurningPage", {0, -half.y}, half, columns, rows);
  turning_ = turning;
  flat_.clear();
  // bend() starts from this flat copy each time, so bends do not add up from frame to frame.
  for (const MeshVertex& p : turning->vertices) flat_.push_back(p.position);
  axis_ = pageSize.x;
  refresh();
}

void Book::onDestroy() {
  for (const Ref<MeshRenderer>* page : {&left_, &right_, &turning_})
    if (MeshRenderer* mesh = page->get()) world().destroy(&mesh->gameObject());
}

TexturePtr Book::paper(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) return nullptr;
  return pages[static_cast<std::size_t>(index)];
}

bool Book::canFlip() const {
  // The 1 is added to the index because size() - 1 would wrap round for an empty book. With three
  // papers, 0 and 1 can flip and 2 cannot.
  return state_ == State::Idle && currentPaper >= 0 && static_cast<std::size_t>(currentPaper) + 1 < pages.size();
}

void Book::refresh() {
  MeshRenderer* left = left_.get();
  MeshRenderer* right = right_.get();
  MeshRenderer* page = turning_.get();
  if (!left || !right || !page) return;
  const bool turning = state_ != State::Idle;
  const TexturePtr before = paper(currentPaper - 1), shown = paper(currentPaper);
  const TexturePtr under = turning ? paper(currentPaper + 1) : shown;
  left->texture = before;
  left->sortingOrder = sortingOrder;
  left->gameObject().setActive(before != nullptr);
  right->texture = under;
  right->sortingOrder = sortingOrder;
  right->gameObject().setActive(under != nullptr);
  page->texture = shown;
  page->sortingOrder = sortingOrder + 1;
  page->gameObject().setActive(turning);
  if (turning) bend();
}

void Book::bend() {
  // Along x the page is unrolled from the spine: what lies before the axis stays flat, the next
  // half turn of the cylinder wraps around it, and the rest lies flat again on its top, mirrored.
  MeshRenderer* page = turning_.get();
  if (!page) return;
  const float c = axis_, r = radius();
  const std::size_t n = std::min(flat_.size(), page->vertices.size());
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 p = flat_[i];
    const float past = p.x - c;
    glm::vec3 q = p;
    if (past > 0) {
      // At the spine r is 0, and this branch then takes every vertex past the axis, mirroring x to
      // -x and keeping the division by r out of reach. With axis 0.5 and radius 0.075 the half
      // turn is 0.236 long, so the edge at x = 1 lands at 0.5 - 0.264 = 0.236 with z = -0.15.
      if (past >= kPi * r)
        q = {c - (past - kPi * r), p.y, -2 * r};
      else
        q = {c + r * std::sin(past / r), p.y, -r * (1 - std::cos(past / r))};
    }
    page->vertices[i].position = q;
  }
}

bool Book::flipRight() {
  if (!canFlip()) return false;
  state_ = State::Turning;
  progress_ = 0;
  axis_ = pageSize.x;
  refresh();
  return true;
}

void Book::finish() {
  state_ = State::Idle;
  axis_ = pageSize.x;
  // Counted up before refresh(), which then puts the turned paper on the left. onFlip comes last,
  // so a handler finds the book Idle and can call flipRight() again.
  ++currentPaper;
  refresh();
  onFlip.raise();
}

bool Book::pointerOnPage(glm::vec2& local) const {
  const Camera* camera = Camera::main(world());
  if (!camera) return false;
  const Ray ray = camera->screenPointToRay(engine().pointerPosition());
  const Transform& t = transform();
  const glm::vec3 o = t.inverseTransformPoint(ray.origin), far = t.inverseTransformPoint(ray.at(1));
  const glm::vec3 d = far - o;
  if (std::abs(d.z) < 1e-6f) return false;
  const float s = -o.z / d.z;
  // The plane lies behind the ray's start. Page bounds are left to the caller, as a drag may leave
  // the page.
  if (s < 0) return false;
  const glm::vec3 hit = o + d * s;
  local = {hit.x, hit.y};
  return true;
}

void Book::onUpdate() {
  const float w = pageSize.x;
  if (state_ == State::Turning) {
    progress_ += flipDuration > 0 ? engine().deltaTime() / flipDuration : 1.0f;
    if (progress_ >= 1) {
      finish();
      return;
    }
    axis_ = w * (1 - eased(progress_));
    bend();
    return;
  }
  if (!interactable || w <= 0) return;
  glm::vec2 at;
  if (state_ == State::Idle) {
    if (!engine().pointerPressedThisFrame() || !canFlip() || !pointerOnPage(at)) return;
    if (at.x < w * (1 - grabBand) || at.x > w || std::abs(at.y) > pageSize.y / 2) return;
    state_ = State::Dragged;
    axis_ = w;
    refresh();
  }
  // Dragged: the axis follows the pointer; the release decides.
  if (pointerOnPage(at)) axis_ = std::clamp(at.x, 0.0f, w);
  if (engine().pointerHeld()) {
    bend();
    return;
  }
  if (axis_ < w / 2) {
    state_ = State::Turning;
    // Picks up the animation where the drag left the axis: released at a quarter of the width,
    // progress starts at 2/3 and a third of flipDuration remains.
    progress_ = uneased(1 - axis_ / w);
    bend();
  } else {
    state_ = State::Idle;
    axis_ = w;
    refresh();
  }
}

}  // namespace tinto
