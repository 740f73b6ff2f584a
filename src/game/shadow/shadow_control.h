// The shadow mode's pencils and the light it hangs on the turn circle.
//
// PencilControl is one pencil character: an object carrying, on itself or below, a skeleton with
// the four clips of PencilAnimation. Its animated part is hidden at creation and shown by
// PlayAnimation; hiding it again (Set(false)) also puts the pencil back at its own start position,
// though not at its start rotation.
//
// ShadowControl owns the pencils of the mode's persistent tree. At each level start the writing
// pencil comes in from the pencil start marker to its rest placement within 1 s and then scribbles
// ("PencilWrite"), and the level pencil of the current level (`pencils[index]`) becomes `nowPencil`;
// past the end of `pencils` the previous level pencil stays. On a won level the level pencil walks
// back to the pencil start within 1 s. While the turn circle is dragged the light hangs under a
// pivot (`rotationObj`) that copies the circle's angles; at the drag's end and on a reset it goes
// back under `parent`, keeping where it is in the world. Hub handlers are removed on destroy.
//
// Missing scene data (an empty `pencils`, a null entry, no marker) is logged with the field's name
// and skipped; nothing here assumes a reference resolves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/anim/skeleton.h"
#include "engine/core/fields.h"
#include "engine/runtime/script.h"

namespace tinto {

enum class PencilAnimation : std::int32_t { Start = 0, Write = 1, Fail = 2, Win = 3 };

class PencilControl : public Script {
  TINTO_COMPONENT(PencilControl)
 public:
  /// The clip of each PencilAnimation, in its order.
  std::vector<std::string> animName{"Pen_Start", "Pen_Write", "Pen_Fail", "Pen_Win"};
  Ref<SkeletonAnimation> animationV;  // found at creation: the first on the object or below it
  glm::vec3 startPos{0};              // the pencil's local position at creation

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  /// Shows the animated part and plays the clip of `pencil` on it: Start and Write loop, Fail and
  /// Win play once and hold their last pose. Does not move the pencil.
  void PlayAnimation(PencilAnimation pencil);
  /// Shows or hides the animated part; hiding also puts the pencil back at startPos.
  void Set(bool show);
};

class ShadowControl : public Script {
  TINTO_COMPONENT(ShadowControl)
 public:
  // Set in the scene data.
  ObjectRef pencilStart;  // the pencils' start placement; deactivated at creation
  ObjectRef writePencil;  // carries a skeleton with the clip "PencilWrite"
  ObjectRef lightPoint;   // the light the turn circle turns
  ObjectRef parent;       // lightPoint's home parent
  std::vector<Ref<PencilControl>> pencils;  // one per level, by level index

  // Kept by the code.
  Ref<PencilControl> nowPencil;  // the current level's pencil; empty until the first level start
  ObjectRef rotationObj;         // the pivot lightPoint hangs under while the circle is dragged
  glm::vec3 startVectorLight{0}; // lightPoint's local angles at creation
  glm::vec3 startPosPen{0};      // writePencil's local position at creation (its rest placement)
  glm::vec3 startRotaPen{0};     // and its local angles

  void describe(FieldVisitor& v) override;
  void onCreate() override;
  void onDestroy() override;

  /// The writing pencil's entry and the choice of nowPencil for GameControll::Instance(engine())->index.
  void LevelStart();
  /// Deactivates the writing pencil; the argument is not used.
  void GameOver(bool isWin);

  void OnDrag(GameObject& v);
  void OnDragDown(GameObject& v);
  void OnDragUp(GameObject& v);
  /// lightPoint back under parent (keeping its world placement) at its first local angles.
  void OnReset(int index);
  /// A win sends nowPencil to the pencil start within 1 s; a loss changes nothing.
  void OnOverLevel(int index, bool result);

 private:
  /// Tweens `target`'s local position and rotation to those given over 1 s, the shortest way round.
  TweenBuilder moveTo(GameObject& target, glm::vec3 position, glm::vec3 euler);
};

void registerPencils(ComponentRegistry& registry);

}  // namespace tinto
