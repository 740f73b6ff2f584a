#include "engine/runtime/engine.h"

#include <algorithm>
#include <cassert>
#include <system_error>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/printable.h"
#include "engine/core/routine.h"
#include "engine/core/tween.h"
#include "engine/graphics/camera.h"
#include "engine/io/album.h"
#include "engine/io/analytics.h"
#include "engine/io/packs.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"
#include "engine/io/settings.h"
#include "engine/text/strings.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"
#include "engine/render/render.h"
#include "engine/ui/event_system.h"
#include "engine/ui/screen_layout.h"
#include "engine/ui/ui.h"

namespace tinto {

void registerEngineComponents(ComponentRegistry& registry) {
  registerGraphicsComponents(registry);
  registerUiComponents(registry);
  registerAnimComponents(registry);
  registerPhysicsComponents(registry);
}

FixedSteps fixedStepsFor(Ticks done, Ticks now, int cap) {
  if (now <= done) return {0, done};
  const Ticks owed = (now - done) / kFixedStepTicks;
  if (owed <= cap) return {static_cast<int>(owed), done + owed * kFixedStepTicks};
  // Too far behind (a stalled frame): run `cap` steps and drop the rest rather than spiral.
  return {cap, now - (now - done) % kFixedStepTicks};
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      registry_(std::make_unique<ComponentRegistry>()),
      prefs_(std::make_unique<Prefs>()),
      settings_(std::make_unique<Settings>(nlohmann::json::object())),
      strings_(std::make_unique<Strings>()),
      analytics_(std::make_unique<AnalyticsRecorder>()),
      // A picture that is missing or cannot be read is logged and drawn as absent: the child plays
      // on (a level that cannot be played without it refuses itself at its start).
      resources_(std::make_unique<Resources>(options_.assets, [this](const std::string& e) { log_.error(e); },
                                             options_.resources)),
      packs_(std::make_unique<LocalPacks>()),
      audio_(std::make_unique<Audio>(*resources_, log_)),
      album_(std::make_unique<MemoryAlbum>()),
      tweens_(std::make_unique<TweenEngine>()),
      routines_(std::make_unique<RoutineScheduler>()),
      world_(std::make_unique<World>(this, registry_.get())),
      eventSystem_(std::make_unique<EventSystem>(*world_)),
      physics2d_(std::make_unique<Physics2D>(*world_)) {
  frame_.screen = options_.screen;
  physics3d_ = std::make_unique<Physics3D>(*world_);
  // What the parts below the runtime reach of this engine (services.h).
  Services& services = world_->services();
  services.provide<const FrameState>(&frame_);
  services.provide<Host>(this);
  services.provide(&log_);
  services.provide(resources_.get());
  services.provide(packs_.get());
  services.provide(audio_.get());
  services.provide(tweens_.get());
  services.provide(routines_.get());
  services.provide(eventSystem_.get());
  services.provide(physics2d_.get());
  services.provide(physics3d_.get());
  services.provide(strings_.get());
  registerEngineComponents(*registry_);
  world_->setOwnerDestroyedHook([this](std::uint64_t key) {
    tweens_->killOwner(key);
    routines_->stopOwner(key);
  });
  world_->setOwnerDeactivatedHook([this](std::uint64_t key) { routines_->stopOwner(key); });
  addOwnSystems();
  // The simulations join the frame as any feature with work of its own does.
  addSystem(Phase::Physics, "2D physics", [this](FrameContext&) {
    physics2d_->step(static_cast<float>(toSeconds(kFixedStepTicks)));
  });
  addSystem(Phase::Physics, "3D triggers", [this](FrameContext&) { physics3d_->step(); });
}

Engine::~Engine() {
  // Pending work may hold handles into the world; end it while the world still stands.
  routines_->stopAll();
  tweens_->killAll();
  eventSystem_.reset();
  world_.reset();
}

void Engine::useAnalyticsClients(std::shared_ptr<AppEventsClient> appEvents, std::shared_ptr<AttributionClient> attribution,
                                 std::shared_ptr<PurchaseVerificationClient> purchaseVerification) {
  appEvents_ = std::move(appEvents);
  attribution_ = std::move(attribution);
  purchaseVerification_ = std::move(purchaseVerification);
}

AppEventsClient& Engine::appEvents() { return appEvents_ ? *appEvents_ : *analytics_; }
AttributionClient& Engine::attribution() { return attribution_ ? *attribution_ : *analytics_; }
PurchaseVerificationClient& Engine::purchaseVerification() {
  return purchaseVerification_ ? *purchaseVerification_ : *analytics_;
}

void Engine::usePrefs(std::unique_ptr<Prefs> prefs) { prefs_ = std::move(prefs); }
void Engine::useSettings(std::unique_ptr<Settings> settings) { settings_ = std::move(settings); }
void Engine::useAlbum(std::unique_ptr<Album> album) { album_ = std::move(album); }

void Engine::usePacks(std::unique_ptr<AssetPacks> packs) {
  packs_ = packs ? std::move(packs) : std::make_unique<LocalPacks>();
  world_->services().provide(packs_.get());
}

bool Engine::preparePictures(std::vector<std::string> resourcePaths, std::size_t shownFirst) {
  toPrepare_ = std::move(resourcePaths);
  prepareNext_ = 0;
  prepareShownFirst_ = shownFirst;
  prepared_.clear();  // an earlier list's pictures: the cache keeps them within its budget
  preparedInFrame_ = frames_;
  prepareSome(options_.picturesPerFrame > 0 ? static_cast<std::size_t>(options_.picturesPerFrame) : toPrepare_.size());
  return picturesPrepared();
}

void Engine::prepareSome(std::size_t count) {
  for (; count > 0 && prepareNext_ < toPrepare_.size(); --count, ++prepareNext_) {
    auto t = resources_->texture(toPrepare_[prepareNext_]);
    if (!t) continue;
    // Only a renderer that has drawn takes pictures in: a run that draws nothing keeps no copies.
    if (renderer_) renderer_->prepare(t, prepareNext_ < prepareShownFirst_);
    prepared_.push_back(std::move(t));
  }
}

void Engine::useStrings(std::unique_ptr<Strings> strings) {
  strings_ = strings ? std::move(strings) : std::make_unique<Strings>();
  world_->services().provide(strings_.get());
}

bool Engine::useLanguage(const std::string& language) {
  auto table = Strings::forLanguage(options_.assets, language);
  if (!table) {
    log_.error(table.error() + "; the texts show in English");
    useStrings(nullptr);
    return false;
  }
  useStrings(std::make_unique<Strings>(std::move(*table)));
  return true;
}

Renderer& Engine::renderer() {
  if (!renderer_) renderer_ = std::make_unique<Renderer>();
  return *renderer_;
}

void Engine::reportDataError(std::string message) {
  log_.error(message);
  dataErrors_.push_back(std::move(message));
}

const std::vector<SceneEntry>& Engine::scenes() {
  if (!scenes_) {
    auto listed = listScenes(options_.assets / "scenes");
    if (!listed) {
      reportDataError(listed.error());
      scenes_.emplace();
    } else {
      scenes_ = std::move(*listed);
    }
  }
  return *scenes_;
}

std::vector<std::string> Engine::scenePictures(int buildIndex) {
  auto it = sceneTexts_.find(buildIndex);
  if (it == sceneTexts_.end()) {
    std::vector<std::string> texts;
    for (const SceneEntry& s : scenes())
      if (s.index == buildIndex) texts = textsNamedIn(*resources_, s.file);
    it = sceneTexts_.emplace(buildIndex, std::move(texts)).first;
  }
  std::vector<std::string> pictures;
  for (const std::string& s : it->second)
    if (resources_->hasPicture(s)) pictures.push_back(s);
  return pictures;
}

Result<bool> Engine::loadSceneNow(int buildIndex) {
  if (world_->inCallback()) {  // the unload would free objects whose callbacks are on the stack
    log_.error("loadSceneNow(" + std::to_string(buildIndex) +
               ") inside a callback: loaded at the end of the frame instead");
    loadScene(buildIndex);
    return Error{"loadSceneNow inside a callback"};
  }
  if (!changeScene(buildIndex)) return Error{dataErrors_.empty() ? "scene load failed" : dataErrors_.back()};
  return true;
}

bool Engine::changeScene(int buildIndex) {
  pendingScene_.reset();
  const std::size_t errorsBefore = dataErrors_.size();
  const std::vector<SceneEntry>& listed = scenes();
  if (dataErrors_.size() > errorsBefore) return false;  // the folder's fault is the one message
  const SceneEntry* entry = nullptr;
  for (const SceneEntry& s : listed)
    if (s.index == buildIndex) entry = &s;
  if (!entry) {
    reportDataError(printable((options_.assets / "scenes").string()) + ": no scene with build index " +
                    std::to_string(buildIndex));
    return false;
  }
  world_->unloadScene();
  eventSystem_->setSelected(nullptr);
  std::string name = entry->name;
  auto roots = readSceneFile(*this, entry->file, &name);
  if (!roots) {
    reportDataError(roots.error());
    return false;
  }
  sceneIndex_ = buildIndex;
  sceneName_ = name;
  readyToDraw_ = false;
  // What was prepared is for this scene: held until its starts have taken it. A list not finished
  // by now was for a scene that is not coming.
  preparedForStarts_ = std::move(prepared_);
  prepared_.clear();
  toPrepare_.clear();
  prepareNext_ = 0;
  for (GameObject* root : *roots) world_->enterScene(root);
  return true;
}

GameObject* Engine::loadTemplate(const std::string& resourcePath) {
  auto read = readTemplate(resourcePath);
  if (!read) reportDataError(read.error());
  return read ? *read : nullptr;
}

Result<GameObject*> Engine::readTemplate(const std::string& resourcePath) {
  if (auto it = templates_.find(resourcePath); it != templates_.end())
    if (GameObject* t = it->second.get()) return t;
  const std::string named = "template \"" + printable(resourcePath) + "\"";
  auto file = resources_->locate("prefabs", resourcePath, ".json");
  if (!file)
    return Error{named + " names no file in " + printable((resources_->root() / "prefabs").string()) +
                 " (a resource path such as \"Prefab/LevelBtn\")"};
  std::error_code ec;
  if (!std::filesystem::exists(*file, ec)) return Error{printable(file->string()) + ": no such " + named};
  if (std::find(loadingTemplates_.begin(), loadingTemplates_.end(), resourcePath) != loadingTemplates_.end())
    return Error{printable(file->string()) + ": the template refers to itself"};
  loadingTemplates_.push_back(resourcePath);
  auto root = readTemplateFile(*this, *file);
  loadingTemplates_.pop_back();
  if (!root) return Error{root.error()};
  world_->markTemplate(*root);
  templates_[resourcePath] = *root;
  return *root;
}

void Engine::fitCanvases() {
  const glm::vec2 screen(frame_.screen);
  // Hierarchy order: a canvas is fitted before the layouts below it read its visible area.
  world_->forEach([&](GameObject& o) {
    if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled() && rootCanvasOf(o) == c) c->fitTo(screen);
    if (auto* l = o.getComponent<ScreenLayout>(); l && l->enabled()) l->fit();
  });
}

void Engine::setUpNewObjects() {
  fitCanvases();
  world_->runStarts();
  layoutGrids();
  readyToDraw_ = true;
  // The new scene holds what it took of the pictures prepared for it; the cache keeps the rest
  // within its budget.
  preparedForStarts_.clear();
}

void Engine::layoutGrids() {
  world_->forEach([](GameObject& o) {
    if (auto* g = o.getComponent<GridLayout>(); g && g->isActiveAndEnabled()) g->layout();
  });
}

void Engine::deliverInput() {
  frame_.pointerPressedThisFrame = frame_.pointerReleasedThisFrame = false;
  std::vector<Input> events;
  events.swap(input_);
  for (const Input& e : events) {
    frame_.pointer = e.position;
    switch (e.kind) {
      case Input::Down:
        if (frame_.pointerHeld) frame_.pointerReleasedThisFrame = true;  // a lost release: the event system ends that press too
        frame_.pointerHeld = frame_.pointerPressedThisFrame = true;
        eventSystem_->pointerDown(e.position);
        break;
      case Input::Move:
        eventSystem_->pointerMove(e.position);
        break;
      case Input::Up:
        if (frame_.pointerHeld) frame_.pointerReleasedThisFrame = true;
        frame_.pointerHeld = false;
        eventSystem_->pointerUp(e.position);
        break;
    }
  }
}

namespace {

const char* phaseName(Phase p) {
  static constexpr const char* kNames[] = {"Start",  "Input",    "FixedUpdate", "Physics", "Update",
                                           "Tweens", "Routines", "Layout",      "Destroy", "SceneChange"};
  return kNames[static_cast<int>(p)];
}

bool perFixedStep(Phase p) { return p == Phase::FixedUpdate || p == Phase::Physics; }

}  // namespace

void Engine::addOwnSystems() {
  const auto own = [this](Phase phase, std::string name, SystemFn run) {
    insertSystem({phase, std::move(name), std::move(run), true});
  };
  own(Phase::Start, "set-up", [this](FrameContext&) { setUpNewObjects(); });
  own(Phase::Input, "pointer", [this](FrameContext&) { deliverInput(); });
  own(Phase::FixedUpdate, "fixed updates", [this](FrameContext&) { world_->runFixedUpdates(); });
  own(Phase::Update, "updates", [this](FrameContext&) { world_->runUpdates(); });
  own(Phase::Tweens, "tweens", [this](FrameContext& f) { tweens_->update(f.now); });
  own(Phase::Routines, "routines", [this](FrameContext& f) { routines_->update(f.now); });
  own(Phase::Layout, "lay out grids again", [this](FrameContext&) { layoutGrids(); });
  own(Phase::Destroy, "destroys", [this](FrameContext&) {
    callbacks_.reset();  // the flush point: nothing of the frame's callbacks is on the stack
    world_->flushDestroys();
  });
  // A new scene is fitted and laid out at once, so that positions read between frames (a scripted
  // tap, the autoplayer) are the screen's. Its starts keep to the next frame's Start phase, on that
  // frame's clock; until then there is nothing to draw (readyToDraw).
  own(Phase::SceneChange, "scene change", [this](FrameContext&) {
    if (!pendingScene_ || !changeScene(*pendingScene_)) return;
    // The scene left took its pictures with it: the renderer's copies of them go before the new
    // scene decodes its own, not after its first frame.
    if (renderer_) renderer_->letGoOfGone();
    fitCanvases();
    layoutGrids();
  });
  own(Phase::SceneChange, "picture cache", [this](FrameContext&) {
    // A frame that prepares pictures decodes no more ahead on the game's thread: what it prepares
    // is the frame's share of decoding.
    const bool preparing = !picturesPrepared() && options_.picturesPerFrame > 0;
    if (preparing && preparedInFrame_ != frames_) prepareSome(static_cast<std::size_t>(options_.picturesPerFrame));
    resources_->afterFrame(!preparing);
    // A frame that changed scenes draws nothing: what fits of the pictures named ahead for the
    // new scene is decoded now, here and on the workers, not one by one by its set-up next frame.
    // Within a budget of the frame's wall time, so that the change itself stays short.
    if (!readyToDraw_) resources_->finishPrefetchesWithinRoom(frameBegun_ + std::chrono::milliseconds(12));
  });
}

void Engine::insertSystem(System system) {
  assert(std::none_of(systems_.begin(), systems_.end(), [&](const System& s) { return s.name == system.name; }) &&
         "system names are unique");
  // After the last entry of its phase or an earlier one: the list stays in phase order.
  auto at = std::find_if(systems_.begin(), systems_.end(), [&](const System& s) { return s.phase > system.phase; });
  systems_.insert(at, std::move(system));
}

void Engine::setAudioOutput(AudioOutput* output) {
  const bool joined = audio_->hasOutput();
  audio_->setOutput(output);
  // What was played before has been mixed into nothing: the mix starts from this frame's time.
  if (output && !joined) {
    audio_->skipTo(frame_.now);
    addSystem(Phase::Routines, "audio mix", [this](FrameContext& f) { audio_->advanceTo(f.now); });
  }
  if (!output && joined) removeSystem("audio mix");
}

void Engine::addSystem(Phase phase, std::string name, SystemFn run) {
  assert(run && "a system needs work to do");
  System system{phase, std::move(name), std::move(run), false};
  if (inFrame_) {
    joining_.push_back(std::move(system));
  } else {
    insertSystem(std::move(system));
  }
}

bool Engine::removeSystem(std::string_view name) {
  for (auto* list : {&systems_, &joining_}) {
    auto it = std::find_if(list->begin(), list->end(), [&](const System& s) { return !s.own && s.run && s.name == name; });
    if (it == list->end()) continue;
    // During a frame the walk is over this list: leave an empty entry, dropped once it ends.
    if (inFrame_ && list == &systems_) it->run = nullptr;
    else list->erase(it);
    return true;
  }
  return false;
}

std::vector<std::string> Engine::frameOrder() const {
  std::vector<std::string> out;
  for (const System& s : systems_)
    if (s.run) out.push_back(std::string(phaseName(s.phase)) + ": " + s.name);
  return out;
}

void Engine::runFixedSteps(std::size_t first, std::size_t end, FrameContext& context) {
  const FixedSteps steps = fixedStepsFor(fixedDone_, frame_.now, options_.maxFixedStepsPerFrame);
  context.fixedSteps = steps.count;
  for (int step = 0; step < steps.count; ++step) {
    context.fixedStep = step;
    for (std::size_t i = first; i < end; ++i)
      if (systems_[i].run) systems_[i].run(context);
  }
  context.fixedStep = -1;
  fixedDone_ = steps.doneAfter;
}

void Engine::frame(Ticks now) {
  assert(!inFrame_ && "a frame cannot run inside a frame");
  frameBegun_ = std::chrono::steady_clock::now();
  frame_.dt = frames_ == 0 ? 0 : std::max<Ticks>(0, now - frame_.now);
  frame_.now = std::max(now, frame_.now);
  ++frames_;
  log_.setTime(time());
  analytics_->setTime(time());
  // Game callbacks run from here to the flush point: what they destroy at once waits for it.
  callbacks_.emplace(*world_);
  analytics_->poll();
  FrameContext context{*this, frame_.now, frame_.dt};
  inFrame_ = true;
  // By index: the list does not change during the walk (joins wait, removals leave a gap).
  for (std::size_t i = 0; i < systems_.size();) {
    if (!perFixedStep(systems_[i].phase)) {
      if (systems_[i].run) systems_[i].run(context);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < systems_.size() && perFixedStep(systems_[end].phase)) ++end;
    runFixedSteps(i, end, context);
    i = end;
  }
  inFrame_ = false;
  callbacks_.reset();
  std::erase_if(systems_, [](const System& s) { return !s.run; });
  for (System& s : joining_) insertSystem(std::move(s));
  joining_.clear();
}

}  // namespace tinto
