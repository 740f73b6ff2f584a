/*
 * Turns presses on level buttons into a stored level choice and a covered change of view. A press
 * is read back from the selected button's name and compared with nowLevel, then leads to openLevel
 * or leaves waitingLevel set for onUpdate to act on once the pack has come. WhiteScene raises the
 * cover and hands over to ShowFinish, which swaps the panels or goes to play. LevelCount in the
 * store carries the chosen level between these steps, so it has to be written before the cover for
 * play goes up.
 */
#include "game/select/select_scene.h"

#include <algorithm>
#include <charconv>

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/io/packs.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/runtime/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui.h"
#include "game/select/pack_card.h"
#include "game/select/progress.h"
#include "game/select/sound_button.h"
#include "game/startup/start_scene.h"

namespace tinto {

namespace {
constexpr const char* kGalleryButton = "Canvas/UIPanel/GalleryBtn";
}  // namespace

void SelectScene::describe(FieldVisitor& v) {
  v.field("TempObj", TempObj);
  v.field("mSelectPanel", mSelectPanel);
  v.field("mUIPanel", mUIPanel);
  v.field("mGridLayoutPanel", mGridLayoutPanel);
  v.field("mScrollRectPanelPanel", mScrollRectPanelPanel);
  v.field("mSelectScrolPanel", mSelectScrolPanel);
  v.field("mSelectTex", mSelectTex);
  v.field("timeCount", timeCount);
}

void SelectScene::describeState(FieldVisitor& v) {
  v.field("isCreat", isCreat);
  v.field("TotalLevel", TotalLevel);
  v.field("nowLevel", nowLevel);
  v.field("waitingLevel", waitingLevel);
  v.field("waitingGallery", waitingGallery);
  v.field("preparing", preparing);
}

// The check comes first because firstRun may write, and a damaged store has to be set aside before
// that. The panels are found before CreatLevelBtn(0), which builds nothing without its parent
// grid.
void SelectScene::onStart() {
  record::check(prefs());
  TotalLevel = record::totalLevel(prefs());
  record::firstRun(prefs());
  nowLevel = record::userLevel(prefs());
  TempObj = find("Canvas/TempObj");
  mSelectPanel = find("Canvas/SelectPanel");
  mUIPanel = find("Canvas/UIPanel");
  mGridLayoutPanel = find("Canvas/ScrollRectPanel/GridLayoutPanel");
  mScrollRectPanelPanel = find("Canvas/ScrollRectPanel");
  mSelectScrolPanel = find("Canvas/SelectPanel/ScrollRectPanel/GridLayoutPanel");
  CreatLevelBtn(0);
  if (GameObject* gallery = find(kGalleryButton)) PackCard::putOn(*gallery, kGalleryPack, engine().packs());
  audio().playMusic(kMusic, kMusicVolume);
  prefetchLevel(std::clamp(nowLevel, 1, record::kLastLevel));  // the level a child most likely picks
}

// The scene's own pictures lead the list: ShowFinish passes their count beside it, and that count
// matches only while they come first.
std::vector<std::string> SelectScene::levelPictures(int level) const {
  std::vector<std::string> pictures = engine().scenePictures(2);
  for (std::string& p : engine().resources().picturesIn("Ui/Level_" + std::to_string(level)))
    pictures.push_back(std::move(p));
  return pictures;
}

void SelectScene::prefetchLevel(int level) { prefetchPictures(levelPictures(level)); }

void SelectScene::onUpdate() {
  // While preparing, the waits below are held back, so a pack that arrives now cannot start a
  // second change of view.
  if (preparing) {
    if (engine().picturesPrepared()) {
      preparing = false;
      loadScene(2);
    }
    return;
  }
  if (waitingLevel > 0 && PackCard::here(engine().packs(), levelPack(waitingLevel))) openLevel(waitingLevel);
  if (waitingGallery && PackCard::here(engine().packs(), kGalleryPack)) {
    // Cleared first, or WhiteScene(1) would run again on the next frame and start the fade over.
    waitingGallery = false;
    WhiteScene(1);
  }
}

bool SelectScene::picturesHere(int level) {
  const std::string pack = levelPack(level);
  if (PackCard::here(engine().packs(), pack)) return true;
  engine().packs().want(pack);
  waitingLevel = level;
  return false;
}

void letGoOfOtherLevels(Resources& resources, int level) {
  for (int other = 1; other <= record::kLastLevel; ++other)
    if (other != level) resources.letGoOf("Ui/Level_" + std::to_string(other));
}

// The other levels are let go before this one's pictures are asked for, and LevelCount is stored
// before the cover because ShowFinish reads it to choose what to prepare.
void SelectScene::openLevel(int level) {
  waitingLevel = 0;
  letGoOfOtherLevels(engine().resources(), level);
  prefs().setInt(record::kLevelCount, level);
  prefetchLevel(level);
  WhiteScene(3);
}

// With u = 3 and finishAllLevel 0, level 2 gets the plain picture, level 3 "_mask" and level 4
// "_graymask". Once finishAllLevel is 1, level 3 is plain too.
std::string SelectScene::mainGridPicture(int a, int u, int finishAllLevel) {
  const std::string base = "UiButton/WelcomeUI/SelectLevel_" + std::to_string(a);
  if (a > u) return base + "_graymask";
  if (a < u || finishAllLevel == 1) return base;
  return base + "_mask";
}

// 0 fills the main grid, any other value the gallery's list. Setting isCreat for the list keeps
// ShowFinish from building it a second time.
void SelectScene::CreatLevelBtn(int tempInt) {
  const bool mainGrid = tempInt == 0;
  if (!mainGrid) isCreat = true;
  GameObject* parent = (mainGrid ? mGridLayoutPanel : mSelectScrolPanel).get();
  for (int a = 1; a <= TotalLevel; ++a) {
    GameObject* tpl = loadTemplate(mainGrid ? "Prefab/LevelBtn" : "Prefab/LevelBtn_1");
    if (!tpl || !parent) return;
    GameObject* b = instantiate(*tpl);
    b->transform().setParent(parent, true);
    b->setName("LevelBtn_" + std::to_string(a));
    if (auto* button = b->getComponent<Button>()) {
      if (mainGrid)
        button->onClick.add<&SelectScene::SelectNextPanel>(this);
      else
        button->onClick.add<&SelectScene::SelectNextSceneClick>(this);
    }
    std::string picture;
    if (mainGrid) {
      const int finish = a == nowLevel ? record::finishAllLevel(prefs()) : 0;
      picture = mainGridPicture(a, nowLevel, finish);
    } else {
      // Here "_mask" marks a locked level, while on the main grid it marks the current one.
      picture = "UiButton/smallLevelBtn_" + std::to_string(a) + (a > nowLevel ? "_mask" : "");
    }
    if (auto* image = b->getComponent<RawImage>()) image->texture = loadTexture(picture);
    if (GameObject* label = b->transform().child(0))
      if (auto* text = label->getComponent<Text>()) text->text = std::to_string(a);
    if (mainGrid) {
      b->transform().setLocalScale({1, 1, 1});
      // Placed after the texture is set, since the card takes its picture from the RawImage.
      if (a <= nowLevel) PackCard::putOn(*b, a, engine().packs());
    }
  }
}

// "LevelBtn_3" and "LevelBtn_3_x" both give piece "3" and level 3. A name without "_" fails
// quietly; a piece that is not wholly a number, or does not fit an int, is logged. On false, level
// must not be used: "3x" leaves 3 in it.
bool SelectScene::pressedLevel(int& level, std::string& piece) const {
  GameObject* pressed = engine().eventSystem().currentSelected();
  if (!pressed) return false;
  const std::string& name = pressed->name();
  const std::size_t first = name.find('_');
  if (first == std::string::npos) return false;
  const std::size_t second = name.find('_', first + 1);
  piece = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  const char* end = piece.data() + piece.size();
  auto [p, ec] = std::from_chars(piece.data(), end, level);
  if (ec != std::errc() || p != end) {
    log().error("level button \"" + name + "\" does not end in a level number");
    return false;
  }
  return true;
}

void SelectScene::SelectNextPanel() {
  int a = 0;
  std::string piece;
  if (!pressedLevel(a, piece)) return;
  // Both waits end before the lock test, so a press on a locked card cancels them too.
  waitingLevel = 0;  // only the last card pressed opens by itself
  waitingGallery = false;
  if (a > nowLevel) {
    audio().playInsteadOfButtonSound("no");
    SetTeweenBreathe(engine().eventSystem().currentSelected());
    return;
  }
  if (!picturesHere(a)) {
    GameObject* pressed = engine().eventSystem().currentSelected();
    if (auto* card = pressed ? pressed->getComponent<PackCard>() : nullptr) card->ask();
    return;
  }
  openLevel(a);
}

void SelectScene::showLargePicture(const std::string& level, bool locked) {
  GameObject* big = mSelectTex.get();
  auto* image = big ? big->getComponent<RawImage>() : nullptr;
  if (!image) return;
  image->texture = loadTexture("UiButton/bigLevelBtn_" + level + (locked ? "_mask" : ""));
  image->setNativeSize();
}

// Stores and shows the choice even when the level is locked; SelectNextScene holds the lock test
// before play.
void SelectScene::SelectNextSceneClick() {
  int a = 0;
  std::string piece;
  if (!pressedLevel(a, piece)) return;
  prefs().setInt(record::kLevelCount, a);
  showLargePicture(piece, a > nowLevel);
}

void SelectScene::SelectNextScene() {
  if (const int level = record::levelCount(prefs()); level <= nowLevel) {
    if (!picturesHere(level)) return;
    prefetchLevel(level);
    WhiteScene(3);
  } else {
    audio().playInsteadOfButtonSound("no");
  }
}

void SelectScene::BackToSelect() { WhiteScene(0); }

void SelectScene::RemoveAllKey() { prefs().deleteAll(); }

// 0 returns to the grid, 1 opens the gallery and other values lead to play. The delay equals the
// fade, so ShowFinish changes the view once the cover is opaque.
void SelectScene::WhiteScene(int PanelName) {
  if (PanelName == 1 && !PackCard::here(engine().packs(), kGalleryPack)) {
    // Its pictures are still coming: the button shows it was pressed, the gallery opens with them.
    engine().packs().want(kGalleryPack);
    waitingLevel = 0;
    waitingGallery = true;
    if (GameObject* button = find(kGalleryButton))
      if (auto* card = button->getComponent<PackCard>()) card->ask();
    return;
  }
  GameObject* cover = TempObj.get();
  if (!cover) return;
  cover->transform().setLocalPosition({0, 0, 0});
  if (auto* image = cover->getComponent<Image>()) tweenAlpha(*this, *image, 1, 0.3f);
  after(&SelectScene::timeCount, 0.3f, [this, PanelName] { ShowFinish(PanelName); });
}

void SelectScene::setScale(const ObjectRef& o, float s) {
  if (GameObject* g = o.get()) g->transform().setLocalScale({s, s, s});
}

void SelectScene::ShowFinish(int PanelName) {
  GameObject* cover = TempObj.get();
  if (cover)
    if (auto* image = cover->getComponent<Image>()) tweenAlpha(*this, *image, 0, 0.3f);
  // Moves the cover out of the way after its fade-out; WhiteScene brings it back to the centre.
  auto park = [this] {
    if (GameObject* c = TempObj.get()) c->transform().setLocalPosition({-2680, 0, 0});
  };
  if (PanelName == 0) {
    setScale(mScrollRectPanelPanel, 1);
    setScale(mSelectPanel, 0);
    setScale(mUIPanel, 1);
    setScale(mGridLayoutPanel, 1);
    if (GameObject* grid = mGridLayoutPanel.get()) grid->transform().setLocalPosition({0, -418, 0});
    after(&SelectScene::timeCount, 0.3f, park);
  } else if (PanelName == 1) {
    setScale(mSelectPanel, 1);
    setScale(mGridLayoutPanel, 0);
    setScale(mScrollRectPanelPanel, 0);
    setScale(mUIPanel, 0);
    const int level = record::levelCount(prefs());
    showLargePicture(std::to_string(level), level > nowLevel);
    // Built on the first opening and reused later, which holds because nowLevel does not change
    // after onStart.
    if (!isCreat) CreatLevelBtn(1);
    after(&SelectScene::timeCount, 0.3f, park);
  } else if (engine().preparePictures(levelPictures(record::levelCount(prefs())), engine().scenePictures(2).size())) {
    loadScene(2);
  } else {
    preparing = true;  // onUpdate starts play once they are ready
  }
}

// Five tweens run end to end: the delays 0.1, 0.3, 0.4 and 0.6 are the sums of the durations
// before them, so changing one duration means shifting the delays after it. The ObjectRef is
// looked up at each step, so a button destroyed meanwhile is passed over.
void SelectScene::SetTeweenBreathe(GameObject* tempObj) {
  if (!tempObj) return;
  ObjectRef target(tempObj);
  auto scaleTo = [this, target](float s, float d) {
    if (GameObject* o = target.get()) tweenScale(*this, *o, {s, s, s}, d);
  };
  scaleTo(1.05f, 0.1f);
  after(&SelectScene::timeCount, 0.1f, [scaleTo] { scaleTo(0.9f, 0.2f); });
  after(&SelectScene::timeCount, 0.3f, [scaleTo] { scaleTo(1.0f, 0.1f); });
  after(&SelectScene::timeCount, 0.4f, [scaleTo] { scaleTo(1.1f, 0.2f); });
  after(&SelectScene::timeCount, 0.6f, [scaleTo] { scaleTo(1.0f, 0.1f); });
}

// The text names are what the scene's controls bind by, so they must stay the same if a C++ method
// is renamed.
void registerSelectComponents(ComponentRegistry& registry) {
  registry.add<SelectScene>();
  registry.add<SoundButton>();
  registry.add<PackCard>();
  registry.method<SelectScene>("SelectNextScene", &SelectScene::SelectNextScene);
  registry.method<SelectScene>("BackToSelect", &SelectScene::BackToSelect);
  registry.method<SelectScene>("RemoveAllKey", &SelectScene::RemoveAllKey);
  registry.method<SelectScene>("WhiteScene", &SelectScene::WhiteScene);
  registry.method<SelectScene>("SelectNextPanel", &SelectScene::SelectNextPanel);
  registry.method<SelectScene>("SelectNextSceneClick", &SelectScene::SelectNextSceneClick);
}

}  // namespace tinto
