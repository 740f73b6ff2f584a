// The base of game components: shorthands for what scripts do all the time (find objects, read and
// write preferences, log, play sounds, load pictures and templates, copy and destroy objects, change
// scene, wait with a timer tween, run timed routines). Everything here forwards to the engine context;
// a script includes the headers of what it uses (prefs.h for Prefs, audio.h for Audio, ...).
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/tweens.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"

namespace tinto {

class Audio;
class Log;
class Prefs;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class Script : public Component {
 public:
  /// An active object by name or slash-separated path.
  GameObject* find(std::string_view path) const { return world().find(path); }
  Prefs& prefs() const;
  Log& log() const;
  /// The mixer: `audio().play("chime")`.
  Audio& audio() const;
  TexturePtr loadTexture(const std::string& resourcePath) const;
  /// Names the pictures about to be asked for, to be decoded ahead (see Resources::prefetch).
  void prefetchPictures(const std::vector<std::string>& resourcePaths) const;
  GameObject* loadTemplate(const std::string& resourcePath) const;
  GameObject* instantiate(const GameObject& original, GameObject* parent = nullptr) const {
    return world().instantiate(original, parent);
  }
  void destroy(GameObject* object) const { world().destroy(object); }
  void destroy(Component* component) const { world().destroy(component); }
  /// Loads a scene by build index at the end of the frame.
  void loadScene(int buildIndex) const;
  /// A timer tween on this component's field `timeCount` (`&Kind::timeCount`) that runs `action`
  /// after `seconds`.
  template <class T>
  TweenBuilder after(float T::*timeCount, float seconds, std::function<void()> action) {
    T* self = dynamic_cast<T*>(this);
    assert(self && "the timer's field belongs to the component that starts it");
    return afterSeconds(*self, timeCount, seconds, std::move(action));
  }
  /// Starts a timed routine owned by this component; its first part runs at once.
  RoutineId startRoutine(Routine routine);
  void stopAllRoutines();
};

}  // namespace tinto
