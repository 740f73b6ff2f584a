/*
 * Listens to the hub for the end of a level and runs the end menu from it. OnOverLevel starts
 * ShowEffect, which records the result and the level and reveals the menu in two steps around a
 * one-second wait. The buttons read that recorded state to choose what to raise on the hub, and
 * then Reset hides everything again. PressScale works on its own, easing its object's scale each
 * frame.
 */
#include "game/shadow/win_menu.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/runtime/engine.h"
#include "game/shadow/game_controll.h"
#include "game/shadow/global_event.h"
#include "game/shadow/list_entry.h"

namespace tinto {

namespace {

void setActive(const ObjectRef& o, bool active) {
  if (GameObject* object = o.get()) object->setActive(active);
}

}  // namespace

void WinMenu::describe(FieldVisitor& v) {
  v.field("effects", effects);
  v.field("index", index);
  v.field("isWin", isWin);
}

void WinMenu::onCreate() {
  GameObject* panel = gameObject().findChild("Win");
  GameObject* failPanel = gameObject().findChild("BtnFail");
  win = panel;
  fail = failPanel;
  nextBtn = panel ? panel->findChild("BtnNext") : nullptr;
  if (GameObject* next = nextBtn.get())
    if (auto* button = next->getComponent<Button>()) button->onClick.add<&WinMenu::OnNext>(this);
  if (GameObject* retry = failPanel ? failPanel->findChild("BtnFail") : nullptr)
    if (auto* button = retry->getComponent<Button>()) button->onClick.add<&WinMenu::OnFail>(this);
  GlobalEvent::of(engine()).onOverLevel.add<&WinMenu::OnOverLevel>(this);
  Reset();
}

void WinMenu::onDestroy() { GlobalEvent::of(engine()).onOverLevel.remove<&WinMenu::OnOverLevel>(this); }

GameObject* WinMenu::effect(int i) const { return listEntry(*this, effects, "effects", i); }

void WinMenu::Reset() {
  setActive(fail, false);
  setActive(win, false);
  setActive(nextBtn, false);
  for (const ObjectRef& e : effects) setActive(e, false);
}

void WinMenu::OnOverLevel(int level, bool result) { startRoutine(ShowEffect(level, result)); }

Routine WinMenu::ShowEffect(int level, bool result) {
  isWin = result;
  audio().play(result ? "win" : "fail");
  if (!result) setActive(fail, true);
  index = level;
  co_await Wait(1);
  if (result) setActive(win, true);
  // Looked up after a loss as well, so a missing entry is logged then too; on a loss the effect is
  // switched off.
  if (GameObject* e = effect(index)) e->setActive(result);
  setActive(nextBtn, true);
}

void WinMenu::OnNext() {
  if (isWin)
    GlobalEvent::of(engine()).nextLevel.raise();
  else
    GlobalEvent::of(engine()).onReset.raise(index);
  Reset();
}

void WinMenu::OnFail() {
  // Cleared before the reset is raised, so the reset's handlers already find stop false.
  if (GameControll* controller = GameControll::Instance(engine()).get()) controller->stop = false;
  GlobalEvent::of(engine()).onReset.raise(index);
  Reset();
}

void PressScale::describe(FieldVisitor& v) {
  v.field("pressed", pressed);
  v.field("speed", speed);
}

void PressScale::onStart() { rest_ = transform().localScale(); }

void PressScale::onUpdate() {
  const auto* button = gameObject().getComponent<Selectable>();
  const glm::vec3 target = rest_ * (button && button->pressed() ? pressed : 1.0f);
  // Each frame closes a share of the gap: at speed 14 and a 0.02 s frame, 0.28 of it. The cap at 1
  // keeps frames longer than about 0.071 s from overshooting the target.
  const float follow = std::min(1.0f, speed * engine().deltaTime());
  transform().setLocalScale(transform().localScale() + (target - transform().localScale()) * follow);
}

}  // namespace tinto
