/*
 * Runs one level from its first sheet of paper to the finish panel and on to the next scene.
 * onStart reads the level from the saved record, refuses one whose pictures do not fit, builds the
 * layers and starts a chain of timers: the paper slides in, the cutting line blinks, and a
 * TestMask is put on the step's top layer for the child to rub. The finish routines all lead to
 * ShowFinish, whose follow-up unlocks progress and brings up the buttons, and these leave through
 * WhiteScene. The layers are found again by name, prefix plus step number, so the names given in
 * ShowImage must match those used everywhere else.
 */
#include "game/play/spine_tes.h"

#include <charconv>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/io/packs.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/brush/test_mask.h"
#include "game/play/picture_keeper.h"
#include "game/select/pack_card.h"
#include "game/select/progress.h"
#include "game/select/select_scene.h"
#include "game/startup/analytics_helpers.h"

namespace tinto {

namespace {
// Reads the leading digits and stops at the first other character: "12x" gives 12. Text without a
// leading number, or with one too large for an int, leaves the 0.
int toInt(const std::string& s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}
}  // namespace

void spineTes::describe(FieldVisitor& v) {
  v.field("paper", paper);
  v.field("BurinPre", BurinPre);
  v.field("FinishPanel", FinishPanel);
  v.field("FinishTexObj", FinishTexObj);
  v.field("FinishTexObj_1", FinishTexObj_1);
  v.field("FinishTexObj_2", FinishTexObj_2);
  v.field("TempObj", TempObj);
  v.field("LightLizi", LightLizi);
  // onStart replaces this value, and that of IsShowBrush, with the ones in the level's record.
  v.field("stepCount", stepCount);
  v.field("FinishAni", FinishAni);
  v.field("PinAni", PinAni);
  v.field("LIZI_02", LIZI_02);
  v.field("rope", rope);
  v.field("MaskObj", MaskObj);
  v.field("TestObj", TestObj);
  v.field("brushTex", brushTex);
  v.field("IsShowBrush", IsShowBrush);
  v.field("finishKeepVisible", finishKeepVisible);
}

void spineTes::describeState(FieldVisitor& v) {
  v.field("Level", Level);
  v.field("per", per);
  v.field("timeCount", timeCount);
}

GameObject* spineTes::layer(const std::string& prefix, int n) const { return find(prefix + std::to_string(n)); }

// A null object, or one without a graphic, is skipped, so callers can pass the result of a lookup
// straight in.
void spineTes::fade(GameObject* o, float to, float seconds) {
  if (auto* g = o ? o->getComponent<Graphic>() : nullptr) tweenAlpha(*this, *g, to, seconds);
}

void spineTes::scaleTo(GameObject* o, float s, float seconds) {
  if (o) tweenScale(*this, *o, {s, s, s}, seconds);
}

void spineTes::playParticles(const ObjectRef& o) {
  if (GameObject* g = o.get())
    if (auto* ps = g->getComponent<ParticleSystem>()) ps->Play();
}

// Clones the template under `parent` and gives it a picture from the level's folder. Returns null
// when the template or the parent is missing, so onStart has to look up InsRawImageObj before any
// layer is added.
GameObject* spineTes::addLayer(GameObject* parent, const std::string& name, const std::string& picture) {
  GameObject* tpl = InsRawImageObj.get();
  if (!tpl || !parent) return nullptr;
  GameObject* copy = instantiate(*tpl, parent);
  copy->setName(name);
  if (auto* image = copy->getComponent<RawImage>()) {
    image->texture = loadTexture(levelPath(picture));
    image->setNativeSize();
  }
  return copy;
}

void spineTes::onStart() {
  record::check(prefs());
  Level = record::levelCount(prefs());
  prefs().setInt(record::kShunxu, 1);
  // No record for this level (e.g. play pressed right after the progress was cleared), or layers
  // that could never be coloured to the end: go back to the level select instead of leaving the
  // child on a page that cannot be finished. Nothing of the record changes, so the level plays
  // as soon as its pictures are put right.
  std::string refusal;
  // The range test has to come first: layerFault goes through layerPictures, which indexes MyLeve
  // with Level - 1 and does no check of its own.
  if (Level < 1 || Level > static_cast<int>(MyLeve.size()))
    refusal = "there is no level " + std::to_string(Level) + " to play";
  else if (const std::string fault = layerFault(); !fault.empty())
    refusal = "level " + std::to_string(Level) + " cannot be played: " + fault;
  if (!refusal.empty()) {
    log().error(refusal + "; back to the level select");
    loadScene(1);
    return;
  }
  letGoOfOtherLevels(engine().resources(), Level);  // the level played before is not kept beside this one
  TopParentObj = find("Canvas/UIPanel/Top");
  InsRawImageObj = find("Canvas/UIPanel/InsRawImage");
  MenuBtnObj = find("Canvas/FinishPanel/BtnObj/MenuBtn");
  FinishPanel = find("FinishPanel");
  FinishTexObj = find("Canvas/UIPanel/FinshiTex");
  FinishBg = find("Canvas/FinishPanel/Bg");
  BtnObj = find("FinishPanel/BtnObj");
  NextBtn = find("FinishPanel/BtnObj/NextBtn");
  CameraBtnObj = find("FinishPanel/CameraBtn");
  RightFinishLiziObj = find("Rightcaidai");
  LeftFinishLiziObj = find("Leftcaidai");
  Bottom00Obj = find("Canvas/UIPanel/Bottom/Bottom00");

  if (GameObject* bg = Bottom00Obj.get()) {
    if (auto* image = bg->getComponent<RawImage>()) {
      image->texture = loadTexture(levelPath("Bottom00"));
      image->setNativeSize();
    }
    bg->transform().setLocalScale({1, 1, 1});
    // The base shadow hangs under Bottom00 and is shown at once; the steps' copies get their scale
    // later, in ShowPaper, ShowCut or NextCut.
    if (GameObject* shadow = addLayer(bg, "shaow00", "shaow00")) shadow->transform().setLocalScale({1, 1, 1});
  }

  // The record is cut at each bar. "3|80|75|90|1" gives five pieces: per[0] is the number of
  // steps, per[1] to per[3] are the percentages the steps' masks need, and per[4] goes to
  // IsShowBrush. A record therefore needs stepCount + 2 pieces.
  per.clear();
  const std::string& rec = MyLeve[static_cast<std::size_t>(Level - 1)];
  for (std::size_t start = 0;;) {
    const std::size_t bar = rec.find('|', start);
    per.push_back(rec.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    // The piece is stored before this test, so the text after the last bar is kept, and even an
    // empty record yields per[0].
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  stepCount = toInt(per[0]);
  IsShowBrush = toInt(per[static_cast<std::size_t>(stepCount + 1)]);
  // Needs stepCount, so it cannot move above the parsing.
  ShowImage();
  // ShowNewFinishTex and ShowFinish use these two at the end of the level; asking now gives them
  // the whole level to load.
  prefetchPictures({levelPath("ResultTex"), levelPath("FinishTex")});
  after(&spineTes::timeCount, 1, [this] { StartGame(); });
}

// Reads the step count from the record itself and not from stepCount, because it is called before
// onStart has parsed the record and also for the level after this one. `level` must be between 1
// and the size of MyLeve. Three steps give 2 + 3 * 4 = 14 names.
std::vector<std::string> spineTes::layerPictures(int level) const {
  const std::string folder = "Ui/Level_" + std::to_string(level) + "/";
  std::vector<std::string> out{folder + "Bottom00", folder + "shaow00"};
  const std::string& rec = MyLeve[static_cast<std::size_t>(level - 1)];
  const int steps = toInt(rec.substr(0, rec.find('|')));
  for (int n = 1; n <= steps; ++n)
    for (const char* prefix : {"shaow0", "Top0", "Bottom0", "Line0"}) out.push_back(folder + prefix + std::to_string(n));
  return out;
}

// The order is bottom to top, as PictureKeeper::stack expects. The Top0 and Line0 layers are left
// out, being the cover that is rubbed away and the cutting guide. It relies on the stepCount that
// onStart has read.
std::vector<std::string> spineTes::finishedLayers() const {
  std::vector<std::string> out{levelPath("Bottom00"), levelPath("shaow00")};
  for (int n = 1; n <= stepCount; ++n)
    for (const char* prefix : {"shaow0", "Bottom0"}) out.push_back(levelPath(prefix + std::to_string(n)));
  return out;
}

// Collects every fault instead of stopping at the first. The first picture that can be read sets
// the size for the rest: with a missing one, then 800x600, then 800x500, the list holds the
// missing file and the third picture.
std::vector<std::string> spineTes::pictureFaults(const std::vector<std::string>& names,
                                                 const std::function<TexturePtr(const std::string&)>& picture,
                                                 const std::function<std::string(const std::string&)>& fileOf) {
  std::vector<std::string> faults;
  glm::ivec2 size{0, 0};
  auto text = [](glm::ivec2 s) { return std::to_string(s.x) + "x" + std::to_string(s.y); };
  for (const std::string& name : names) {
    const TexturePtr t = picture(name);
    if (!t) {
      faults.push_back(fileOf(name) + " is missing or cannot be read");
      continue;
    }
    const glm::ivec2 here{t->width(), t->height()};
    // A size of 0x0 means that no picture has set the measure yet.
    if (size == glm::ivec2{0, 0})
      size = here;
    else if (here != size)
      faults.push_back(fileOf(name) + " is " + text(here) + ", the level's pictures are " + text(size));
  }
  return faults;
}

// An empty result means the level can be played; otherwise the faults are joined with "; " for the
// log. A picture without a known file is reported by its resource path.
std::string spineTes::layerFault() const {
  Resources& resources = engine().resources();
  const auto faults = pictureFaults(
      layerPictures(Level), [&](const std::string& path) { return resources.texture(path); },
      [&](const std::string& path) {
        const auto file = resources.pictureFile(path);
        return file ? file->string() : path;
      });
  std::string out;
  for (const std::string& f : faults) out += (out.empty() ? "" : "; ") + f;
  return out;
}

// MyLeve must hold a record for each level up to kLastLevel, since layerPictures indexes it with
// the next level.
void spineTes::prefetchNext() {
  // Where the next button leads: the next level's layers, or after the last level the level select.
  if (Level < record::kLastLevel) return prefetchPictures(layerPictures(Level + 1));
  prefetchSelect();
}

void spineTes::prefetchSelect() {
  std::vector<std::string> pictures = engine().scenePictures(1);
  for (std::string& p : engine().resources().picturesIn("UiButton/WelcomeUI")) pictures.push_back(std::move(p));
  prefetchPictures(pictures);
}

void spineTes::ShowImage() {
  GameObject* top = TopParentObj.get();
  for (int n = 1; n <= stepCount; ++n) {
    const std::string s = std::to_string(n);
    // Each copy has the same name as its picture. For step 2 these are shaow02, Top02, Bottom02
    // and Line02, which is what `layer` later puts together from prefix and number.
    addLayer(top, "shaow0" + s, "shaow0" + s);
    if (GameObject* t = addLayer(top, "Top0" + s, "Top0" + s)) {
      auto* shadow = t->addComponent<Shadow>();
      shadow->effectDistance = {10, -10};
      shadow->effectColor = {0, 0, 0, 0.1f};
    }
    addLayer(top, "Bottom0" + s, "Bottom0" + s);
    addLayer(top, "Line0" + s, "Line0" + s);
  }
}

// Counted from onStart, the paper comes in at 1 s, the cutting line at 2 s, and the first mask
// takes over at 3 s.
void spineTes::StartGame() {
  ShowPaper(1);
  after(&spineTes::timeCount, 1, [this] { ShowCut(); });
}

void spineTes::ShowPaper(int shunxu) {
  audio().play("whoosh");
  // The colour sheet and its cover get the same start, target and duration, so they stay aligned
  // while they slide in.
  for (const char* prefix : {"Bottom0", "Top0"}) {
    GameObject* o = layer(prefix, shunxu);
    if (!o) continue;
    o->transform().setLocalPosition({-700, 0, 0});
    o->transform().setLocalScale({1.3f, 1.3f, 1.3f});
    tweenLocalPosition(*this, *o, {0, 0, 0}, 0.5f);
    scaleTo(o, 1, 0.5f);
  }
}

// Handles step 1 only; later steps go through NextCut, which differs in bringing the brush in half
// a second later.
void spineTes::ShowCut() {
  for (const char* prefix : {"shaow0", "Line0"})
    if (GameObject* o = layer(prefix, 1)) o->transform().setLocalScale({1, 1, 1});
  flickering(layer("Line0", 1));
  if (GameObject* b = BurinPre.get()) tweenLocalPosition(*this, *b, {0, 0, 0}, 0.5f);
  after(&spineTes::timeCount, 1, [this] { addTestMask(1); });
}

void spineTes::NextCut(int shunxu) {
  for (const char* prefix : {"shaow0", "Line0"})
    if (GameObject* o = layer(prefix, shunxu)) o->transform().setLocalScale({1, 1, 1});
  flickering(layer("Line0", shunxu));
  after(&spineTes::timeCount, 0.5f, [this] {
    if (GameObject* b = BurinPre.get()) tweenLocalPosition(*this, *b, {0, 0, 0}, 0.5f);
  });
  // The brush starts at 0.5 s and moves for 0.5 s, so it has arrived when the mask is added.
  after(&spineTes::timeCount, 1, [this, shunxu] { addTestMask(shunxu); });
}

// Hands the step over to the child. The mask finds its layer by name, and its `rate` comes from
// the record: with "3|80|75|90|1", step 2 is done at 75 percent.
void spineTes::addTestMask(int shunxu) {
  GameObject* top = layer("Top0", shunxu);
  if (!top) return;
  auto* mask = top->addComponent<TestMask>();
  mask->SetTex("Top0" + std::to_string(shunxu));
  mask->rate = static_cast<float>(toInt(per[static_cast<std::size_t>(shunxu)]));
  // The brush picture relays its input to one mask at a time, so it must be pointed at the new
  // layer on each step; otherwise strokes that start on the brush would still go to the previous
  // mask.
  if (GameObject* relay = find("Canvas/UIPanel/Testburin/RawImage/Image"))
    if (auto* click = relay->getComponent<BrushClick>()) click->SetBrushMask(top);
}

// Blinks twice, up at 0 and 1 s and down at 0.5 and 1.5 s, then destroys the object at 2 s. The
// callbacks hold a reference and look the object up again, because it may be gone before they run.
void spineTes::flickering(GameObject* temp) {
  if (!temp) return;
  ObjectRef t(temp);
  auto fadeTo = [this, t](float a) {
    if (GameObject* o = t.get()) fade(o, a, 0.5f);
  };
  fadeTo(1);
  after(&spineTes::timeCount, 0.5f, [fadeTo] { fadeTo(0); });
  after(&spineTes::timeCount, 1, [fadeTo] { fadeTo(1); });
  after(&spineTes::timeCount, 1.5f, [fadeTo] { fadeTo(0); });
  after(&spineTes::timeCount, 2, [this, t] {
    if (GameObject* o = t.get()) destroy(o);
  });
}

// Swells the step's shadow and `temp` together to 1.05 and back, half a second each way. Either
// may be missing.
void spineTes::throbtWEEN1(GameObject* temp, int shunxu) {
  for (GameObject* o : {layer("shaow0", shunxu), temp}) {
    if (!o) continue;
    ObjectRef r(o);
    scaleTo(o, 1.05f, 0.5f);
    after(&spineTes::timeCount, 0.5f, [this, r] { scaleTo(r.get(), 1, 0.5f); });
  }
}

// Puts the finished picture on three objects, but only FinishTexObj takes the picture's own size.
// FinishCallBack follows after 1 s.
void spineTes::ShowFinish() {
  audio().play("fanfare");
  for (const ObjectRef* o : {&FinishPanel, &FinishTexObj, &LightLizi})
    if (GameObject* g = o->get()) g->transform().setLocalScale({1, 1, 1});
  fade(LightLizi.get(), 1, 3);
  fade(FinishTexObj.get(), 1, 1.5f);
  const TexturePtr finished = loadTexture(levelPath("FinishTex"));
  for (const ObjectRef* o : {&FinishTexObj_1, &FinishTexObj_2, &FinishTexObj})
    if (GameObject* g = o->get())
      if (auto* image = g->getComponent<RawImage>()) image->texture = finished;
  if (GameObject* g = FinishTexObj.get())
    if (auto* image = g->getComponent<RawImage>()) image->setNativeSize();
  after(&spineTes::timeCount, 1, [this] { FinishCallBack(); });
  // The next button is not brought up until 2.4 s into FinishCallBack, so the pictures it leads to
  // get some seconds to load.
  prefetchNext();
}

void spineTes::FinishCallBack() {
  // A finishKeepVisible with x of 0 or less leaves the canvas as it is.
  const GameObject* root = finishKeepVisible.x > 0 ? find("Canvas") : nullptr;
  if (Canvas* canvas = root ? root->getComponent<Canvas>() : nullptr) {
    const Ref<Canvas> ref(canvas);
    // The start value is captured once, so each frame blends from the same origin and not from the
    // previous frame's result.
    tweenOf(*this, *canvas, 0.5f, [ref, from = canvas->keepVisible, to = finishKeepVisible](float e) {
      if (Canvas* c = ref.get()) c->keepVisible = from + (to - from) * e;
    });
  }
  if (GameObject* bg = FinishBg.get()) bg->transform().setLocalScale({1, 1, 1});
  if (GameObject* tex = FinishTexObj.get()) tex->transform().setParent(find("finishAni"), true);
  if (GameObject* mask = MaskObj.get()) {
    mask->transform().setLocalScale({1, 1, 1});
    if (auto* image = mask->getComponent<Image>()) tweenAlpha(*this, *image, 0.5f, 1);
  }
  playParticles(LeftFinishLiziObj);
  playParticles(RightFinishLiziObj);
  after(&spineTes::timeCount, 1, [this] { playAni(); });
  after(&spineTes::timeCount, 1, [this] { fade(FinishTexObj_1.get(), 1, 0.1f); });
  after(&spineTes::timeCount, 2, [this] {
    if (GameObject* b = BtnObj.get()) scaleTo(b, 1, 0.5f);
  });
  after(&spineTes::timeCount, 2.5f, [this] {
    if (GameObject* m = MenuBtnObj.get()) scaleTo(m, 1, 0.5f);
  });
  // The button gets its scale just before the next timer fades it in at 2.5 s.
  after(&spineTes::timeCount, 2.4f, [this] {
    if (GameObject* n = NextBtn.get()) n->transform().setLocalScale({1, 1, 1});
  });
  after(&spineTes::timeCount, 2.5f, [this] { fade(NextBtn.get(), 1, 0.5f); });
  // Last, and as long as the timers before it, so that the timer field reads as it did before.
  after(&spineTes::timeCount, 2.5f, [this] {
    if (GameObject* c = CameraBtnObj.get()) scaleTo(c, 1, 0.5f);
  });
  FacebookEventHelper::TrackLevelAchievedEvent(engine(), Level);
  log().debug("tavo Facebook lvl:" + std::to_string(Level));
  // Progress is saved here, before the timers above bring up the buttons, so it does not depend on
  // which one is pressed.
  record::unlockAfter(prefs(), Level);
}

void spineTes::playAni() {
  after(&spineTes::timeCount, 0.3f, [this] { playParticles(LIZI_02); });
  if (GameObject* r = rope.get()) {
    r->transform().setLocalScale({1, 1, 1});
    fade(r, 1, 0.5f);
  }
  if (GameObject* a = FinishAni.get())
    if (auto* anim = a->getComponent<Animation>()) anim->setEnabled(true);
  if (GameObject* p = PinAni.get()) p->setActive(true);
}

void spineTes::ShowNewFinishTex() {
  const TexturePtr result = loadTexture(levelPath("ResultTex"));
  GameObject* tpl = loadTemplate("Prefab/Top01");
  GameObject* top = TopParentObj.get();
  if (!tpl || !top) return;
  GameObject* copy = instantiate(*tpl, top);
  // ShowNewFinishTexCallBack finds the copy by this name a second later. The picture goes on the
  // copy's first child, not on the copy itself.
  copy->setName("Top07");
  if (GameObject* child = copy->transform().child(0))
    if (auto* image = child->getComponent<RawImage>()) {
      image->texture = result;
      image->setNativeSize();
    }
  copy->transform().setLocalPosition({0, 0, 0});
  after(&spineTes::timeCount, 1, [this] { ShowNewFinishTexCallBack(); });
}

void spineTes::ShowNewFinishTexCallBack() {
  GameObject* top07 = find("Top07");
  if (!top07) return;
  auto* mask = top07->addComponent<TestMask>();
  mask->SetNewTex("Top07");
  mask->rate = 74;
  // This flag makes the mask's strokes paint the layer in instead of erasing it.
  mask->isFinishTex = true;
  if (GameObject* b = BurinPre.get()) {
    if (GameObject* pic = b->findChild("RawImage/Image"))
      if (auto* image = pic->getComponent<RawImage>()) {
        image->texture = brushTex;
        image->setNativeSize();
      }
    tweenLocalPosition(*this, *b, {0, 0, 0}, 0.5f);
  }
  if (GameObject* relay = find("Canvas/UIPanel/Testburin/RawImage/Image"))
    if (auto* click = relay->getComponent<BrushClick>()) click->SetBrushMask(top07);
}

void spineTes::FinishBrush() {
  after(&spineTes::timeCount, 1, [this] { ShowFinish(); });
}

void spineTes::FinishPlay1() {
  log().debug("走到这里啦");
  FinishCount1 = 0;
  // All four timers fire at 1.7 s, and each call moves the next child because FinishCount1 goes up
  // by one, so the counter must be reset first.
  for (int i = 0; i < 4; ++i) after(&spineTes::timeCount, 1.7f, [this] { FinishPlay1Back(); });
  // The half-second move to the centre ends at 3 s, just as ShowFinish starts.
  after(&spineTes::timeCount, 2.5f, [this] { FinishPlay1ToCenter(); });
  after(&spineTes::timeCount, 3, [this] { ShowFinish(); });
}

void spineTes::FinishPlay1Back() {
  GameObject* parent = TestObj.get();
  GameObject* moved = parent ? parent->transform().child(FinishCount1) : nullptr;
  temptestObj = moved;
  // Each child slides to where child 0 stands, so the pieces gather in one pile.
  if (moved)
    tweenLocalPosition(*this, *moved, parent->transform().child(0)->transform().localPosition(), 0.5f);
  ++FinishCount1;
  log().debug("走到这里啦111" + (moved ? moved->name() : std::string()));
}

void spineTes::FinishPlay1ToCenter() {
  log().debug("走到这里啦22");
  GameObject* t = TestObj.get();
  if (!t) return;
  scaleTo(t, 2.34102f, 0.5f);
  tweenLocalRotation(*this, *t, {0, 360, 0}, 0.5f, RotateMode::Fast);
  tweenLocalPosition(*this, *t, {-110, 111, 0}, 0.5f);
}

void spineTes::FinishPlay() {
  FinishCount = 0;
  // Five pieces leave 0.1 s apart, one per call, with FinishCount picking the next.
  for (float d : {1.7f, 1.8f, 1.9f, 2.0f, 2.1f}) after(&spineTes::timeCount, d, [this] { FinishPlayBack(); });
  after(&spineTes::timeCount, 2.4f, [this] { ShowFinish(); });
}

void spineTes::FinishPlayBack() {
  GameObject* parent = TestObj.get();
  GameObject* holder = parent ? parent->transform().child(FinishCount) : nullptr;
  GameObject* g = holder ? holder->transform().child(0) : nullptr;
  // Counted before the null test, so a missing piece does not hold up those after it.
  ++FinishCount;
  if (!g) return;
  // Only the inner object changes parent. Its holder stays under TestObj, so the indexes of the
  // remaining pieces do not shift.
  g->transform().setParent(TopParentObj.get(), true);
  scaleTo(g, 1, 0.5f);
  tweenLocalPosition(*this, *g, {0, 0, 0}, 0.5f);
}

void spineTes::MenutClick() {
  // Asked for before the cover fades in, so loading can use the half second until the scene
  // changes.
  prefetchSelect();
  WhiteScene(1);
}

void spineTes::NextClick() { WhiteScene(0); }

// 0 means go on to the next level; any other value leads to scene 1, whatever the number. The
// cover is opaque after 0.3 s, ahead of the change at 0.5 s.
void spineTes::WhiteScene(int sceneName) {
  if (GameObject* p = paper.get()) p->transform().setLocalScale({0, 0, 0});
  if (GameObject* cover = TempObj.get()) {
    cover->transform().setLocalScale({1, 1, 1});
    fade(cover, 1, 0.3f);
  }
  if (sceneName != 0)
    after(&spineTes::timeCount, 0.5f, [this] { loadScene(1); });
  else
    after(&spineTes::timeCount, 0.5f, [this] { NextBtnCallBack(); });
}

void spineTes::NextBtnCallBack() {
  // Must run before levelCount is read below, which then gives the level being moved to and not
  // the one just finished.
  const int scene = record::advance(prefs());
  // The next level's pictures still on their way (the page): its card on the level select shows
  // them coming, and opens it once they are here.
  const std::string next = levelPack(record::levelCount(prefs()));
  if (scene == 2 && !PackCard::here(engine().packs(), next)) {
    engine().packs().want(next);
    return loadScene(1);
  }
  loadScene(scene);
}

// Also registers the camera button's component, so one call covers the play scene. The strings are
// the keys the methods are registered under and have to stay the same if a method is renamed.
void registerPlayComponents(ComponentRegistry& registry) {
  registry.add<spineTes>();
  registerPictureKeeper(registry);
  registry.method<spineTes>("MenutClick", &spineTes::MenutClick);
  registry.method<spineTes>("NextClick", &spineTes::NextClick);
  registry.method<spineTes>("WhiteScene", &spineTes::WhiteScene);
  registry.method<spineTes>("NextBtnCallBack", &spineTes::NextBtnCallBack);
  registry.method<spineTes>("FinishBrush", &spineTes::FinishBrush);
  registry.method<spineTes>("FinishPlay1", &spineTes::FinishPlay1);
  registry.method<spineTes>("FinishPlay", &spineTes::FinishPlay);
}

}  // namespace tinto
