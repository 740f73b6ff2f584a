/*
 * Ties the world, input, tweens, routines, scenes and templates into one engine stepped by
 * `frame`. Each frame takes a clock value, runs starts, input, fixed steps and updates, then
 * advances tweens and routines; destroys and a pending scene change wait until game callbacks are
 * over. Scene lists, scene pictures and templates are read on first use and cached. Data failures
 * go through `reportDataError`, which both logs and stores them, so `loadSceneNow` can return the
 * latest one.
 */
#include "platform/engine.h"

#include <algorithm>
#include <system_error>

#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/render.h"
#include "platform/sprite.h"
#include "platform/particles.h"
#include "platform/skeleton.h"
#include "platform/ui.h"

namespace tinto {

void registerEngineComponents(ComponentRegistry& r) {
  r.add<Camera>();
  r.add<Canvas>();
  r.add<RawImage>();
  r.add<Image>();
  r.add<Text>();
  r.add<Mask>();
  r.add<Shadow>();
  r.add<GridLayout>();
  r.add<Selectable>();
  r.add<Button>();
  r.add<SceneSwitch>();
  r.add<SpriteRenderer>();
  r.add<ParticleSystem>();
  r.add<Animation>();
  r.add<SkeletonAnimation>();
  r.method<SceneSwitch>("LoadScene", &SceneSwitch::LoadScene);
}

// Whole steps owed since `done`; the remainder stays owed. With a step of 20 ticks, done = 100 and
// now = 190, 4 steps are owed: cap 5 gives {4, 180}, while cap 3 gives {3, 180}, dropping one step
// but keeping the 10 spare ticks.
FixedSteps fixedStepsFor(Ticks done, Ticks now, int cap) {
  if (now <= done) return {0, done};
  const Ticks owed = (now - done) / kFixedStepTicks;
  if (owed <= cap) return {static_cast<int>(owed), done + owed * kFixedStepTicks};
  // Too far behind (a stalled frame): run `cap` steps and drop the rest rather than spiral.
  return {cap, now - (now - done) % kFixedStepTicks};
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      prefs_(std::make_unique<Prefs>()),
      settings_(std::make_unique<Settings>(nlohmann::json::object())),
      resources_(options_.assets, [this](const std::string& e) { reportDataError(e); }, options_.resources),
      world_(std::make_unique<World>(this, &registry_)),
      eventSystem_(std::make_unique<EventSystem>(*world_)),
      screen_(options_.screen) {
  registerEngineComponents(registry_);
  world_->setOwnerDestroyedHook([this](std::uint64_t key) {
    tweens_.killOwner(key);
    routines_.stopOwner(key);
  });
  // Deactivation stops the owner's routines only; its tweens are killed on destruction alone.
  world_->setOwnerDeactivatedHook([this](std::uint64_t key) { routines_.stopOwner(key); });
}

Engine::~Engine() {
  // Pending work may hold handles into the world; end it while the world still stands.
  routines_.stopAll();
  tweens_.killAll();
  // The event system was built on a reference to the world, so it goes first.
  eventSystem_.reset();
  world_.reset();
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
      // The empty list is cached too, so a failed listing is reported once and not tried again.
      scenes_.emplace();
    } else {
      scenes_ = std::move(*listed);
    }
  }
  return *scenes_;
}

const std::vector<std::string>& Engine::scenePictures(int buildIndex) {
  auto it = scenePictures_.find(buildIndex);
  if (it == scenePictures_.end()) {
    std::vector<std::string> pictures;
    for (const SceneEntry& s : scenes())
      if (s.index == buildIndex) pictures = picturesNamedIn(resources_, s.file);
    // An index that matches no scene is cached as well, with an empty list.
    it = scenePictures_.emplace(buildIndex, std::move(pictures)).first;
  }
  return it->second;
}

Result<bool> Engine::loadSceneNow(int buildIndex) {
  if (world_->inCallback()) {  // the unload would free objects whose callbacks are on the stack
    log_.error("loadSceneNow(" + std::to_string(buildIndex) +
               ") inside a callback: loaded at the end of the frame instead");
    // The caller gets an Error although the request is queued, so that Error does not mean the
    // scene will stay unloaded.
    loadScene(buildIndex);
    return Error{"loadSceneNow inside a callback"};
  }
  if (!changeScene(buildIndex)) return Error{dataErrors_.empty() ? "scene load failed" : dataErrors_.back()};
  return true;
}

bool Engine::changeScene(int buildIndex) {
  // Cleared before anything can fail, so a bad index is not retried every frame. `buildIndex` is a
  // copy and survives the reset.
  pendingScene_.reset();
  const SceneEntry* entry = nullptr;
  // With duplicate build indices the last entry wins.
  for (const SceneEntry& s : scenes())
    if (s.index == buildIndex) entry = &s;
  if (!entry) {
    reportDataError((options_.assets / "scenes").string() + ": no scene with build index " +
                    std::to_string(buildIndex));
    return false;
  }
  // The old scene is given up from here on, which is why an unknown index has to be turned away
  // earlier.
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
  for (GameObject* root : *roots) world_->enterScene(root);
  return true;
}

GameObject* Engine::loadTemplate(const std::string& resourcePath) {
  // The cache holds handles: a template that has since been destroyed yields null, and the file is
  // read again.
  if (auto it = templates_.find(resourcePath); it != templates_.end())
    if (GameObject* t = it->second.get()) return t;
  auto file = resources_.locate("prefabs", resourcePath, ".json");
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec)) {
    reportDataError((file ? file->string() : resourcePath) + ": no such template (\"" + resourcePath + "\")");
    return nullptr;
  }
  // Holds the paths being read, outermost first. If A refers to B and B to A, the nested request
  // for A finds itself here and fails instead of recursing forever.
  if (std::find(loadingTemplates_.begin(), loadingTemplates_.end(), resourcePath) != loadingTemplates_.end()) {
    reportDataError(file->string() + ": the template refers to itself");
    return nullptr;
  }
  loadingTemplates_.push_back(resourcePath);
  auto root = readTemplateFile(*this, *file);
  loadingTemplates_.pop_back();
  if (!root) {
    reportDataError(root.error());
    return nullptr;
  }
  world_->markTemplate(*root);
  templates_[resourcePath] = *root;
  return *root;
}

void Engine::fitCanvases() {
  const glm::vec2 screen(screen_);
  world_->forEach([&](GameObject& o) {
    if (auto* c = o.getComponent<Canvas>(); c && c->isActiveAndEnabled() && rootCanvasOf(o) == c) c->fitTo(screen);
  });
}

void Engine::layoutGrids() {
  world_->forEach([](GameObject& o) {
    if (auto* g = o.getComponent<GridLayout>(); g && g->isActiveAndEnabled()) g->layout();
  });
}

void Engine::deliverInput() {
  pressedThisFrame_ = releasedThisFrame_ = false;
  std::vector<Input> events;
  // Taking the queue first keeps the loop valid if a handler queues input; that input waits for
  // the next call.
  events.swap(input_);
  for (const Input& e : events) {
    pointer_ = e.position;
    switch (e.kind) {
      case Input::Down:
        held_ = pressedThisFrame_ = true;
        eventSystem_->pointerDown(e.position);
        break;
      case Input::Move:
        eventSystem_->pointerMove(e.position);
        break;
      case Input::Up:
        // A release counts only after a press. Down and Up in one frame set both flags and leave
        // `held_` false.
        if (held_) releasedThisFrame_ = true;
        held_ = false;
        eventSystem_->pointerUp(e.position);
        break;
    }
  }
}

void Engine::frame(Ticks now) {
  // Zero on the first frame and when the clock runs backwards: after now_ = 100, a call with 90
  // gives dt 0 and `now_` stays 100. It must be computed before `now_` is overwritten.
  dt_ = frames_ == 0 ? 0 : std::max<Ticks>(0, now - now_);
  now_ = std::max(now, now_);
  ++frames_;
  log_.setTime(time());
  analytics_.setTime(time());
  // Game callbacks run from here to the flush point: what they destroy at once waits for it.
  std::optional<World::CallbackScope> callbacks(std::in_place, *world_);
  analytics_.poll();
  fitCanvases();
  world_->runStarts();
  // Grids are laid out before input, so pointer events meet current positions, and again after
  // updates, tweens and routines may have changed them.
  layoutGrids();
  deliverInput();
  const FixedSteps steps = fixedStepsFor(fixedDone_, now_, options_.maxFixedStepsPerFrame);
  for (int i = 0; i < steps.count; ++i) world_->runFixedUpdates();
  fixedDone_ = steps.doneAfter;
  world_->runUpdates();
  tweens_.update(now_);
  routines_.update(now_);
  layoutGrids();
  // The callback scope must end before the flush and the scene change, which free objects that
  // callbacks could still be using.
  callbacks.reset();
  world_->flushDestroys();
  if (pendingScene_) changeScene(*pendingScene_);
  resources_.afterFrame();
}

}  // namespace tinto
