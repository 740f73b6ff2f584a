#include "game/runner/autoplay.h"

#include <algorithm>

#include "engine/core/texture.h"
#include "engine/io/prefs.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/brush/test_mask.h"
#include "game/select/progress.h"
#include "game/shadow/game_controll.h"

namespace tinto {

namespace {

glm::vec2 centreOf(const Graphic& g) {
  const auto r = g.screenRect();
  return {(r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f};
}

// The screen point of a layer's texture pixel, through the layer's screen quad.
glm::vec2 screenOf(const Graphic& layer, float u, float v) {
  const auto c = layer.screenCorners();  // lower-left, upper-left, upper-right, lower-right
  const glm::vec2 bottom = c[0] + (c[3] - c[0]) * u, top = c[1] + (c[2] - c[1]) * u;
  return bottom + (top - bottom) * v;
}

}  // namespace

void AutoPlayer::tap(Engine& engine, glm::vec2 at, const std::string& what) {
  engine.pointerDown(aims_.at(engine, at));
  engine.pointerUp(at);
  act(std::to_string(engine.time()) + " tap " + what);
}

// A player kept going for hours keeps only its latest actions.
void AutoPlayer::act(std::string what) {
  if (actions_.size() >= kActionsKept) actions_.erase(actions_.begin(), actions_.begin() + kActionsKept / 2);
  actions_.push_back(std::move(what));
}

void AutoPlayer::beforeFrame(Engine& engine) {
  if (done()) return;
  if (engine.sceneIndex() != scene_) {
    scene_ = engine.sceneIndex();
    sceneSince_ = engine.time();
    waitUntil_ = 0;
  }
  if (!engine.readyToDraw()) rubbed_.clear();  // a scene was loaded, the play scene's next level too
  if (engine.time() < waitUntil_) return;
  if (scene_ == 1) onSelect(engine);
  if (scene_ == 2) onPlay(engine);
  if (scene_ >= 3) shadow_.beforeFrame(engine);
}

void AutoPlayer::onSelect(Engine& engine) {
  if (engine.time() - sceneSince_ < 0.5) return;  // let the screen settle, as a child would look first
  const int unlocked = std::clamp(record::userLevel(engine.prefs()), 1, record::kLastLevel);
  const int level = inTurn_ ? std::min(finished_ % record::kLastLevel + 1, unlocked) : unlocked;
  GameObject* button = engine.find("Canvas/ScrollRectPanel/GridLayoutPanel/LevelBtn_" + std::to_string(level));
  auto* g = button ? button->getComponent<Graphic>() : nullptr;
  if (!g) return;
  tap(engine, centreOf(*g), "level " + std::to_string(level));
  waitUntil_ = engine.time() + 1;
}

void AutoPlayer::onPlay(Engine& engine) {
  // The finish panel: press next once it has faded in.
  if (GameObject* next = engine.find("FinishPanel/BtnObj/NextBtn")) {
    auto* g = next->getComponent<Graphic>();
    // Grown in full: its scale against its canvas's, which differs from 1 on most screens.
    const Canvas* canvas = rootCanvasOf(*next);
    const float grown = canvas ? next->transform().lossyScale().x / canvas->transform().lossyScale().x : 0;
    if (g && g->color.a > 0.99f && grown > 0.99f) {
      tap(engine, centreOf(*g), "next");
      ++finished_;
      waitUntil_ = engine.time() + 1;
      return;
    }
  }
  // A step under way: its top layer carries a mask that still takes strokes.
  GameObject* top = engine.find("Canvas/UIPanel/Top");
  if (!top) return;
  for (GameObject* layer : top->transform().children()) {
    auto* mask = layer->getComponent<TestMask>();
    if (mask && mask->isStartEraser && rub(engine, *layer)) return;
  }
}

// One stroke along the lowest band of the layer that still has grey; false when nothing is left.
bool AutoPlayer::rub(Engine& engine, GameObject& layer) {
  auto* mask = layer.getComponent<TestMask>();
  auto* image = layer.getComponent<RawImage>();
  const Texture* tex = mask ? mask->MyTex.get() : nullptr;
  if (!tex || !image) return false;
  const int w = tex->width(), h = tex->height();
  // The footprint lands up and to the right of the touch; aim a little below and left of the grey.
  const int band = 60;
  for (int y0 = 0; y0 < h; y0 += band) {
    int first = w, last = -1;
    for (int y = y0; y < std::min(h, y0 + band); y += 4)
      for (int x = 0; x < w; x += 4)
        if ((mask->isFinishTex ? tex->row(y)[x].a == 0 : tex->row(y)[x].a != 0)) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    if (last < 0) continue;
    const auto key = std::make_pair(mask->ownerKey(), y0);
    if (auto it = rubbed_.find(key); it != rubbed_.end() && it->second == mask->colorA) continue;
    rubbed_[key] = mask->colorA;
    const float v = std::clamp(static_cast<float>(y0 + band / 2 - 40) / static_cast<float>(h), 0.01f, 0.88f);
    const float u0 = std::clamp(static_cast<float>(first - 40) / static_cast<float>(w), 0.01f, 0.9f);
    const float u1 = std::clamp(static_cast<float>(last - 40) / static_cast<float>(w), u0, 0.9f);
    engine.pointerDown(aims_.at(engine, screenOf(*image, u0, v)));
    for (float u = u0; u <= u1; u += 20.0f / static_cast<float>(w)) engine.pointerMove(aims_.at(engine, screenOf(*image, u, v)));
    engine.pointerMove(aims_.at(engine, screenOf(*image, u1, v)));
    engine.pointerUp(screenOf(*image, u1, v));
    act(std::to_string(engine.time()) + " rub " + layer.name() + " row " + std::to_string(y0));
    return true;
  }
  return false;
}

}  // namespace tinto
