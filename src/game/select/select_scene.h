// The level-select screen. Before its first frame it reads the progress record, finds its panels
// and fills the main grid with one button per level, whose picture says done, current or locked.
// A press on an unlocked button stores the level and starts the play scene; a locked one breathes.
// The select panel lists every level beside a large picture and plays only unlocked ones. Every
// change of view, and the start of the play scene, passes through a cover that fades in and out.
#pragma once

#include <string>

#include "engine/core/fields.h"
#include "engine/runtime/script.h"

namespace tinto {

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

  void describe(FieldVisitor& v) override;
  void describeState(FieldVisitor& v) override;
  void onStart() override;

  void SelectNextPanel();
  void SelectNextSceneClick();
  void SelectNextScene();
  void BackToSelect();
  void RemoveAllKey();
  void WhiteScene(int PanelName);
  void SetTeweenBreathe(GameObject* tempObj);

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
  void setScale(const ObjectRef& o, float s);
};

/// Registers the level-select scene's component kinds and the methods its controls bind.
void registerSelectComponents(ComponentRegistry& registry);

}  // namespace tinto
