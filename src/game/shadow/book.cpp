#include "game/shadow/book.h"

#include <algorithm>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/core/texture.h"
#include "engine/core/world.h"
#include "engine/io/resources.h"
#include "engine/render/render.h"
#include "engine/runtime/engine.h"

namespace tinto {

namespace {

constexpr float kPi = 3.14159265358979f;

// The eased share of an animated turn done at progress p, and back.
float eased(float p) { return (1 - math::cos(kPi * std::clamp(p, 0.0f, 1.0f))) / 2; }
float uneased(float e) { return math::acos(std::clamp(1 - 2 * e, -1.0f, 1.0f)) / kPi; }

float bump(float x, float at, float width) { return math::exp(-((x - at) / width) * ((x - at) / width)); }

// How bright the page is at angle `a` round the cylinder, counted from where the face starts to
// curl (0) to the cylinder's side (pi/2), where it stands edge-on to the viewer: darker as it turns
// away, with a highlight where the curve catches the light.
float curlShade(float a) { return std::clamp(1 - 0.5f * (1 - math::cos(a)) + 0.2f * bump(a, 0.3f * kPi, 0.1f * kPi), 0.0f, 1.0f); }

Color shaded(float s) { return Color{s, s, s, 1}; }

// A quad of plain colour, corners lo and hi, with a colour at its left and one at its right edge.
void addQuad(MeshRenderer& m, glm::vec2 lo, glm::vec2 hi, Color left, Color right) {
  const auto base = static_cast<std::int32_t>(m.vertices.size());
  m.vertices.push_back({{lo.x, lo.y, 0}, {0, 0}, left});
  m.vertices.push_back({{hi.x, lo.y, 0}, {1, 0}, right});
  m.vertices.push_back({{hi.x, hi.y, 0}, {1, 1}, right});
  m.vertices.push_back({{lo.x, hi.y, 0}, {0, 1}, left});
  m.triangles.insert(m.triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

Color scaled(Color c, float s) { return Color{c.r * s, c.g * s, c.b * s, c.a}; }
constexpr Color kClear{0, 0, 0, 0};
Color shade(float alpha) { return Color{0, 0, 0, alpha}; }

}  // namespace

void Book::describe(FieldVisitor& v) {
  v.field("paperPictures", paperPictures);
  v.field("contents", contents);
  v.field("paperBack", paperBack);
  v.field("paperColor", paperColor);
  v.field("boardColor", boardColor);
  v.field("currentPaper", currentPaper);
  v.field("interactable", interactable);
  v.field("snapshot", snapshot);
  v.field("snapshotWidth", snapshotWidth);
  v.field("pageSize", pageSize);
  v.field("curlRadius", curlRadius);
  v.field("flipDuration", flipDuration);
  v.field("grabBand", grabBand);
  v.field("boardMargin", boardMargin);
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
  if (pages.empty())
    for (const std::string& path : paperPictures) pages.push_back(engine().resources().texture(path));
  const glm::vec2 half(pageSize.x, pageSize.y / 2);
  makeBoard();
  left_ = makePage("LeftPage", {-half.x, -half.y}, {0, half.y}, 1, 1);
  right_ = makePage("RightPage", {0, -half.y}, half, 1, 1);
  MeshRenderer* turning = makePage("TurningPage", {0, -half.y}, half, columns, rows);
  turning_ = turning;
  MeshRenderer* back = makePage("TurningBack", {0, -half.y}, half, columns, rows);
  for (MeshVertex& p : back->vertices) p.uv.x = 1 - p.uv.x;  // read from behind, the back is the right way round
  back_ = back;
  GameObject* shadow = world().createObject("CurlShadow", &gameObject());
  shadow_ = shadow->addComponent<MeshRenderer>();
  flat_.clear();
  for (const MeshVertex& p : turning->vertices) flat_.push_back(p.position);
  GameObject* eye = world().createObject("PageEye", &gameObject());
  eye->setActive(false);
  eye_ = eye->addComponent<Camera>();
  axis_ = pageSize.x;
  refresh();
}

void Book::makeBoard() {
  if (boardMargin <= 0) return;
  const float w = pageSize.x, h = pageSize.y / 2, m = boardMargin;
  // Under the pages: the cover board with a darker rim, then a few page edges fanning out to the
  // outer and bottom sides, the nearest last.
  MeshRenderer* board = makePage("Board", {0, 0}, {0, 0}, 1, 1);
  board->vertices.clear();
  board->triangles.clear();
  board->sortingOrder = sortingOrder - 1;
  board_ = board;
  const Color rim = scaled(boardColor, 0.72f);
  addQuad(*board, {-w - m, -h - m}, {w + m, h + m}, rim, rim);
  addQuad(*board, {-w - 0.8f * m, -h - 0.8f * m}, {w + 0.8f * m, h + 0.8f * m}, boardColor, boardColor);
  const int edges = 5;
  const float step = 0.55f * m / edges;
  for (int k = edges; k >= 1; --k) {
    const float d = step * static_cast<float>(k);
    const Color edge = scaled(paperColor, k % 2 ? 0.8f : 0.9f);
    addQuad(*board, {-w - d, -h - d}, {0, h - d}, edge, edge);
    addQuad(*board, {0, -h - d}, {w + d, h - d}, edge, edge);
  }
  // Over everything the book shows: the shade where the pages dip into the spine.
  MeshRenderer* spine = makePage("SpineShade", {0, 0}, {0, 0}, 1, 1);
  spine->vertices.clear();
  spine->triangles.clear();
  spine->sortingOrder = sortingOrder + 4;
  spine_ = spine;
  const float s = 0.06f * w;
  addQuad(*spine, {-s, -h}, {0, h}, kClear, shade(0.3f));
  addQuad(*spine, {0, -h}, {s, h}, shade(0.3f), kClear);
}

void Book::onDestroy() {
  showContent();
  for (const Ref<MeshRenderer>* page : {&left_, &right_, &turning_, &back_, &shadow_, &board_, &spine_})
    if (MeshRenderer* mesh = page->get()) world().destroy(&mesh->gameObject());
  if (Camera* eye = eye_.get()) world().destroy(&eye->gameObject());
}

TexturePtr Book::paper(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) return nullptr;
  return pages[static_cast<std::size_t>(index)];
}

GameObject* Book::content(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= contents.size()) return nullptr;
  return contents[static_cast<std::size_t>(index)].get();
}

TexturePtr Book::turningPicture() const { return snapshot && snapshot_ ? snapshot_ : paper(currentPaper); }

bool Book::canFlip() const {
  return state_ == State::Idle && currentPaper >= 0 && static_cast<std::size_t>(currentPaper) + 1 < pages.size();
}

void Book::refresh() {
  MeshRenderer* left = left_.get();
  MeshRenderer* right = right_.get();
  MeshRenderer* page = turning_.get();
  MeshRenderer* back = back_.get();
  MeshRenderer* shadow = shadow_.get();
  if (!left || !right || !page || !back || !shadow) return;
  const bool turning = state_ != State::Idle;
  const Color backColour = paperBack ? Color{1, 1, 1, 1} : paperColor;
  const TexturePtr under = turning ? paper(currentPaper + 1) : paper(currentPaper);
  left->texture = paperBack;
  left->color = backColour;
  left->sortingOrder = sortingOrder;
  left->gameObject().setActive(!pages.empty());  // before the first paper: the flyleaf, a back as well
  right->texture = under;
  right->sortingOrder = sortingOrder;
  right->gameObject().setActive(under != nullptr);
  page->texture = turning ? turningPicture() : paper(currentPaper);
  page->sortingOrder = sortingOrder + 1;
  page->gameObject().setActive(turning);
  shadow->sortingOrder = sortingOrder + 2;
  shadow->gameObject().setActive(turning);
  back->texture = paperBack;
  back->color = backColour;
  back->sortingOrder = sortingOrder + 3;
  back->gameObject().setActive(turning);
  if (turning) bend();
}

void Book::bend() {
  // Along x the page is unrolled from the spine: what lies before the axis stays flat, the next
  // half turn of the cylinder wraps around it, and the rest lies flat again on its top, turned over.
  MeshRenderer* page = turning_.get();
  MeshRenderer* back = back_.get();
  if (!page || !back) return;
  const float c = axis_, r = radius();
  const std::size_t n = std::min({flat_.size(), page->vertices.size(), back->vertices.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 p = flat_[i];
    const float past = p.x - c;
    glm::vec3 q = p;
    float angle = 0;  // round the cylinder, 0 where the page leaves the flat, pi on its top
    if (past > 0) {
      angle = std::min(past / r, kPi);
      if (past >= kPi * r)
        q = {c - (past - kPi * r), p.y, -2 * r};
      else
        q = {c + r * math::sin(angle), p.y, -r * (1 - math::cos(angle))};
    }
    page->vertices[i].position = q;
    back->vertices[i].position = q;
    page->vertices[i].color = shaded(curlShade(std::min(angle, kPi / 2)));
    back->vertices[i].color = shaded(curlShade(std::min(kPi - angle, kPi / 2)));
  }
  // Each face keeps the cells that face the viewer: the grid's cells wind counter-clockwise in the
  // page's plane while the front faces -z, and the other way once turned over.
  // Column by column from the spine, so that the flat columns keep their place in the list from
  // one frame to the next (and so their pixels) while the ones at the curl change; a flat cell of
  // the front that the turned-over part hides wholly is left out.
  page->triangles.clear();
  back->triangles.clear();
  const int cols = std::max(columns, 1), rowCount = std::max(rows, 1);
  const Hidden hidden = hiddenByTheBack(c, r);
  for (int i = 0; i < cols; ++i)
    for (int j = 0; j < rowCount; ++j) {
      const std::int32_t a = j * (cols + 1) + i, b = a + 1, cc = a + cols + 1, d = cc + 1;
      if (static_cast<std::size_t>(d) >= n) continue;
      const float along = page->vertices[static_cast<std::size_t>(b)].position.x -
                          page->vertices[static_cast<std::size_t>(a)].position.x;
      if (along > 1e-6f && hidden.covers(flat_[static_cast<std::size_t>(a)], flat_[static_cast<std::size_t>(d)])) continue;
      std::vector<std::int32_t>& face = along > 1e-6f ? page->triangles : back->triangles;
      face.insert(face.end(), {a, b, d, a, d, cc});
    }
  castShadow(c, r);
}

bool Book::Hidden::covers(glm::vec3 lo, glm::vec3 hi) const {
  if (!(to > from)) return false;
  // Each corner of the flat cell, seen from the eye, meets the turned-over part's plane inside it.
  for (const glm::vec3 p : {lo, hi, glm::vec3(lo.x, hi.y, 0), glm::vec3(hi.x, lo.y, 0)}) {
    if (p.x > axis) return false;
    const glm::vec2 seen = glm::vec2(p) + (eye - glm::vec2(p)) * toward;
    if (seen.x < from || seen.x > to || std::abs(seen.y) > halfHeight) return false;
  }
  return true;
}

Book::Hidden Book::hiddenByTheBack(float c, float r) const {
  // The turned-over part lies flat at z = -2r over [c - (w - c - pi r), c], showing the paper's back;
  // with an opaque back, it hides the front beneath wherever the eye's rays through the front meet
  // it (away from its ends by a margin: its last cells bend up to the cylinder).
  Hidden h;
  const Camera* camera = Camera::main(world());
  const MeshRenderer* back = back_.get();
  const float w = pageSize.x;
  if (!camera || camera->orthographic || !back || back->color.a < 1 || !opaqueBack() || w <= 0 || r <= 0) return h;
  const glm::vec3 eye = transform().inverseTransformPoint(camera->transform().position());
  if (!(eye.z < -2 * r - 1e-3f)) return h;
  const float column = w / static_cast<float>(std::max(columns, 1)), margin = 0.01f * w;
  // The first column wholly over the top: the cells from it on lie flat.
  const float firstFlat = std::ceil((c + kPi * r) / column) * column;
  if (firstFlat >= w) return h;
  h.from = c - (w - c - kPi * r) + margin;
  h.to = c - (firstFlat - c - kPi * r) - margin;
  h.axis = c;
  h.eye = glm::vec2(eye);
  h.toward = 2 * r / -eye.z;
  h.halfHeight = pageSize.y / 2 - margin;
  return h;
}

bool Book::opaqueBack() const {
  if (!paperBack) return paperColor.a >= 1;
  if (opaqueChecked_ != paperBack.get()) {
    opaqueChecked_ = paperBack.get();
    const Pixels& px = paperBack->pixels();
    backOpaque_ = !px.empty() && std::all_of(px.begin(), px.end(), [](const Color32& p) { return p.a == 255; });
  }
  return backOpaque_;
}

void Book::castShadow(float c, float r) {
  // The curl's soft shadow on the page beneath, past its side, and where the turned-over part's edge
  // lies on what is still flat.
  MeshRenderer* shadow = shadow_.get();
  if (!shadow) return;
  shadow->vertices.clear();
  shadow->triangles.clear();
  const float h = pageSize.y / 2, w = pageSize.x;
  const float side = c + std::min(r, w - c), reach = 0.9f * r + 0.02f * w;
  if (side < w) addQuad(*shadow, {side, -h}, {std::min(side + reach, w), h}, shade(0.38f), kClear);
  const float edge = c - (w - c - kPi * r);
  if (w - c > kPi * r) addQuad(*shadow, {std::max(edge - 0.5f * reach, -w), -h}, {edge, h}, kClear, shade(0.22f));
}

void Book::takeSnapshot() {
  Camera* eye = eye_.get();
  if (!eye || pageSize.x <= 0 || pageSize.y <= 0 || snapshotWidth < 1) return;
  const int width = snapshotWidth;
  const int height = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * pageSize.y / pageSize.x)));
  if (!snapshot_ || snapshot_->width() != width || snapshot_->height() != height)
    snapshot_ = std::make_shared<Texture>(width, height);
  Transform& t = eye->transform();
  t.setLocalPosition({pageSize.x / 2, 0, -20});
  t.setLocalRotation(glm::quat(1, 0, 0, 0));
  eye->orthographic = true;
  eye->orthographicSize = pageSize.y / 2;
  eye->nearClip = 0.01f;
  eye->farClip = 40;
  eye->backgroundColor = paperColor;
  eye->targetTexture = snapshot_;
  engine().renderer().renderCamera(engine().world(), *eye, *snapshot_);
  eye->targetTexture = nullptr;
}

void Book::beginTurn() {
  if (snapshot) takeSnapshot();
  if (GameObject* lying = content(currentPaper); lying && lying->activeSelf()) {
    lying->setActive(false);
    hidden_ = lying;
  }
}

void Book::showContent() {
  if (GameObject* lying = hidden_.get()) lying->setActive(true);
  hidden_ = {};
}

bool Book::flipRight() {
  if (!canFlip()) return false;
  beginTurn();
  state_ = State::Turning;
  progress_ = 0;
  axis_ = pageSize.x;
  refresh();
  return true;
}

void Book::setCurrentPaper(std::int32_t paperIndex) {
  showContent();
  state_ = State::Idle;
  axis_ = pageSize.x;
  const auto last = std::max<std::int32_t>(static_cast<std::int32_t>(pages.size()) - 1, 0);
  currentPaper = std::clamp(paperIndex, 0, last);
  refresh();
}

void Book::finish() {
  state_ = State::Idle;
  axis_ = pageSize.x;
  ++currentPaper;
  showContent();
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
    if (mayGrab && !mayGrab()) return;
    if (at.x < w * (1 - grabBand) || at.x > w || std::abs(at.y) > pageSize.y / 2) return;
    beginTurn();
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
    progress_ = uneased(1 - axis_ / w);
    bend();
  } else {
    state_ = State::Idle;
    axis_ = w;
    showContent();
    refresh();
  }
}

bool AutoFlip::FlipRightPage() {
  Book* book = gameObject().getComponent<Book>();
  return book && book->flipRight();
}

}  // namespace tinto
