// The colouring play scene's driver. Before its first frame it reads the chosen level, splits the
// level's record into its step count and thresholds, builds four layers per step from the level's
// pictures and, one second later, starts step 1. Each step flies in its layers, blinks its
// outline, brings the brush back and places a reveal mask on its top layer; the masks call back
// when the child has rubbed enough. After the last step the finish panel celebrates, the level is
// reported and the next one unlocked; its buttons go on to the next picture or back to the menu.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/texture.h"
#include "engine/runtime/script.h"
#include "game/brush/mask_driver.h"

namespace tinto {

class spineTes : public Script, public MaskDriver {
  TINTO_COMPONENT(spineTes)
 public:
  ObjectRef paper;
  ObjectRef TopParentObj;
  ObjectRef NextBtn;
  ObjectRef InsRawImageObj;
  ObjectRef LeftFinishLiziObj;
  ObjectRef RightFinishLiziObj;
  ObjectRef Bottom00Obj;
  ObjectRef FinishBg;
  std::vector<std::string> per;
  ObjectRef MenuBtnObj;
  ObjectRef BtnObj;
  ObjectRef BurinPre;
  ObjectRef FinishPanel;
  ObjectRef FinishTexObj;
  ObjectRef FinishTexObj_1;
  ObjectRef FinishTexObj_2;
  ObjectRef TempObj;
  ObjectRef LightLizi;
  std::int32_t stepCount = 0;
  ObjectRef FinishAni;
  ObjectRef PinAni;
  ObjectRef LIZI_02;
  ObjectRef rope;
  ObjectRef MaskObj;
  ObjectRef TestObj;
  TexturePtr brushTex;
  std::int32_t IsShowBrush = 0;
  // What of the canvas must stay on screen once the finish panel comes (its buttons beside the
  // picture); {0,0}: the play layout's. A 4:3 screen steps back to it, wider ones need not.
  glm::vec2 finishKeepVisible{0};
  std::int32_t Level = 0;
  float timeCount = 0;
  std::array<std::string, 5> MyLeve{"5|15|23|34|46|55|0", "5|9|21|33|45|62|0", "4|15|23|28|39|0",
                                    "5|8|19|31|62|39|0", "5|14|25|34|63|34|0"};
  std::int32_t FinishCount1 = 0;
  ObjectRef temptestObj;
  std::int32_t FinishCount = 0;

  void describe(FieldVisitor& v) override;
  void describeState(FieldVisitor& v) override;
  void onStart() override;
  /// The level check's rule for pictures that must be one size: one fault a line, for each picture
  /// that `picture` cannot give (nullptr) or that differs in size from the first one read.
  /// `fileOf` names a picture's file in the messages.
  static std::vector<std::string> pictureFaults(const std::vector<std::string>& names,
                                                const std::function<TexturePtr(const std::string&)>& picture,
                                                const std::function<std::string(const std::string&)>& fileOf);


  // Colouring steps.
  void ShowPaper(int shunxu) override;
  void NextCut(int shunxu) override;
  void flickering(GameObject* temp);
  void throbtWEEN1(GameObject* temp, int shunxu) override;
  // The finish.
  void ShowFinish() override;
  void ShowNewFinishTex() override;
  void FinishBrush();
  void FinishPlay1();
  void FinishPlay1Back();
  void FinishPlay1ToCenter();
  void FinishPlay();
  void FinishPlayBack();
  // Leaving the scene.
  void MenutClick();
  void NextClick();
  void WhiteScene(int sceneName);
  void NextBtnCallBack();

  /// The level's pictures that make its finished page, bottom to top: the background, its depth
  /// shading, then each step's colours and ink (no greys, no hint outlines).
  std::vector<std::string> finishedLayers() const;

  int driverStepCount() const override { return stepCount; }
  int driverIsShowBrush() const override { return IsShowBrush; }

 private:
  void ShowImage();
  void StartGame();
  void ShowCut();
  void addTestMask(int shunxu);
  void FinishCallBack();
  void playAni();
  void ShowNewFinishTexCallBack();
  /// The pictures of a level's layers, in the order the scene start asks for them.
  std::vector<std::string> layerPictures(int level) const;
  /// What keeps the chosen level from being played: a layer picture that is missing, cannot be
  /// read, or is not the size of the level's others (the level check's rules); empty when none.
  std::string layerFault() const;
  void prefetchNext();
  void prefetchSelect();
  std::string levelPath(const std::string& leaf) const { return "Ui/Level_" + std::to_string(Level) + "/" + leaf; }
  GameObject* layer(const std::string& prefix, int n) const;
  GameObject* addLayer(GameObject* parent, const std::string& name, const std::string& picture);
  void fade(GameObject* o, float to, float seconds);
  void scaleTo(GameObject* o, float s, float seconds);
  void playParticles(const ObjectRef& o);
  ObjectRef CameraBtnObj;  // the camera button (picture_keeper.h), shown with the menu button
};

/// Registers the play scene's component kinds and the methods its controls bind.
void registerPlayComponents(ComponentRegistry& registry);

}  // namespace tinto
