// The camera button of the finish panel: pressing it keeps the finished picture in the album
// (engine/io/album.h: a file in pictures/ of the data folder, a download in the browser). The
// picture kept is the coloured page itself, stacked from the level's layers at their own size
// (the background, its depth shading, then every step's colours and ink), not what the screen
// shows of it. A small note ("Saved!" beside a picture) pops up under the button for a moment
// and fades; a picture that cannot be kept is logged with where it was to go and shows nothing.
// The button only keeps and tells: when it appears is the finish sequence's business (spineTes).
#pragma once

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/result.h"
#include "engine/core/texture.h"
#include "engine/runtime/script.h"

namespace tinto {

class PictureKeeper : public Script {
  TINTO_COMPONENT(PictureKeeper)
 public:
  ObjectRef driver;  // the play scene's driver (spineTes): which level, which layers
  ObjectRef note;    // the note that says the picture was kept; hidden (scale 0) until then
  float timeCount = 0;

  void describe(FieldVisitor& v) override;
  /// The camera button's press: keeps the finished picture and shows the note.
  void Keep();
  /// Stacks pictures of one size bottom to top, each over the ones before (straight alpha,
  /// correctly rounded): a new picture, or an error naming the first missing or mis-sized one.
  static Result<TexturePtr> stack(const std::vector<TexturePtr>& layers, const std::vector<std::string>& names);

 private:
  void showNote();
};

/// Registers the camera button's component and its press.
void registerPictureKeeper(ComponentRegistry& registry);

}  // namespace tinto
