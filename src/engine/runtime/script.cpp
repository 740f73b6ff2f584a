/*
 * Carries out a component's shorthands by asking engine() for the service afresh at each call, so
 * a script keeps no service pointers of its own.
 */
#include "engine/runtime/script.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/texture.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/runtime/engine.h"

namespace tinto {

Prefs& Script::prefs() const { return engine().prefs(); }
Log& Script::log() const { return engine().log(); }
Audio& Script::audio() const { return engine().audio(); }
TexturePtr Script::loadTexture(const std::string& resourcePath) const { return engine().resources().texture(resourcePath); }
void Script::prefetchPictures(const std::vector<std::string>& resourcePaths) const {
  engine().resources().prefetch(resourcePaths);
}
GameObject* Script::loadTemplate(const std::string& resourcePath) const { return engine().loadTemplate(resourcePath); }
void Script::loadScene(int buildIndex) const { engine().loadScene(buildIndex); }
RoutineId Script::startRoutine(Routine routine) {
  // The routine is moved in, and the engine's current time goes with it, so its timing is counted
  // on the engine's clock.
  return engine().routines().start(ownerKey(), std::move(routine), engine().now());
}
// Must pass the same key as startRoutine: stopping goes by owner, so the returned RoutineIds need
// not be kept for it.
void Script::stopAllRoutines() { engine().routines().stopOwner(ownerKey()); }

}  // namespace tinto
