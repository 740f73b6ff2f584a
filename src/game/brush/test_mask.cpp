/*
 * Turns pointer strokes on a UI layer into alpha changes in a working texture and moves the level
 * on once enough pixels have changed. SetTex prepares a layer for erasing and SetNewTex one for
 * painting; both go through setUp and then open, which admits strokes by setting isStartEraser.
 * Pixels changed by the stamps add up in colorA. When their share reaches rate, the mask closes
 * and a coroutine reports to the driver: BrushOK after erasing, FinishTex after painting.
 * BrushClick forwards its own pointer events to a mask.
 */
#include "game/brush/test_mask.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/particles.h"
#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/graphics/camera.h"
#include "engine/io/prefs.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/brush/mask_driver.h"
#include "game/brush/stamp.h"

namespace tinto {

void TestMask::describe(FieldVisitor& v) {
  v.field("Temp", Temp);
  v.field("rate", rate);
  v.field("isFinishTex", isFinishTex);
  v.field("radius", radius);
  v.field("distance", distance);
}

void TestMask::describeState(FieldVisitor& v) {
  v.field("isStartEraser", isStartEraser);
  v.field("colorA", colorA);
  v.field("fate", fate);
  v.field("shunxuNum", shunxuNum);
}

MaskDriver* TestMask::driver() const { return dynamic_cast<MaskDriver*>(spriteScript.get()); }

void TestMask::lookUpBrush(int lizi) {
  Temp = find("Testburin");
  GameObject* holder = Temp ? Temp->transform().child(1) : nullptr;
  Lizi = holder ? holder->transform().child(lizi) : nullptr;
}

// Shared first half of SetTex and SetNewTex; on false both return before open. A brush picture
// that fails to load does not count as failure: the footprint is then empty and stamps change
// nothing. If several components of the Pbase object are drivers, the last one wins.
bool TestMask::setUp(const std::string& uiTexName, const char* brushPath, int lizi) {
  lookUpBrush(lizi);
  Pbase = world().findWithTag("Pbase");
  spriteScript = ComponentHandle();
  if (GameObject* base = Pbase.get())
    for (auto& c : base->components())
      if (dynamic_cast<MaskDriver*>(c.get())) spriteScript = c.get();
  GameObject* layer = find(uiTexName);
  RawImage* image = layer ? layer->getComponent<RawImage>() : nullptr;
  if (!image || !image->texture || !driver() || !Temp) {
    // Without its layer, picture, driver or brush the mask cannot work; it stays closed to strokes.
    log().error("reveal mask on \"" + uiTexName + "\" is missing its " +
                (!image ? "layer" : !image->texture ? "picture" : !driver() ? "driver" : "brush"));
    return false;
  }
  uiTex = image;
  tex = image->texture;
  MyTex = std::make_shared<Texture>(tex->width(), tex->height());
  brush = loadTexture(brushPath);
  mWidth = MyTex->width();
  mHeight = MyTex->height();
  footprint_ = brush ? Footprint::of(*brush) : Footprint();
  // The layer takes presses itself as well as through the brush.
  image->raycastTarget = true;
  return true;
}

void TestMask::SetTex(const std::string& uiTexName) {
  shunxuNum = prefs().getInt("shunxu", 1);
  if (!setUp(uiTexName, "UiButton/BurinTex", 0)) return;
  MyTex->copyFrom(*tex);
  MyTex->apply();
  open();
}

void TestMask::SetNewTex(const std::string& uiTexName) {
  isFinishTex = true;
  if (!setUp(uiTexName, "UiButton/BrushTex", 1)) return;
  for (int x = 0; x < mWidth; ++x)
    for (int y = 0; y < mHeight; ++y) {
      // Only alpha is cleared, since a painting stamp raises alpha and writes no colour.
      Color32 c = MyTex->getPixel(x, y);
      if (c.a != 0) {
        c.a = 0;
        MyTex->setPixel(x, y, c);
      }
    }
  MyTex->apply();
  showLayer(uiTexName);
  open();
}

void TestMask::showLayer(const std::string& uiTexName) {
  if (GameObject* layer = find(uiTexName)) layer->transform().setLocalScale({1, 1, 1});
}

// Shows the working texture and resets the tally. The rate set here replaces any earlier value and
// is a percentage of all pixels: a 200 x 100 layer has maxColorA 20000, so the mask finishes once
// colorA reaches 2000.
void TestMask::open() {
  if (RawImage* image = uiTex.get()) image->texture = MyTex;
  isStartEraser = true;
  colorA = 0;
  maxColorA = static_cast<float>(mWidth) * static_cast<float>(mHeight);
  rate = 10;
  if (MaskDriver* d = driver()) stepCount = d->driverStepCount();
  twoPoints = false;
}

void TestMask::onStart() { lookUpBrush(isFinishTex ? 1 : 0); }

void TestMask::onUpdate() {
  if (!rubbing_) return;
  // Full volume from about one screen height a second; a finger at rest rubs silently.
  const float dt = engine().deltaTime();
  const float height = static_cast<float>(std::max(1, engine().screenSize().y));
  // stroked_ is the distance onDrag has gathered since the last update. On a screen 1000 high, 10
  // pixels in 0.02 s give speed 0.5 and volume 0.65.
  const float speed = dt > 0 ? stroked_ / height / dt : 0;
  audio().setVolume(rubbing_, stroked_ > 0 ? std::clamp(0.3f + 0.7f * speed, 0.0f, 1.0f) : 0.0f);
  stroked_ = 0;
}

void TestMask::onDestroy() { stopRubbing(); }

void TestMask::stopRubbing() {
  audio().stop(rubbing_);
  rubbing_ = {};
  stroked_ = 0;
}

void TestMask::CheckPoint(glm::vec3 pScreenPos) { stamp(pScreenPos, true); }
void TestMask::CheckPoint1(glm::vec3 pScreenPos) { stamp(pScreenPos, false); }

void TestMask::stamp(glm::vec3 s, bool erase) {
  if (!MyTex) return;
  Camera* cam = Camera::main(world());
  const glm::vec3 w = cam ? cam->screenToWorldPoint({s.x, s.y, 0}) : glm::vec3(s.x, s.y, 0);
  const glm::vec3 local = transform().inverseTransformPoint(w);
  const float x = local.x, y = local.y;
  if (GameObject* b = Temp.get()) b->transform().setLocalPosition({x, y, 0});
  const int W = mWidth, H = mHeight;
  if (!(x > static_cast<float>((-W) / 2) && x + 95 < static_cast<float>(W / 2) && y > static_cast<float>((-H) / 2) &&
        y + 85 < static_cast<float>(H / 2)))
    return;
  // Local coordinates are centred on the layer, while texture columns start at its edge: with W =
  // 800, x = -100 gives column 300.
  const int e = static_cast<int>(std::floor(x)), f = static_cast<int>(std::floor(y));
  ++stamps_;
  // Only pixels whose alpha really changed are counted, so rubbing the same spot again adds
  // nothing.
  colorA += static_cast<float>(stampFootprint(*MyTex, footprint_, e - W / 2, f - H / 2, erase));
  fate = colorA / maxColorA * 100;
  if (isStartEraser && fate >= rate) {
    // Closing the mask keeps later stamps from starting the ending twice. It also makes
    // onPointerUp return early, so sound and particles have to be stopped here.
    isStartEraser = false;
    stopRubbing();
    audio().play("chime");
    SetLizi(false);
    startRoutine(erase ? BrushOK() : FinishTex());
  }
  MyTex->apply();
  if (RawImage* image = uiTex.get()) image->texture = MyTex;
}

void TestMask::onPointerDown(const PointerEvent& e) {
  if (!isStartEraser) return;
  SetLizi(true);
  penultPos = e.position;
  strokeAt_ = e.position;
  if (!audio().playing(rubbing_)) rubbing_ = audio().play("rub", {0, true});
  stampAt(e.position);
}

void TestMask::onDrag(const PointerEvent& e) {
  if (!isStartEraser) return;
  SetLizi(true);
  const glm::vec2 p = e.position;
  stroked_ += glm::distance(p, strokeAt_);
  strokeAt_ = p;
  // The first sample of a stroke, and a move no longer than distance, only sets the point from
  // which the next move is measured.
  if (!twoPoints || glm::distance(p, lastPos) <= distance) {
    twoPoints = true;
    lastPos = p;
    return;
  }
  const float d = glm::distance(lastPos, p);
  stampAt(p);
  // One piece per radius of travel, held between 1 and 10. With radius 10, a move of 45 gives 4
  // pieces and 5 points.
  int segments = static_cast<int>(d / radius);
  if (segments <= 1) segments = 1;
  if (segments >= 10) segments = 10;
  const std::vector<glm::vec2> points = Beizier(penultPos, lastPos, p, segments);
  for (const glm::vec2& q : points) stampAt(q);
  lastPos = p;
  // The last curve point before p bends the next curve. A single piece yields just two points, and
  // penultPos then stays as it was.
  if (points.size() >= 3) penultPos = points[points.size() - 2];
}

void TestMask::onPointerUp(const PointerEvent& e) {
  if (!isStartEraser) return;
  SetLizi(false);
  stopRubbing();
  penultPos = e.position;
  twoPoints = false;
}

std::vector<glm::vec2> TestMask::Beizier(glm::vec2 start, glm::vec2 mid, glm::vec2 end, int segments) {
  std::vector<glm::vec2> out{mid};
  const float r = 1.0f / static_cast<float>(segments);
  for (int k = 1; k < segments; ++k) {
    const float t = r * static_cast<float>(k);
    out.push_back((1 - t) * (1 - t) * mid + (t + t) * (1 - t) * start + t * t * end);
  }
  out.push_back(end);
  return out;
}

void TestMask::SetLizi(bool isPlay) {
  GameObject* lizi = Lizi.get();
  if (!lizi) return;
  auto apply = [isPlay](GameObject* o) {
    if (auto* ps = o ? o->getComponent<ParticleSystem>() : nullptr) isPlay ? ps->Play() : ps->Stop();
  };
  apply(lizi);
  if (lizi->transform().childCount() > 0) apply(lizi->transform().child(0));
}

Routine TestMask::BrushOK() {
  const int n = shunxuNum;
  if (RawImage* image = uiTex.get()) tweenAlpha(*this, *image, 0, 0.5f);
  SetLizi(false);
  if (GameObject* b = Temp.get()) tweenLocalPosition(*this, *b, {688, 0, 0}, 0.5f);
  if (MaskDriver* d = driver()) d->throbtWEEN1(find("Bottom0" + std::to_string(n)), n);
  // From here on shunxuNum is the next step. With stepCount 5, n = 4 goes on to step 5, while n =
  // 5 takes the finale branch, which stores no step number.
  shunxuNum = n + 1;
  if (n + 1 <= stepCount) {
    co_await Wait{1.5f};
    ErasureDone();
    co_return;
  }
  if (MaskDriver* d = driver(); d && d->driverIsShowBrush() == 1) {
    d->ShowNewFinishTex();
  } else {
    after(&TestMask::timeCount, 1.5f, [this] {
      if (MaskDriver* drv = driver()) drv->ShowFinish();
    });
  }
}

// Stores the next step before the transition starts; SetTex reads it back from the same key.
void TestMask::ErasureDone() {
  prefs().setInt("shunxu", shunxuNum);
  startRoutine(Countdown());
}

Routine TestMask::Countdown() {
  if (MaskDriver* d = driver()) d->ShowPaper(shunxuNum);
  co_await Wait{1};
  CoroutineCallBack();
}

void TestMask::CoroutineCallBack() {
  if (MaskDriver* d = driver()) d->NextCut(shunxuNum);
  transform().setLocalScale({0, 0, 0});
}

Routine TestMask::FinishTex() {
  if (MaskDriver* d = driver()) d->ShowFinish();
  if (GameObject* b = Temp.get()) b->transform().setLocalScale({0, 0, 0});
  if (GameObject* lizi = Lizi.get())
    if (auto* ps = lizi->getComponent<ParticleSystem>()) ps->Stop();
  co_await Wait{0.5f};
}

void BrushClick::describe(FieldVisitor& v) {
  v.field("ScriptMask", ScriptMask);
  v.field("isScaleHandle", isScaleHandle);
}

void BrushClick::SetBrushMask(GameObject* brushObj) {
  ScriptMask = brushObj ? brushObj->getComponent<TestMask>() : nullptr;
}

// The object scaled is two levels above this one; with a shorter parent chain nothing happens.
void BrushClick::pressEffect(float scale) {
  if (!isScaleHandle) return;
  GameObject* p = transform().parent();
  GameObject* brushObject = p ? p->transform().parent() : nullptr;
  if (brushObject) tweenScale(*this, *brushObject, {scale, scale, scale}, 0.1f);
}

void BrushClick::onPointerDown(const PointerEvent& e) {
  TestMask* mask = ScriptMask.get();
  if (!mask) return;
  mask->onPointerDown(e);
  pressEffect(0.9f);
}

void BrushClick::onDrag(const PointerEvent& e) {
  if (TestMask* mask = ScriptMask.get()) mask->onDrag(e);
}

void BrushClick::onPointerUp(const PointerEvent& e) {
  TestMask* mask = ScriptMask.get();
  if (!mask) return;
  mask->onPointerUp(e);
  // Runs even if the mask closed during the stroke, so a brush shrunk by the press still returns
  // to full size.
  pressEffect(1.0f);
}

void registerBrushComponents(ComponentRegistry& registry) {
  registry.add<TestMask>();
  registry.add<BrushClick>();
}

}  // namespace tinto
