// What a reveal mask needs of the play-scene driver: the level's step count and finale mode, and
// the driver calls its completion makes. The driver implements this, so the brush code does not
// depend on the play scene's code.
#pragma once

namespace tinto {

class GameObject;

class MaskDriver {
 public:
  virtual ~MaskDriver() = default;
  /// The level's number of colouring steps.
  virtual int driverStepCount() const = 0;
  /// 1 when the level ends with the brush finale.
  virtual int driverIsShowBrush() const = 0;
  virtual void throbtWEEN1(GameObject* temp, int shunxu) = 0;
  virtual void ShowPaper(int shunxu) = 0;
  virtual void NextCut(int shunxu) = 0;
  virtual void ShowFinish() = 0;
  virtual void ShowNewFinishTex() = 0;
};

}  // namespace tinto
