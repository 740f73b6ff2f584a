/*
 * Shows on a card how far its asset pack has come: the picture is greyed and a full-colour copy
 * fills in over it, with a turning arrow while the pack is failing. putOn() attaches the component
 * only if the pack is not here yet, builds the overlays and draws them once. From then on
 * onUpdate() moves the fill and calls show() each frame, until the pack is here and the component
 * restores the card and destroys itself.
 */
#include "game/select/pack_card.h"

#include <algorithm>

#include "engine/core/maths.h"
#include "engine/core/texture.h"
#include "engine/io/packs.h"
#include "engine/io/resources.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"

namespace tinto {

namespace {

constexpr Color kGreyed{0.62f, 0.62f, 0.66f, 1};   // the card's picture while its colours come
constexpr Color kDimmed{0.48f, 0.48f, 0.52f, 1};   // ... and while they cannot be fetched
// A fill from empty to full takes at least two thirds of a second, even if the pack arrives at
// once.
constexpr float kFillPerSecond = 1.5f;              // how fast the colour catches up with progress
constexpr float kTurnSeconds = 3;                   // one calm turn of the "again" arrow
// A whole number of every rhythm in show(): 30 breaths at 1 a second, 18 at 0.6, and 10 turns of
// the arrow. Wrapping since_ here therefore causes no jump; a changed rate must still fit.
constexpr float kCycleSeconds = 30;
constexpr float kTau = 6.28318530718f;

RawImage* pictureOf(GameObject& card) { return card.getComponent<RawImage>(); }

// Goes in as the first sibling, so a second overlay lands below the first; build() moves "Waiting"
// up for that reason.
GameObject* overlay(World& world, GameObject& card, const std::string& name, glm::vec2 size) {
  GameObject* o = world.createObject(name, &card);
  o->transform().setHasRect(true);
  o->transform().setSize(size);
  o->transform().setSiblingIndex(0);  // under the card's number
  return o;
}

}  // namespace

// Full progress is not enough: a pack that reports failing still counts as absent.
bool PackCard::here(const AssetPacks& packs, const std::string& pack) {
  return packs.progress(pack) >= 1 && !packs.failing(pack);
}

PackCard* PackCard::putOn(GameObject& card, int level, const AssetPacks& packs) {
  PackCard* c = putOn(card, levelPack(level), packs);
  if (c) c->level = level;
  return c;
}

// Null means the card was left untouched. build() must come before show(), which writes to the
// overlays it makes.
PackCard* PackCard::putOn(GameObject& card, const std::string& pack, const AssetPacks& packs) {
  if (here(packs, pack)) return nullptr;
  auto* c = card.addComponent<PackCard>();
  c->pack = pack;
  c->build();
  c->show(packs);
  return c;
}

void PackCard::describe(FieldVisitor& v) {
  v.field("level", level);
  v.field("pack", pack);
}

void PackCard::describeState(FieldVisitor& v) {
  v.field("progress", progress);
  v.field("shown", shown);
  v.field("failing", failing);
  v.field("asked", asked);
}

void PackCard::build() {
  GameObject& card = gameObject();
  RawImage* picture = pictureOf(card);
  const glm::vec2 size = card.transform().size();
  GameObject* colour = overlay(world(), card, "Coming", size);
  auto* image = colour->addComponent<Image>();
  // The same texture as the card's own, so the fill uncovers the colours exactly over the greyed
  // picture.
  image->sprite = picture ? picture->texture : nullptr;
  image->type = Image::Type::Filled;
  image->fillMethod = Image::FillMethod::Radial360;
  image->fillOrigin = 2;  // from the top, as a clock's hand
  image->fillClockwise = true;
  image->fillAmount = 0;
  image->raycastTarget = false;
  colour_ = colour;

  const float side = std::min(size.x, size.y) * 0.42f;
  GameObject* waiting = overlay(world(), card, "Waiting", {side, side});
  waiting->transform().setSiblingIndex(1);  // over the colour, still under the number
  auto* arrow = waiting->addComponent<RawImage>();
  arrow->texture = loadTexture("UiButton/Icons/Reset");
  arrow->raycastTarget = false;
  // Hidden by zero scale; show() sets it to 1 while the pack is failing.
  waiting->transform().setLocalScale({0, 0, 0});
  waiting_ = waiting;
}

// Only sets the flag, which makes show() breathe faster and swell the card as well.
void PackCard::ask() { asked = true; }

void PackCard::onUpdate() {
  since_ += frame().deltaTime();
  if (since_ >= kCycleSeconds) since_ -= kCycleSeconds;  // every rhythm here repeats within it
  const AssetPacks& packs = engine().packs();
  if (here(packs, pack)) {
    // As any other card from now on.
    if (RawImage* picture = pictureOf(gameObject())) picture->color = {1, 1, 1, picture->color.a};
    if (GameObject* c = colour_.get()) destroy(c);
    if (GameObject* w = waiting_.get()) destroy(w);
    // Undoes the swelling an asked card may be left with. The return after destroy(this) keeps
    // show() from greying the card again.
    gameObject().transform().setLocalScale({1, 1, 1});
    destroy(this);
    return;
  }
  // Uses the progress stored by the last show(). With progress 0.5, shown 0.2 and a frame of 0.1 s
  // it becomes 0.35, then 0.5; if progress drops, shown drops with it at once.
  shown = std::min(progress, shown + kFillPerSecond * frame().deltaTime());
  show(packs);
}

void PackCard::show(const AssetPacks& packs) {
  progress = static_cast<float>(std::clamp(packs.progress(pack), 0.0, 1.0));
  failing = packs.failing(pack);
  if (RawImage* picture = pictureOf(gameObject())) {
    const Color c = failing ? kDimmed : kGreyed;
    // Keeps the picture's own alpha, so a fade set elsewhere survives.
    picture->color = {c.r, c.g, c.b, picture->color.a};
  }
  // Breathing: the colour's glow, and a pressed card's size, rise and fall about once a second.
  const float breath = 0.5f + 0.5f * math::sin(since_ * kTau * (asked ? 1.0f : 0.6f));
  if (GameObject* c = colour_.get())
    if (auto* image = c->getComponent<Image>()) {
      image->fillAmount = shown;
      // breath runs from 0 to 1, so alpha stays between 0.8 and 1, and an asked card's scale below
      // between 1 and 1.04.
      image->color = {1, 1, 1, 0.8f + 0.2f * breath};
    }
  if (asked) {
    const float s = 1 + 0.04f * breath;
    gameObject().transform().setLocalScale({s, s, s});
  }
  if (GameObject* w = waiting_.get()) {
    const float s = failing ? 1.0f : 0.0f;
    w->transform().setLocalScale({s, s, s});
    w->transform().setLocalEulerAngles({0, 0, -360 * (since_ / kTurnSeconds)});
  }
}

}  // namespace tinto
