#include "front/desktop/desktop.h"

#include <dlfcn.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/printable.h"
#include "engine/io/file_write.h"
#include "engine/render/render.h"
#include "engine/runtime/engine.h"
#include "game/runner/front_end.h"
#include "game/runner/recording.h"

namespace tinto {

namespace {

// The one piece of process state here: a signal handler can reach nothing else. It only asks the
// frame loop to stop; the loop checks it once a frame.
volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void onStopSignal(int) { stopSignalled = 1; }

/// SIGTERM and SIGINT end the frame loop cleanly while this lives; the old handlers come back after.
class StopSignals {
 public:
  StopSignals() {
    stopSignalled = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &oldTerm_);
    sigaction(SIGINT, &action, &oldInt_);
  }
  ~StopSignals() {
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  bool requested() const { return stopSignalled != 0; }

 private:
  struct sigaction oldTerm_ {}, oldInt_ {};
};

// The second: what Xlib's handler for a lost display needs to end the game (nullptr while there is
// no game to end).
struct DisplayLoss {
  Engine* engine;
  std::ostream* out;
  std::string dataDir;
};
DisplayLoss* lostDisplayEnds = nullptr;

// Xlib calls this when the X server goes away or closes our connection (xkill, a server shut down),
// and would end the process with status 1 if it returned; no X call works any more. The game has
// kept everything as it went (the progress and each log line are written whole when they change),
// so it says why, once, and ends at once with status 0: tearing SDL down would only ask the dead
// connection again.
extern "C" int onDisplayLost(void*) {
  if (DisplayLoss* d = lostDisplayEnds) {
    d->engine->log().error("the display went away (the X server closed the window's connection): the game ends");
    *d->out << "tinto: the display went away after " << d->engine->frameCount() << " frames, " << d->engine->time()
            << " s; progress is saved in " << d->dataDir << "\n"
            << std::flush;
  }
  std::_Exit(0);
}

/// While this lives, a lost X display ends the game as onDisplayLost says, not as Xlib would. SDL
/// loads Xlib itself; nothing here links it.
class DisplayLossWatch {
 public:
  DisplayLossWatch(Engine& engine, std::ostream& out, const std::filesystem::path& dataDir)
      : loss_{&engine, &out, dataDir.string()} {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using Handler = int (*)(void*);
    if (auto set = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetIOErrorHandler"))) {
      lostDisplayEnds = &loss_;
      set(onDisplayLost);
    }
    dlclose(xlib);  // only our reference: SDL's keeps it loaded
  }
  ~DisplayLossWatch() { lostDisplayEnds = nullptr; }
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

 private:
  DisplayLoss loss_;
};

bool isSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

/// SDL's video for the lifetime of the object.
class SdlVideo {
 public:
  SdlVideo() {
    // Our own handlers stop the loop; SDL's would turn the signals into a quit event behind our back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only a display a person sees: without these SDL falls back to drawing off-screen. A video
    // driver named in SDL_VIDEODRIVER still wins.
    std::string drivers = isSet("DISPLAY") ? "x11" : "";
    if (isSet("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    ok_ = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!ok_) error_ = SDL_GetError();
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string error_;
};

// What the sound library (ALSA, under SDL's audio) says while the device opens: it would print
// each line on standard error; its first line is kept instead, for the one log line on the sound.
std::string& soundLibraryChatter() {
  static std::string first;
  return first;
}

extern "C" __attribute__((format(printf, 5, 6))) void onSoundLibraryError(const char*, int, const char*, int,
                                                                          const char* format, ...) {
  std::string& first = soundLibraryChatter();
  if (!first.empty()) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  first = line;
}

// Routes ALSA's messages to onSoundLibraryError where SDL's build links it (it is looked up, not
// linked: a build of SDL without ALSA has none).
void quietSoundLibrary() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (void* set = ::dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
    reinterpret_cast<SetHandler>(set)(onSoundLibraryError);
}

/// The sound device. The mix is made on the game's clock and pushed here once a frame (SDL's
/// queue, no callback thread): a short cushion of silence goes first whenever the device has run
/// dry, and a frame's samples are dropped while the device is far behind (the game clock ran
/// ahead), so the sound stays within a frame or two of the picture. No device, or one that will not
/// open, leaves the game silent.
class SdlAudio : public AudioOutput {
 public:
  SdlAudio() {
    quietSoundLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error_ = SDL_GetError();
      return;
    }
    SDL_AudioSpec want{};
    want.freq = Audio::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);  // SDL converts to what the device takes
    if (device_ == 0) {
      error_ = SDL_GetError();
      if (!soundLibraryChatter().empty()) error_ += "; " + soundLibraryChatter();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
    SDL_PauseAudioDevice(device_, 0);
  }
  ~SdlAudio() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  bool ok() const { return device_ != 0; }
  const std::string& error() const { return error_; }

  void write(const std::int16_t* samples, std::size_t count) override {
    constexpr Uint32 kCushion = Audio::kRate / 25, kMostQueued = Audio::kRate / 6;  // 40 ms, 167 ms
    const auto queued = static_cast<Uint32>(SDL_GetQueuedAudioSize(device_) / sizeof(std::int16_t));
    if (queued > kMostQueued) return;
    if (queued == 0) {
      const std::vector<std::int16_t> silence(kCushion, 0);
      SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(std::int16_t)));
    }
    SDL_QueueAudio(device_, samples, static_cast<Uint32>(count * sizeof(std::int16_t)));
  }

 private:
  SDL_AudioDeviceID device_ = 0;
  std::string error_;
};

using WindowPtr = std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)>;
using RendererPtr = std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)>;
using TexturePtrSdl = std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)>;

glm::ivec2 drawableSize(SDL_Renderer* renderer) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  return {w, h};
}

glm::ivec2 windowSize(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return {w, h};
}

/// Copies the rows `rows` (bottom-up, as the frame counts them) of a frame into a streaming
/// texture, turning them the right way up.
bool upload(const Framebuffer& frame, IntRect rows, SDL_Texture* texture) {
  const SDL_Rect area{0, frame.height - rows.y1, frame.width, rows.height()};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, &area, &pixels, &pitch) != 0) return false;
  auto* dst = static_cast<std::uint8_t*>(pixels);
  const auto width = static_cast<std::size_t>(frame.width);
  for (int y = 0; y < area.h; ++y) {
    const std::size_t source = static_cast<std::size_t>(rows.y1 - 1 - y) * width;
    std::memcpy(dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch), &frame.pixels[source],
                width * sizeof(Color32));
  }
  SDL_UnlockTexture(texture);
  return true;
}

/// Turns SDL's input events into the engine's single pointer.
class PointerInput {
 public:
  PointerInput(Engine& engine, SDL_Window* window, SessionRecorder* recorder)
      : engine_(engine), window_(window), recorder_(recorder) {}

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // A touch also arrives as a made-up mouse event; the finger events already carry it.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
        if (e.type == SDL_MOUSEBUTTONDOWN)
          down(PointerOwner::mouse(), mouse(e.button.x, e.button.y));
        else
          up(PointerOwner::mouse(), mouse(e.button.x, e.button.y));
        return;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        move(PointerOwner::mouse(), mouse(e.motion.x, e.motion.y));
        return;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;  // the mouse dressed up as a finger
        const auto device = PointerOwner::fingerOf(e.tfinger.touchId, e.tfinger.fingerId);
        const glm::vec2 p = fingerToScreen({e.tfinger.x, e.tfinger.y}, engine_.screenSize());
        if (e.type == SDL_FINGERDOWN) down(device, p);
        if (e.type == SDL_FINGERMOTION) move(device, p);
        if (e.type == SDL_FINGERUP) up(device, p);
        return;
      }
      case SDL_WINDOWEVENT:
        // A press that loses the window would otherwise stay held for ever.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && owner_.release()) {
          engine_.pointerUp(last_);
          if (recorder_) recorder_->up(last_);
        }
        return;
      default:
        return;
    }
  }

 private:
  // The picture covers the window whatever size it is drawn at (drawSize), so window units map
  // straight onto its pixels.
  glm::vec2 mouse(Sint32 x, Sint32 y) const { return mouseToScreen({x, y}, windowSize(window_), engine_.screenSize()); }
  void down(PointerOwner::Device d, glm::vec2 p) {
    if (!owner_.down(d)) return;
    last_ = p;
    engine_.pointerDown(p);
    if (recorder_) recorder_->down(p);
  }
  void move(PointerOwner::Device d, glm::vec2 p) {
    if (!owner_.move(d)) return;
    last_ = p;
    engine_.pointerMove(p);
    if (recorder_) recorder_->move(p);
  }
  void up(PointerOwner::Device d, glm::vec2 p) {
    if (!owner_.up(d)) return;
    last_ = p;
    engine_.pointerUp(p);
    if (recorder_) recorder_->up(p);
  }

  Engine& engine_;
  SDL_Window* window_;
  SessionRecorder* recorder_;
  PointerOwner owner_;
  glm::vec2 last_{0};
};

/// The refresh rate of the window's display, 60 when it is not known.
int displayRate(SDL_Window* window) {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}

/// Waits until `period` counts after `start` have passed.
void waitUntil(std::uint64_t start, std::uint64_t period, std::uint64_t frequency) {
  const std::uint64_t elapsed = SDL_GetPerformanceCounter() - start;
  if (elapsed >= period) return;
  const std::uint64_t ms = (period - elapsed) * 1000 / frequency;
  if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
}

}  // namespace

int runDesktop(const RunOptions& options, std::ostream& out, std::ostream& err) {
  if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    out << "tinto: no window here (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
    return kNoWindow;
  }
  // One connection for the whole run: a bare X server resets when its last client leaves, and
  // would refuse a second one for a moment.
  StopSignals stop;
  SdlVideo video;
  if (!video.ok()) {
    out << "tinto: no window here (the display does not open: " << video.error() << ")\n";
    return kNoWindow;
  }
  SdlAudio sound;  // outlives the engine, which mixes into it
  std::unique_ptr<Engine> made = makeGameEngine(options, err);
  if (!made) return 2;
  Engine& engine = *made;
  const DisplayLossWatch displayLoss(engine, out, options.dataDir);
  if (sound.ok())
    engine.setAudioOutput(&sound);
  else
    engine.log().debug("no sound device: " + sound.error() + "; the game plays on silently");
  // A child's first tap on a window that is not in front still counts.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

  SDL_Rect usable{};
  glm::ivec2 display{0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) display = {usable.w, usable.h};
  const glm::ivec2 size = firstWindowSize(display);
  // Bad data ends the game before a window flashes up; canvases fit the real size in each frame.
  engine.setScreenSize(size);
  // The session's recording: each frame's lines are written and flushed once it has run.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> recordFile(nullptr, &std::fclose);
  std::unique_ptr<SessionRecorder> recorder;
  if (options.record) {
    std::error_code folderError;
    if (options.record->has_parent_path()) std::filesystem::create_directories(options.record->parent_path(), folderError);
    auto opened = openForAppending(*options.record, true);
    if (!opened) {
      err << messageLine("tinto: the recording cannot be written: " + opened.error()) << "\n";
      return 2;
    }
    recordFile.reset(*opened);
    recorder = std::make_unique<SessionRecorder>([file = recordFile.get()](std::string_view lines) {
      std::fwrite(lines.data(), 1, lines.size(), file);
      std::fflush(file);
    });
    recorder->begin(engine, gameVersion(), options.scene);
  }
  if (!engine.loadSceneNow(options.scene)) return 2;  // the log has already said why
  WindowPtr window(SDL_CreateWindow("Tinto", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI),
                   &SDL_DestroyWindow);
  if (!window) {
    err << "tinto: cannot open a window (" << SDL_GetError() << ")\n";
    return 2;
  }
  RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC),
                       &SDL_DestroyRenderer);
  // No GPU (a virtual display, a remote session): SDL's own software renderer still shows our frames.
  if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer) {
    err << "tinto: cannot draw into the window (" << SDL_GetError() << ")\n";
    return 2;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer.get(), &info);
  const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

  // The largest picture the window is drawn at: the game's own limit, or the renderer's if less.
  // A larger window shows it scaled up (and a window manager is asked not to make one).
  int maxSide = kMaxDrawSide;
  for (const int most : {info.max_texture_width, info.max_texture_height})
    if (most > 0) maxSide = std::min(maxSide, most);
  SDL_SetWindowMaximumSize(window.get(), maxSide, maxSide);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  bool saidScaled = false;
  // A minimised window may report no pixels: the last real size stays then.
  const auto fitScreen = [&](glm::ivec2 drawable) {
    if (drawable.x < 1 || drawable.y < 1) return;
    const glm::ivec2 drawn = drawSize(drawable, maxSide);
    if (drawn != drawable && !saidScaled) {
      saidScaled = true;
      engine.log().debug("the window is " + std::to_string(drawable.x) + "x" + std::to_string(drawable.y) +
                         " pixels, more than the game draws (" + std::to_string(maxSide) + " a side, " +
                         std::to_string(kMaxDrawPixels) + " in all): it is drawn at " + std::to_string(drawn.x) + "x" +
                         std::to_string(drawn.y) + " and scaled to the window");
    }
    if (drawn != engine.screenSize()) engine.setScreenSize(drawn);
  };
  fitScreen(drawableSize(renderer.get()));
  const glm::ivec2 screen = engine.screenSize();
  out << "tinto: playing in a window (" << screen.x << "x" << screen.y << " pixels, " << info.name
      << (vsync ? ", vsync" : "") << "); data in " << options.dataDir.string() << "\n"
      << std::flush;

  Renderer painter;
  Framebuffer frame;
  TexturePtrSdl texture(nullptr, &SDL_DestroyTexture);
  glm::ivec2 textureSize{0, 0};
  PointerInput input(engine, window.get(), recorder.get());

  const std::uint64_t frequency = SDL_GetPerformanceFrequency();
  std::uint64_t last = SDL_GetPerformanceCounter();
  Ticks now = 0;
  bool quit = false;
  bool exposed = true;
  while (!quit && !stop.requested()) {
    const std::uint64_t start = SDL_GetPerformanceCounter();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) quit = true;
      // A window uncovered or resized shows the last frame again.
      if (event.type == SDL_WINDOWEVENT &&
          (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        exposed = true;
      input.handle(event);
    }
    if (quit) break;

    fitScreen(drawableSize(renderer.get()));
    const Ticks advance = engine.frameCount() > 0 ? frameAdvance(start - last, frequency) : 0;
    now += advance;
    last = start;
    engine.frame(now);
    if (recorder) recorder->frame(engine, advance);
    if (!engine.dataErrors().empty()) return 2;  // the log has already said what and where
    if (!engine.readyToDraw()) continue;  // a new scene: the window keeps the last picture a frame

    painter.renderScreen(engine.world(), frame);
    // Only the rows that changed go up; a still screen uploads and presents nothing, so an idle
    // window costs a walk of the scene a frame and sleeps the rest.
    IntRect changed = painter.lastStats().changed;
    bool present = !changed.empty() || exposed;
    exposed = false;
    if (frame.width > 0 && frame.height > 0) {
      if (!texture || textureSize != glm::ivec2(frame.width, frame.height)) {
        texture.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                        frame.width, frame.height));
        if (!texture) {
          // The renderer takes less than it said: from the next frame on the picture is drawn smaller.
          engine.log().error("the window cannot show a " + std::to_string(frame.width) + "x" +
                             std::to_string(frame.height) + " picture (" + SDL_GetError() + "): it is drawn smaller");
          maxSide = std::max(64, std::max(frame.width, frame.height) / 2);
          saidScaled = true;
          textureSize = {0, 0};
          continue;
        }
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
        textureSize = {frame.width, frame.height};
        changed = {0, 0, frame.width, frame.height};
        present = true;
      }
      if (!changed.empty()) upload(frame, changed, texture.get());
    }
    if (present) {
      SDL_RenderClear(renderer.get());
      if (texture) SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
      SDL_RenderPresent(renderer.get());
    }

    // The engine's target frame rate (60 unless the game asks for another; 0 or less: the
    // display's) paces the loop: we wait out the rest of its period, idle or not. Vsync alone paces
    // a display-rate loop; a virtual display may accept vsync and not wait at all, so a frame far
    // quicker than the display's waits too.
    const bool hidden = (SDL_GetWindowFlags(window.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    const int rate = engine.targetFrameRate() > 0 ? engine.targetFrameRate() : displayRate(window.get());
    const std::uint64_t period = frequency / static_cast<std::uint64_t>(rate);
    if (!present || !vsync || hidden || engine.targetFrameRate() > 0 || SDL_GetPerformanceCounter() - start < period / 2)
      waitUntil(start, period, frequency);
  }
  if (recorder) recorder->end();
  out << "tinto: " << (quit ? "window closed" : "stopped by a signal") << " after " << engine.frameCount()
      << " frames, " << engine.time() << " s; progress is saved in " << options.dataDir.string() << "\n";
  return 0;
}

}  // namespace tinto
