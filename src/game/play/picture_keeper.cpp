/*
 * Turns a finished level into one picture in the album. A press runs Keep, which takes the layer
 * names from the play scene, loads the pictures, lets stack check and blend them bottom to top,
 * encodes the result as PNG and hands it to the album under the level's title. A failure on the
 * way is logged and ends the press, so the note pops up only after the album has taken the
 * picture.
 */
#include "game/play/picture_keeper.h"

#include <cstdint>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/texture.h"
#include "engine/core/tween.h"
#include "engine/io/album.h"
#include "engine/io/image_io.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/play/spine_tes.h"

namespace tinto {

namespace {

// The note: up at once with a little pop, held, then faded out.
constexpr float kNotePop = 0.25f, kNoteHeld = 1.4f, kNoteFade = 0.5f;

// `above` over `below`, straight alpha: exact in integers, rounded to nearest once.
Color32 over(Color32 below, Color32 above) {
  // Past these two exits `above.a` is at least 1, so the division by `total` cannot be by zero.
  if (above.a == 255 || below.a == 0) return above;
  if (above.a == 0) return below;
  // Half red over solid blue: sa = 128, da = 255 * 127 = 32385, total = 32640 + 32385 = 65025,
  // which gives red 128, blue 127 and alpha 255.
  const std::uint32_t sa = above.a, da = below.a * (255 - sa);      // weights out of 255 * 255
  const std::uint32_t total = sa * 255 + da;                        // the result's alpha, out of 255 * 255
  auto channel = [&](std::uint32_t s, std::uint32_t d) {
    // Adding half of `total` rounds to nearest; the sum stays below 17 million, well within 32
    // bits.
    return static_cast<std::uint8_t>((s * sa * 255 + d * da + total / 2) / total);
  };
  return {channel(above.r, below.r), channel(above.g, below.g), channel(above.b, below.b),
          static_cast<std::uint8_t>((total + 127) / 255)};
}

// The note's own graphic and its children's (its picture and its word).
std::vector<Graphic*> graphicsOf(GameObject& note) {
  std::vector<Graphic*> out;
  if (auto* g = note.getComponent<Graphic>()) out.push_back(g);
  for (GameObject* child : note.transform().children())
    if (auto* g = child->getComponent<Graphic>()) out.push_back(g);
  return out;
}

}  // namespace

void PictureKeeper::describe(FieldVisitor& v) {
  v.field("driver", driver);
  v.field("note", note);
}

Result<TexturePtr> PictureKeeper::stack(const std::vector<TexturePtr>& layers, const std::vector<std::string>& names) {
  auto nameOf = [&](std::size_t i) { return i < names.size() ? names[i] : "layer " + std::to_string(i + 1); };
  if (layers.empty()) return Error{"there are no layers to stack"};
  // All layers are checked before a pixel is blended. Layer 0 passes its null test on the first
  // turn, so later turns can read its size.
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (!layers[i]) return Error{nameOf(i) + " is missing or cannot be read"};
    if (layers[i]->width() != layers[0]->width() || layers[i]->height() != layers[0]->height())
      return Error{nameOf(i) + " is not the size of " + nameOf(0)};
  }
  const int w = layers[0]->width(), h = layers[0]->height();
  // Starting transparent lets the bottom layer through unchanged, by the first exit of `over`.
  auto picture = std::make_shared<Texture>(w, h, std::string(), Texture::Transparent{});
  for (const TexturePtr& layer : layers)
    for (int y = 0; y < h; ++y) {
      Color32* out = picture->row(y);
      const Color32* in = layer->row(y);
      for (int x = 0; x < w; ++x) out[x] = over(out[x], in[x]);
    }
  picture->markDirty({0, 0, w, h});
  picture->apply();
  return picture;
}

void PictureKeeper::Keep() {
  GameObject* d = driver.get();
  auto* play = d ? d->getComponent<spineTes>() : nullptr;
  if (!play) return log().error("the camera button has no play scene to keep a picture of");
  const std::vector<std::string> names = play->finishedLayers();
  std::vector<TexturePtr> layers;
  for (const std::string& name : names) layers.push_back(loadTexture(name));
  const std::string title = "level-" + std::to_string(play->Level);
  auto picture = stack(layers, names);
  if (!picture) return log().error("the picture of " + title + " cannot be kept: " + picture.error());
  auto png = encodePng((*picture)->width(), (*picture)->height(), (*picture)->pixels().data());
  if (!png) return log().error("the picture of " + title + " cannot be kept: " + png.error());
  auto kept = engine().album().keep(title, *png);
  if (!kept) return log().error(kept.error());
  log().debug("picture kept: " + *kept);
  showNote();
}

void PictureKeeper::showNote() {
  GameObject* n = note.get();
  if (!n) return;
  // A second press while the note is up starts it afresh.
  engine().tweens().killOwner(ownerKey());
  n->transform().setLocalScale({0.6f, 0.6f, 0.6f});
  tweenScale(*this, *n, {1, 1, 1}, kNotePop);
  // An earlier showing leaves the graphics faded out, so their alpha is put back first.
  for (Graphic* g : graphicsOf(*n)) g->color.a = 1;
  const ObjectRef kept(n);
  // Counted from the press, the fade starts at 1.4 s and the note is scaled away at 1.9 s. Both
  // callbacks look the note up again, as it may be gone by then.
  after(&PictureKeeper::timeCount, kNoteHeld, [this, kept] {
    GameObject* o = kept.get();
    if (!o) return;
    for (Graphic* g : graphicsOf(*o)) tweenAlpha(*this, *g, 0, kNoteFade);
    after(&PictureKeeper::timeCount, kNoteFade, [kept] {
      if (GameObject* gone = kept.get()) gone->transform().setLocalScale({0, 0, 0});
    });
  });
}

void registerPictureKeeper(ComponentRegistry& registry) {
  registry.add<PictureKeeper>();
  registry.method<PictureKeeper>("Keep", &PictureKeeper::Keep);
}

}  // namespace tinto
