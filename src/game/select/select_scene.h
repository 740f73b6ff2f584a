// The level-select screen. Before its first frame it reads the progress record, finds its panels
// and fills the main grid with one button per level, whose picture says done, current or locked.
// A press on an unlocked button stores the level and starts the play scene; a locked one breathes.
// The select panel lists every level beside a large picture and plays only unlocked ones. Every
// change of view, and the start of the play scene, passes through a cover that fades in and out.
// A level whose pictures are not here yet (AssetPacks) shows it on its card (pack_card.h); a press
// on it asks for them, and the level opens by itself once they came if it was the last pressed.
// The gallery's pictures come in a pack of their own behind the select: its button waits the same
// way, and the gallery opens once they are here, never blank.
// Under the cover the level's pictures are prepared (Engine::preparePictures) before play starts.
#pragma once

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/runtime/script.h"

namespace tinto {

class Resources;

/// The pack holding the gallery's pictures (the list's small cards and the large pictures).
inline constexpr const char* kGalleryPack = "gallery";

class SelectScene : public Script {
  TINTO_COMPONENT(SelectScene)
 public:
  ObjectRef TempObj;
  ObjectRef mSelectPanel;
  ObjectRef mUIPanel;
  ObjectRef mGridLayoutPanel;
  ObjectRef mScrollRectPanelPanel;
  ObjectRef mSelectScrolPanel;
  ObjectRef mSelectTex;  // scene data: the large picture
  bool isCreat = false;
  float timeCount = 0;
  std::int32_t TotalLevel = 0;
  std::int32_t nowLevel = 0;
  std::int32_t waitingLevel = 0;  // pressed while its pictures were on their way: opens once here
  bool waitingGallery = false;    // the gallery's button, the same way
  bool preparing = false;         // under the cover: play starts once the level's pictures are ready

  void describe(FieldVisitor& v) override;
  void describeState(FieldVisitor& v) override;
  void onStart() override;
  void onUpdate() override;

  void SelectNextPanel();
  void SelectNextSceneClick();
  void SelectNextScene();
  void BackToSelect();
  void RemoveAllKey();
  void WhiteScene(int PanelName);
  void SetTeweenBreathe(GameObject* tempObj);

  /// The play scene's pictures and those of `level`: what it asks for as it starts.
  std::vector<std::string> levelPictures(int level) const;

  /// The picture of a main-grid button of level `a` for unlocked level `u`.
  static std::string mainGridPicture(int a, int u, int finishAllLevel);

 private:
  void CreatLevelBtn(int tempInt);
  void ShowFinish(int PanelName);
  /// The level of the pressed button: the second "_"-separated piece of the selected object's name.
  bool pressedLevel(int& level, std::string& piece) const;
  void showLargePicture(const std::string& level, bool locked);
  /// Has the play scene's pictures and those of `level` decoded ahead of the scene change.
  void prefetchLevel(int level);
  /// Starts level `level` (unlocked, its pictures here): stored, then the cover and play.
  void openLevel(int level);
  /// False (and the pictures asked for, the level waited for) when `level`'s are not here.
  bool picturesHere(int level);
  void setScale(const ObjectRef& o, float s);
};

/// Lets the picture cache go of what it keeps of every colouring level but `level`: a level that
/// opens does not sit beside the last one in memory.
void letGoOfOtherLevels(Resources& resources, int level);

/// Registers the level-select scene's component kinds and the methods its controls bind.
void registerSelectComponents(ComponentRegistry& registry);

}  // namespace tinto
