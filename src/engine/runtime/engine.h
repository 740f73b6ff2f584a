// The engine context: one per running game (and one per test). It owns the world and every
// service the game scripts reach — preferences, settings, analytics, textures and templates,
// tweens, routines, the event system — and runs the frame loop on virtual time.
//
// A frame is a walk over an ordered list of phases. Each phase does its own work, then runs the
// systems that joined it, in the order they joined:
//   Start        canvases fitted to the screen, new components' before-first-frame, grids laid out
//   Input        the queued pointer events go to the event system
//   FixedUpdate  \ once per fixed step (0.02 s each, as many as the frame's time asks for):
//   Physics      /   the components' fixed updates, then the 2D simulation steps (physics2d.h) and
//                    the 3D trigger contacts (physics3d.h)
//   Update       the components' frame callbacks
//   Tweens       tweens advance to the frame's time
//   Routines     timed routines resume
//   Layout       grids laid out again
//   Destroy      deferred destroys carried out
//   SceneChange  a pending scene change (the new scene fitted to the screen and laid out at once);
//                the picture cache lets go of what nobody holds
// A new scene runs its starts in the next frame's Start phase: a frame that changed the scene is
// not drawn (readyToDraw), so the first picture of a scene is fitted and set up.
// A feature with work of its own each frame (physics, audio) joins a phase with addSystem rather
// than adding a line to frame(). Nothing here reads the OS clock: the caller hands each frame its time.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/result.h"
#include "engine/core/services.h"
#include "engine/core/world.h"
#include "engine/io/resource_options.h"
#include "engine/runtime/scene.h"

namespace tinto {

class Album;
class AnalyticsRecorder;
class AssetPacks;
class AppEventsClient;
class AttributionClient;
class Audio;
class AudioOutput;
class ComponentRegistry;
class Engine;
class EventSystem;
class Physics2D;
class Physics3D;
class Prefs;
class PurchaseVerificationClient;
class Renderer;
class Resources;
class RoutineScheduler;
class Settings;
class Strings;
class Texture;
class TweenEngine;

/// The phases of a frame, in the order they run.
enum class Phase { Start, Input, FixedUpdate, Physics, Update, Tweens, Routines, Layout, Destroy, SceneChange };

/// What a system is handed when it runs.
struct FrameContext {
  Engine& engine;
  Ticks now = 0;        // the frame's time
  Ticks dt = 0;         // since the previous frame (0 in the first)
  int fixedSteps = 0;   // fixed steps this frame; known from the fixed phases on
  int fixedStep = -1;   // in FixedUpdate and Physics: this step's index in the frame; else -1
};
using SystemFn = std::function<void(FrameContext&)>;

struct EngineOptions {
  std::filesystem::path assets = "assets";  // scenes, templates and pictures
  glm::ivec2 screen{1920, 1080};
  int maxFixedStepsPerFrame = 8;  // a long frame runs at most this many fixed steps
  ResourceOptions resources;      // the picture cache's budget and prefetch threads
  /// Pictures preparePictures makes ready a frame; 0: all of them at once, in its call.
  int picturesPerFrame = 0;
};

/// Fixed steps owed to a frame: `done` ticks of fixed time have run, the frame is at `now`.
struct FixedSteps {
  int count = 0;
  Ticks doneAfter = 0;  // fixed time covered once they ran
};
FixedSteps fixedStepsFor(Ticks done, Ticks now, int cap);

class Engine : public Host {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  ComponentRegistry& registry() { return *registry_; }
  World& world() { return *world_; }
  Log& log() { return log_; }
  Prefs& prefs() { return *prefs_; }
  /// Replaces the preferences store (the app opens the real one).
  void usePrefs(std::unique_ptr<Prefs> prefs);
  Settings& settings() { return *settings_; }
  void useSettings(std::unique_ptr<Settings> settings);
  /// The string table text is shown through (text/strings.h): English, every text as it stands,
  /// until the game picks a language.
  Strings& strings() { return *strings_; }
  void useStrings(std::unique_ptr<Strings> strings);
  /// Shows the texts in `language` from now on: its table from the assets' strings/ folder. A table
  /// that is missing or cannot be read is one error naming the file, and the texts show in English.
  bool useLanguage(const std::string& language);
  /// The default analytics clients' recorder (its records, its sink, its simulated start-up).
  AnalyticsRecorder& analytics() { return *analytics_; }
  /// The clients the game calls; each is the recorder unless an adapter replaced it.
  AppEventsClient& appEvents();
  AttributionClient& attribution();
  PurchaseVerificationClient& purchaseVerification();
  /// Replaces the clients by adapters (an empty one: the recorder). The engine shares in each until
  /// it is replaced again or the engine goes (after its world); one object may serve all three.
  void useAnalyticsClients(std::shared_ptr<AppEventsClient> appEvents, std::shared_ptr<AttributionClient> attribution,
                           std::shared_ptr<PurchaseVerificationClient> purchaseVerification);
  Resources& resources() { return *resources_; }
  /// Which groups of data files are here yet (io/packs.h): every one, unless the front-end gives
  /// its own (the page downloads them as needed).
  AssetPacks& packs() { return *packs_; }
  void usePacks(std::unique_ptr<AssetPacks> packs);
  /// Has the picture cache decode and hold `resourcePaths` for a scene about to ask for them, so
  /// that its set-up finds them ready: picturesPerFrame() of them in this call and as many again
  /// at the end of each following frame; all of them here with 0. The count is of pictures, never
  /// of time, so the same input opens the scene in the same frame on every machine. Replaces an
  /// earlier list. What was made ready is held until the next scene's starts have run. True once
  /// every picture is ready. Once the renderer draws, it takes each picture in as it is made ready
  /// (Renderer::prepare), the first `shownFirst` of them (what the scene shows in its first frame)
  /// with their copies for scaled drawing, so that the new scene's first frame only draws.
  bool preparePictures(std::vector<std::string> resourcePaths, std::size_t shownFirst = 0);
  /// True when the last list given to preparePictures is ready (also when none was given).
  bool picturesPrepared() const { return prepareNext_ >= toPrepare_.size(); }
  int picturesPerFrame() const { return options_.picturesPerFrame; }
  /// The page's amount (a recording carries it, so that a replay opens scenes in the same frames).
  void setPicturesPerFrame(int count) { options_.picturesPerFrame = count > 0 ? count : 0; }
  /// The mixer: sounds and music (silent until the app attaches an output with setAudioOutput).
  Audio& audio() { return *audio_; }
  /// Attaches where the mix goes; the mix joins the frame (after the routines) from then on.
  void setAudioOutput(AudioOutput* output);
  /// Where the pictures a child keeps go (album.h): in memory unless the app gives a real one.
  Album& album() { return *album_; }
  void useAlbum(std::unique_ptr<Album> album);
  TweenEngine& tweens() { return *tweens_; }
  RoutineScheduler& routines() { return *routines_; }
  EventSystem& eventSystem() { return *eventSystem_; }
  /// The 2D simulation of the world's bodies and colliders.
  Physics2D& physics2d() { return *physics2d_; }
  /// 3D trigger contacts and the ray cast.
  Physics3D& physics3d() { return *physics3d_; }
  /// The software renderer, made on first use (its picture caches live as long as the engine).
  Renderer& renderer();
  const EngineOptions& options() const { return options_; }

  // Scenes and templates.
  /// The scenes of the assets folder by build index (read once).
  const std::vector<SceneEntry>& scenes();
  /// Loads a scene by build index at the end of the current frame.
  void loadScene(int buildIndex) override { pendingScene_ = buildIndex; }
  /// Loads a scene by build index now (start-up and tests); a data error is also reported. Inside a
  /// callback it cannot free the scene under the caller: it logs an error, returns one, and loads
  /// the scene at the end of the frame instead.
  Result<bool> loadSceneNow(int buildIndex);
  /// The pictures the scene of a build index names (its file and the templates it places): what
  /// loading it asks for, to prefetch before a scene change. The file is read once per scene; which
  /// of its names are pictures here is asked each time (the page's packs bring pictures later).
  std::vector<std::string> scenePictures(int buildIndex);
  int sceneIndex() const { return sceneIndex_; }
  const std::string& sceneName() const { return sceneName_; }
  /// The template at a resource path ("Prefab/LevelBtn"), loaded once; nullptr (and a data error)
  /// when it is missing or malformed.
  GameObject* loadTemplate(const std::string& resourcePath);
  /// The same, with what is wrong said back instead of reported: for a file that places the
  /// template, whose own fault then is the one message.
  Result<GameObject*> readTemplate(const std::string& resourcePath);

  // Time.
  /// Runs one frame at virtual time `now` (not before the previous frame's time).
  void frame(Ticks now);
  Ticks now() const { return frame_.now; }
  double time() const { return frame_.time(); }
  float deltaTime() const { return frame_.deltaTime(); }
  /// The frame as the parts below the runtime see it (services.h).
  const FrameState& frameState() const { return frame_; }
  std::int64_t frameCount() const { return frames_; }
  /// Adds a system to a phase: it runs after the phase's own work and the systems that joined it
  /// before (in FixedUpdate and Physics, once per fixed step). Names are unique. Added during a
  /// frame, it runs from the next frame on.
  void addSystem(Phase phase, std::string name, SystemFn run);
  /// Takes a system out (at once: it does not run again, even later in this frame); false when
  /// no system has that name. The engine's own work cannot be taken out.
  bool removeSystem(std::string_view name);
  /// The frame's order: every phase's work and systems as "phase: name", for logs and tests.
  std::vector<std::string> frameOrder() const;
  /// The frame rate the app runs at while something moves (0 or less: the display's own). The
  /// desktop loop sleeps to it; the engine itself only keeps it.
  void setTargetFrameRate(int framesPerSecond) { targetFrameRate_ = framesPerSecond; }
  int targetFrameRate() const { return targetFrameRate_; }

  // Input: the primary pointer (first mouse button or first touch), delivered to the event system
  // in the next frame's input step. Its state below is as of that step, in screen pixels (origin
  // bottom-left): held after a press until its release; pressed and released this frame only in
  // the frame whose input step saw the press or the release (a press and its release in one frame
  // give both, and leave it not held).
  void pointerDown(glm::vec2 screen) { input_.push_back({Input::Down, screen}); }
  void pointerMove(glm::vec2 screen) { input_.push_back({Input::Move, screen}); }
  void pointerUp(glm::vec2 screen) { input_.push_back({Input::Up, screen}); }
  bool pointerHeld() const { return frame_.pointerHeld; }
  bool pointerPressedThisFrame() const { return frame_.pointerPressedThisFrame; }
  bool pointerReleasedThisFrame() const { return frame_.pointerReleasedThisFrame; }
  glm::vec2 pointerPosition() const { return frame_.pointer; }

  /// False after a frame that changed the scene: the new scene's starts have not run, so a draw
  /// would show it as no player should see it. The next frame sets it up; draw after that one.
  bool readyToDraw() const { return readyToDraw_; }

  glm::ivec2 screenSize() const { return frame_.screen; }
  void setScreenSize(glm::ivec2 size) { frame_.screen = size; }

  /// Bad data met while running (a malformed file): the runner stops with the first one.
  void reportDataError(std::string message) override;
  const std::vector<std::string>& dataErrors() const { return dataErrors_; }

  /// Shorthands for scripts.
  GameObject* find(std::string_view nameOrPath) const { return world_->find(nameOrPath); }

  /// The game's own state that lives once per engine, not once per process (two engines in one
  /// process each have theirs): this engine's T, made on first use and destroyed with the engine,
  /// after its world. A game keeps T private to the file that owns the state.
  template <class T>
  T& local() {
    for (const Local& l : locals_)
      if (l.key == &LocalKey<T>::id) return *static_cast<T*>(l.value.get());
    auto made = std::make_shared<T>();
    T& t = *made;
    locals_.push_back({&LocalKey<T>::id, std::move(made)});
    return t;
  }

 private:
  template <class T>
  struct LocalKey {
    static inline const char id = 0;
  };
  struct Local {
    const void* key;
    std::shared_ptr<void> value;
  };
  struct Input {
    enum Kind { Down, Move, Up } kind;
    glm::vec2 position;
  };
  struct System {
    Phase phase;
    std::string name;
    SystemFn run;  // empty once removed
    bool own;      // the engine's own work
  };
  void addOwnSystems();
  void insertSystem(System system);
  void runFixedSteps(std::size_t first, std::size_t end, FrameContext& context);
  /// Canvases fitted to the screen, then new components' before-first-frame, then grids laid out.
  void setUpNewObjects();
  void fitCanvases();
  void layoutGrids();
  void deliverInput();
  bool changeScene(int buildIndex);
  void prepareSome(std::size_t count);  // the next `count` pictures of toPrepare_ made ready

  EngineOptions options_;
  Log log_;
  std::unique_ptr<ComponentRegistry> registry_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Strings> strings_;
  std::unique_ptr<AnalyticsRecorder> analytics_;
  std::shared_ptr<AppEventsClient> appEvents_;  // the adapters; empty: the recorder
  std::shared_ptr<AttributionClient> attribution_;
  std::shared_ptr<PurchaseVerificationClient> purchaseVerification_;
  std::vector<Local> locals_;  // before the world: they outlast it
  std::unique_ptr<Resources> resources_;
  std::unique_ptr<AssetPacks> packs_;
  std::vector<std::string> toPrepare_;
  std::size_t prepareNext_ = 0;
  std::size_t prepareShownFirst_ = 0;
  std::vector<std::shared_ptr<Texture>> prepared_;           // made ready from toPrepare_, held
  std::vector<std::shared_ptr<Texture>> preparedForStarts_;  // held for the new scene's starts
  std::int64_t preparedInFrame_ = -1;  // the frame the list was given in: it did its share there
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<Album> album_;
  std::unique_ptr<TweenEngine> tweens_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<Physics3D> physics3d_;  // before the world: its colliders sign off as they go
  std::unique_ptr<World> world_;
  std::unique_ptr<EventSystem> eventSystem_;
  std::unique_ptr<Physics2D> physics2d_;
  std::unique_ptr<Renderer> renderer_;
  std::optional<std::vector<SceneEntry>> scenes_;
  std::map<int, std::vector<std::string>> sceneTexts_;  // every text of a scene and its templates
  std::map<std::string, ObjectRef, std::less<>> templates_;
  std::vector<std::string> loadingTemplates_;
  std::vector<std::string> dataErrors_;
  std::vector<Input> input_;
  std::vector<System> systems_;   // in phase order: the frame's walk
  std::vector<System> joining_;   // added during a frame, joining after it
  bool inFrame_ = false;
  std::optional<World::CallbackScope> callbacks_;  // open from the frame's start to its flush point
  bool readyToDraw_ = true;
  std::chrono::steady_clock::time_point frameBegun_;  // wall time: only for budgets of work ahead
  std::optional<int> pendingScene_;
  int sceneIndex_ = -1;
  std::string sceneName_;
  FrameState frame_;  // the time, the screen and the pointer, as the world's services show them
  Ticks fixedDone_ = 0;
  std::int64_t frames_ = 0;
  int targetFrameRate_ = 60;
};

/// Registers the engine's own component kinds: each part's (camera, canvas, graphics, controls,
/// animations, colliders).
void registerEngineComponents(ComponentRegistry& registry);

}  // namespace tinto
