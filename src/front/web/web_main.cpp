// The web front-end: the game in a browser page. The page's own glue (web/page.js) owns the
// canvas and the animation frames; it calls in here through the exported
// functions below: tinto_frame once an animation frame, tinto_resize when the canvas changes size,
// tinto_pointer for the first pointer's presses, moves and releases, tinto_prefs_changed when
// another tab saved the progress. With #record in the address the session is recorded
// (game/runner/recording.h), each frame's lines handed to the page as the frame ends. The engine
// stays on virtual time, moved on by the page's clock. Where the browser has WebGL 2 (and the
// address does not ask for "#software"), the recorded frame is drawn on the canvas by the GPU
// (render::GlScreen); otherwise the software renderer's frame goes to the canvas row band by row
// band, only the rows that changed, drawn bottom row first (the page turns the canvas the right way up).
//
// The game's data files come in packs the page downloads as they are needed (PagePacks). The
// preferences store and the sound switch live in the page's local storage, the log and the
// analytics records in its console; a picture the child keeps (the finish panel's camera button) is
// downloaded. The mix goes to the page once a frame (tinto_frame's audio step), topped up to the
// page player's queue mark; the page plays it through Web Audio once a first press has let it start. The one piece of process state is the running game: the page's callbacks reach
// nothing else.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <malloc.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/io/album.h"
#include "engine/io/analytics.h"
#include "engine/io/resources.h"
#include "engine/io/packs.h"
#include "engine/io/prefs.h"
#include "engine/io/storage.h"
#include "engine/render/gl/gl_screen.h"
#include "engine/render/render.h"
#include "engine/runtime/dump.h"
#include "engine/runtime/engine.h"
#include "game/runner/front_end.h"
#include "game/runner/recording.h"
#include "game/runner/runner.h"
#include "game/select/progress.h"

// The page's side. Strings cross as UTF-8 in memory the caller frees; null means "none".
// clang-format off
// 1 with the text in *out, 0 when nothing is stored, -1 when the storage cannot be read.
EM_JS(int, js_storage_read, (const char* key, char** out), {
  let text;
  try { text = window.localStorage.getItem(UTF8ToString(key)); } catch (e) { return -1; }
  if (text === null) return 0;
  const size = lengthBytesUTF8(text) + 1, p = _malloc(size);
  stringToUTF8(text, p, size);
  HEAPU32[out >> 2] = p;
  return 1;
});
EM_JS(char*, js_storage_write, (const char* key, const char* bytes, int size), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(bytes, size));
    return 0;
  } catch (e) {
    const why = String(e && e.message || e), n = lengthBytesUTF8(why) + 1, p = _malloc(n);
    stringToUTF8(why, p, n);
    return p;
  }
});
EM_JS(char*, js_storage_keep_aside, (const char* key), {
  const k = UTF8ToString(key);
  try {
    const s = window.localStorage, text = s.getItem(k);
    if (text === null) return 0;
    let n = 1;
    while (s.getItem(k + ".damaged-" + n) !== null) ++n;
    s.setItem(k + ".damaged-" + n, text);
    s.removeItem(k);
    const where = k + ".damaged-" + n, size = lengthBytesUTF8(where) + 1, p = _malloc(size);
    stringToUTF8(where, p, size);
    return p;
  } catch (e) { return 0; }
});
EM_JS(void, js_console, (int error, const char* text), {
  (error ? console.error : console.log)(UTF8ToString(text));
});
EM_JS(void, js_analytics, (const char* json), {
  const record = JSON.parse(UTF8ToString(json));
  (Module.tintoAnalytics = Module.tintoAnalytics || []).push(record);
  console.info("analytics", JSON.stringify(record));
});
EM_JS(void, js_draw, (const void* pixels, int width, int height, int x0, int y0, int x1, int y1), {
  const canvas = Module.canvas;
  if (canvas.width !== width || canvas.height !== height) return;
  const ctx = Module.tintoContext || (Module.tintoContext = canvas.getContext("2d", {alpha: false}));
  const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
  ctx.putImageData(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
});
EM_JS(void, js_audio_write, (const short* samples, int count), {
  if (Module.tintoAudio) Module.tintoAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
// The samples the page's player wants beyond this frame's mix, to keep its queue at its mark.
EM_JS(int, js_audio_wanted, (), { return Module.tintoAudioWanted ? Module.tintoAudioWanted() : 0; });
EM_JS(void, js_failed, (const char* text), { Module.tintoFailed(UTF8ToString(text)); });
// The build index an address ending in "#scene=N" asks for (or "#scene=N&record"), or -1.
EM_JS(int, js_scene_asked, (), {
  const w = location.hash.slice(1).split("&").find((s) => s.startsWith("scene=")) || "", n = Number(w.slice(6));
  return w.length > 6 && w.length < 10 && Number.isInteger(n) && n >= 0 ? n : -1;
});
// 1 when the address asks for the session to be recorded ("#record", "#shadow&record").
EM_JS(int, js_record_asked, (), { return location.hash.slice(1).split("&").includes("record") ? 1 : 0; });
// A recorded frame's lines, for the page to keep (web/page.js).
EM_JS(void, js_record, (const char* lines, int size), { Module.tintoRecord(UTF8ToString(lines, size)); });
// Hands a kept picture to the page, which downloads it; null, or why the page could not.
EM_JS(char*, js_keep_picture, (const char* name, const void* bytes, int size), {
  try {
    Module.tintoKeep(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
    return 0;
  } catch (e) {
    const why = String(e && e.message || e), n = lengthBytesUTF8(why) + 1, p = _malloc(n);
    stringToUTF8(why, p, n);
    return p;
  }
});
// The page's packs (web/page.js): how much of one is here, asking for it first, and whether it
// cannot come now.
EM_JS(double, js_pack_progress, (const char* name), { return Module.tintoPacks.progress(UTF8ToString(name)); });
EM_JS(void, js_pack_want, (const char* name), { Module.tintoPacks.want(UTF8ToString(name)); });
EM_JS(int, js_pack_failing, (const char* name), { return Module.tintoPacks.failing(UTF8ToString(name)) ? 1 : 0; });
// Whether the page draws in software: "#software" in the address, a GPU that failed before in
// this tab, or a GPU that is itself only software. The page has already asked its one WebGL probe
// (web/page.js gpuLikely); a page without that answer draws in software.
EM_JS(int, js_software_asked, (), { return Module.tintoSoftware === false ? 0 : 1; });
// The GPU could not draw after all: the page starts again with the software renderer.
EM_JS(void, js_gpu_failed, (const char* why), {
  console.log("the GPU renderer failed (" + UTF8ToString(why) + "): the page draws in software");
  try { window.sessionStorage.setItem("tinto.renderer", "software"); } catch (e) { /* no storage */ }
  location.reload();
});
// clang-format on

namespace tinto {
namespace {

/// Takes a string the page handed over.
std::optional<std::string> takeString(char* p) {
  if (!p) return std::nullopt;
  std::string s(p);
  std::free(p);
  return s;
}

/// The preferences store in the page's local storage, under one key. A write is one setItem of
/// the whole store: the browser replaces a key's value whole or not at all, so a closed tab or a
/// crash leaves the old store or the new one, and a full storage throws and keeps the old one.
/// An update reads and writes in one go of the page's one thread; what another tab saves comes
/// in through the page's storage event (tinto_prefs_changed).
class LocalStoragePrefs : public PrefsStorage {
 public:
  explicit LocalStoragePrefs(std::string key) : key_(std::move(key)) {}
  Result<std::optional<std::string>> read() override {
    char* text = nullptr;
    const int found = js_storage_read(key_.c_str(), &text);
    if (found < 0) return Error{describe() + " cannot be read: the page's storage refused it"};
    return takeString(found > 0 ? text : nullptr);
  }
  Result<bool> write(std::string_view bytes) override {
    const std::string copy(bytes);
    if (auto why = takeString(js_storage_write(key_.c_str(), copy.data(), static_cast<int>(copy.size()))))
      return Error{"the page's storage refused it (" + *why + ")"};
    return true;
  }
  Result<std::string> keepAside() override {
    if (auto where = takeString(js_storage_keep_aside(key_.c_str()))) return "local storage key " + *where;
    return Error{"could not keep " + describe() + " aside"};
  }
  std::string describe() const override { return "local storage key " + key_; }

 private:
  std::string key_;
};

/// The mix, handed to the page's player (web/page.js), which drops it until sound may start.
class PageAudio : public AudioOutput {
 public:
  void write(const std::int16_t* samples, std::size_t count) override {
    js_audio_write(samples, static_cast<int>(count));
  }
  /// After the frame's own mix: when the player's queue has run low (a long frame, whose game
  /// time is cut to a tenth of a second, or the first frame it plays), the mixer goes on ahead of
  /// the game clock by what the player wants, so that it never runs dry. The game's clock and
  /// the next frames' mixes are not changed: they render only what is then still owed.
  void topUp(Audio& audio) {
    const int wanted = js_audio_wanted();
    if (wanted <= 0 || !audio.hasOutput()) return;
    extra_.resize(static_cast<std::size_t>(std::min(wanted, Audio::kRate)));
    audio.render(extra_.data(), extra_.size());
    write(extra_.data(), extra_.size());
  }

 private:
  std::vector<std::int16_t> extra_;
};

/// The album of the page: each picture kept is downloaded (a file the browser saves where it saves
/// downloads), under a name not handed out before in this page.
class DownloadAlbum : public Album {
 public:
  Result<std::string> keep(std::string_view title, std::string_view png) override {
    return underFreeName(title, "the page's downloads", [&](const std::string& name) -> Result<bool> {
      if (!given_.insert(name).second) return false;
      if (auto why = takeString(js_keep_picture(name.c_str(), png.data(), static_cast<int>(png.size()))))
        return Error{"cannot download the picture " + name + " (" + *why + ")"};
      return true;
    });
  }

 private:
  std::set<std::string> given_;
};

/// The packs of data files as the page downloads them: the page fetches each, writes its files
/// into the file system and only then counts it whole.
class PagePacks final : public AssetPacks {
 public:
  double progress(const std::string& pack) const override { return js_pack_progress(pack.c_str()); }
  void want(const std::string& pack) override { js_pack_want(pack.c_str()); }
  bool failing(const std::string& pack) const override { return js_pack_failing(pack.c_str()) != 0; }
};

/// The game running in the page.
struct WebGame {
  PageAudio sound;  // before the engine, which mixes into it
  std::unique_ptr<Engine> engine;
  // The screen is drawn by the engine's renderer, the one that takes a level's pictures in ahead
  // (Engine::preparePictures) and draws the book's pages: a renderer of its own would hold a
  // second copy of every picture that both draw.
  Renderer& painter() { return engine->renderer(); }
  Framebuffer frame;
  // The GPU's context on the canvas and what draws there; without one, frames go up as pixels.
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  render::GlScreen gpu;
  Framebuffer gpuPixels, softwarePixels;  // a frame both ways (tinto_compare_frames)
  PointerOwner owner;
  std::unique_ptr<SessionRecorder> recorder;  // with #record in the address
  glm::vec2 last{0};
  double lastMs = -1;
  Ticks now = 0;
  bool redrawAll = true;  // the canvas was cleared (a resize): every row goes up again
  // The memory's largest use after a frame, once window.tinto.memoryParts was asked for.
  bool watchMemory = false;
  std::size_t memoryPeakBytes = 0;
  nlohmann::json memoryPeak;
  bool stopped = false;
};

WebGame* game = nullptr;

/// Draws on the canvas through WebGL 2 from now on, if the browser has it.
bool startGpu() {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = false;
  attrs.depth = false;
  attrs.stencil = false;
  attrs.antialias = false;
  attrs.premultipliedAlpha = true;
  attrs.preserveDrawingBuffer = false;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#screen", &attrs);
  if (context <= 0) return false;
  emscripten_webgl_make_context_current(context);
  std::string why;
  if (!game->gpu.start(why)) {
    js_gpu_failed(why.c_str());
    return false;
  }
  game->context = context;
  return true;
}

void fail(const std::string& why) {
  game->stopped = true;
  js_failed(why.c_str());
}

}  // namespace
// Where the game's memory goes now, in bytes (window.tinto.memoryParts).
nlohmann::json memoryParts(const WebGame& g) {
  const struct mallinfo heap = mallinfo();
  const Resources& pictures = g.engine->resources();
  const Renderer::Memory m = g.engine->renderer().memory();
  auto bytes = [](const Framebuffer& f) { return f.pixels.capacity() * sizeof(Color32); };
  return {{"heap", static_cast<std::size_t>(heap.arena)},
          {"inUse", static_cast<std::size_t>(heap.uordblks)},
          {"pictures", {{"alive", pictures.aliveBytes()}, {"kept", pictures.keptBytes()},
                        {"ahead", pictures.heldBytes() - pictures.aliveBytes()}, {"named", pictures.prefetchedBytes()}}},
          {"renderer", {{"copies", m.copies}, {"shared", m.shared}, {"premultiplied", m.premultiplied},
                        {"scaled", m.scaled}, {"texts", m.texts}, {"buffers", m.buffers}}},
          {"frames", bytes(g.frame) + bytes(g.gpuPixels) + bytes(g.softwarePixels)},
          {"allPixels", pixelMemoryInUse()},
          {"scene", g.engine->sceneIndex()}};
}

// Between frames, while memory is watched: the parts as the frame that used the most left them.
void watchMemory(WebGame& g) {
  if (!g.watchMemory) return;
  const std::size_t inUse = static_cast<std::size_t>(mallinfo().uordblks);
  if (inUse <= g.memoryPeakBytes) return;
  g.memoryPeakBytes = inUse;
  g.memoryPeak = memoryParts(g);
}

}  // namespace tinto

using tinto::game;

namespace {

// A copy of `text` for the page, which frees it.
char* handOver(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

extern "C" {

/// The canvas is now `width` x `height` pixels.
EMSCRIPTEN_KEEPALIVE void tinto_resize(int width, int height) {
  if (!game || width < 1 || height < 1) return;
  game->engine->setScreenSize({width, height});
  game->redrawAll = true;
}

/// Pointer input in canvas pixels (origin bottom-left): kind 0 press, 1 move, 2 release, 3 cancel.
/// A mouse is one device; each touch or pen pointer another, by its id.
EMSCRIPTEN_KEEPALIVE void tinto_pointer(int kind, int id, int mouse, float x, float y) {
  if (!game || game->stopped) return;
  using tinto::PointerOwner;
  const PointerOwner::Device d = mouse ? PointerOwner::mouse() : PointerOwner::fingerOf(1, id);
  const glm::vec2 p(x, y);
  tinto::Engine& engine = *game->engine;
  tinto::SessionRecorder* recorder = game->recorder.get();
  switch (kind) {
    case 0:
      if (!game->owner.down(d)) return;
      engine.pointerDown(game->last = p);
      if (recorder) recorder->down(p);
      break;
    case 1:
      if (!game->owner.move(d)) return;
      engine.pointerMove(game->last = p);
      if (recorder) recorder->move(p);
      break;
    case 2:
      if (!game->owner.up(d)) return;
      engine.pointerUp(game->last = p);
      if (recorder) recorder->up(p);
      break;
    default:
      // The browser took the pointer (a system gesture): the stroke ends where it last was.
      if (!game->owner.move(d) || !game->owner.release()) return;
      engine.pointerUp(game->last);
      if (recorder) recorder->up(game->last);
      break;
  }
}

/// One animation frame at the page's clock `nowMs`: the game moves on and the changed rows are drawn.
EMSCRIPTEN_KEEPALIVE void tinto_frame(double nowMs) {
  if (!game || game->stopped) return;
  tinto::watchMemory(*game);  // as the frame before left it, drawn
  tinto::Engine& engine = *game->engine;
  tinto::Ticks advance = 0;
  if (game->lastMs >= 0 && nowMs > game->lastMs)
    advance = tinto::frameAdvance(static_cast<std::uint64_t>((nowMs - game->lastMs) * 1000.0), 1000000);
  game->now += advance;
  game->lastMs = nowMs;
  engine.frame(game->now);
  if (game->recorder) game->recorder->frame(engine, advance);
  game->sound.topUp(engine.audio());
  if (!engine.dataErrors().empty()) return tinto::fail(engine.dataErrors().front());
  if (!engine.readyToDraw()) return;
  if (game->context) {
    int w = 0, h = 0;
    emscripten_webgl_get_drawing_buffer_size(game->context, &w, &h);
    if (game->gpu.started() && glm::ivec2(w, h) == engine.world().frame().screen) game->painter().renderScreen(engine.world(), game->gpu);
    return;
  }
  game->painter().renderScreen(engine.world(), game->frame);
  const tinto::Framebuffer& f = game->frame;
  // Only the part drawn afresh goes to the canvas.
  tinto::IntRect part = game->painter().lastStats().changed;
  if (game->redrawAll) part = {0, 0, f.width, f.height};
  game->redrawAll = false;
  if (!part.empty()) js_draw(f.pixels.data(), f.width, f.height, part.x0, part.y0, part.x1, part.y1);
}

/// The recording's frames held back (a run of empty ones) go to the page now.
EMSCRIPTEN_KEEPALIVE void tinto_record_flush() {
  if (game && game->recorder) game->recorder->flush();
}

/// 1 when frames are drawn through WebGL 2, 0 when they go up as pixels.
EMSCRIPTEN_KEEPALIVE int tinto_renderer() { return game && game->context ? 1 : 0; }

/// The canvas's WebGL context was lost (0) or is back (1): nothing is drawn meanwhile; once it is
/// back, everything the GPU holds is made again. 0 when it could not be.
EMSCRIPTEN_KEEPALIVE int tinto_gpu_context(int back) {
  if (!game || !game->context) return 0;
  if (!back) {
    game->gpu.lost();
    return 1;
  }
  std::string why;
  if (game->gpu.start(why)) return 1;
  js_gpu_failed(why.c_str());
  return 0;
}

/// Draws the scene as it stands both ways, through the GPU (over the frame it showed last, read
/// back) and in software, for
/// checks: {width, height, GPU pixels, software pixels} (rows bottom first), or null without a GPU.
EMSCRIPTEN_KEEPALIVE const int* tinto_compare_frames() {
  static int out[4];
  if (!game || !game->context || !game->gpu.started() || !game->engine->readyToDraw()) return nullptr;
  tinto::World& world = game->engine->world();
  game->painter().renderScreen(world, game->gpu);  // only what changed since the frame shown, as always
  game->gpu.read(game->gpuPixels);
  game->painter().renderScreen(world, game->softwarePixels);
  if (game->gpuPixels.width != game->softwarePixels.width || game->gpuPixels.height != game->softwarePixels.height)
    return nullptr;
  out[0] = game->gpuPixels.width;
  out[1] = game->gpuPixels.height;
  out[2] = static_cast<int>(reinterpret_cast<std::uintptr_t>(game->gpuPixels.pixels.data()));
  out[3] = static_cast<int>(reinterpret_cast<std::uintptr_t>(game->softwarePixels.pixels.data()));
  return out;
}

/// The frame the GPU shows now, read back for checks: {width, height, pixels} (rows bottom first),
/// or null without a GPU.
EMSCRIPTEN_KEEPALIVE const int* tinto_read_frame() {
  static int out[3];
  if (!game || !game->context || !game->gpu.started()) return nullptr;
  game->gpu.read(game->gpuPixels);
  out[0] = game->gpuPixels.width;
  out[1] = game->gpuPixels.height;
  out[2] = static_cast<int>(reinterpret_cast<std::uintptr_t>(game->gpuPixels.pixels.data()));
  return out;
}

/// Another tab of the page saved the progress (or the page's storage was cleared): it is merged
/// into this game's store at once, as a save would merge it.
EMSCRIPTEN_KEEPALIVE void tinto_prefs_changed() {
  if (game) game->engine->prefs().refresh();
}

/// Where the game's memory goes (window.tinto.memoryParts): the heap's size and what is in use,
/// the pictures' pixels (alive, kept by the cache, decoded ahead) and what the renderer keeps, in
/// bytes, as JSON, with the same at the frame that used the most since the first call (`peak`);
/// the caller frees it.
EMSCRIPTEN_KEEPALIVE char* tinto_memory_parts() {
  if (!game) return nullptr;
  game->watchMemory = true;
  nlohmann::json parts = tinto::memoryParts(*game);
  parts["peak"] = game->memoryPeak.is_null() ? parts : game->memoryPeak;
  return handOver(parts.dump());
}

/// The scene as JSON (the runner's dump), for tests and checks; the caller frees it.
EMSCRIPTEN_KEEPALIVE char* tinto_dump() {
  if (!game) return nullptr;
  return handOver(tinto::dumpScene(*game->engine).dump());
}

}  // extern "C"

/// Sets the game up on the page's canvas (`width` x `height` pixels); `shadow` opens the shadow mode,
/// an address ending in "#scene=N" the scene of build index N (the test scenes, as --scene does).
/// The fourth argument is the browser's navigator.language: the texts' language.
int main(int argc, char** argv) {
  using namespace tinto;
  const bool shadow = argc > 1 && std::strcmp(argv[1], "shadow") == 0;
  int width = argc > 3 ? std::atoi(argv[2]) : 1280, height = argc > 3 ? std::atoi(argv[3]) : 720;
  RunOptions options;
  options.assets = "/assets";
  options.dataDir = "/data";  // in memory: only what makeGameEngine opens there (settings: the defaults)
  options.size = {std::max(width, 1), std::max(height, 1)};
  options.locale = argc > 4 ? argv[4] : "";
  const int asked = js_scene_asked();
  options.scene = asked >= 0 ? asked : shadow ? kShadowScene : 0;
  static WebGame running;
  game = &running;
  running.engine = makeGameEngine(options, std::cerr);
  if (!running.engine) {
    fail("the game could not start");
    return 2;
  }
  Engine& engine = *running.engine;
  engine.log().setSink([](const Log::Entry& e) { js_console(e.level == Log::Level::Error, Log::format(e).c_str()); });
  engine.analytics().setSink([](const AnalyticsRecorder::Record& r) { js_analytics(r.dump().c_str()); });
  auto prefs = std::make_unique<Prefs>(std::make_unique<LocalStoragePrefs>("tinto.prefs"), &engine.log());
  record::mergeAsProgress(*prefs);  // other tabs of the page may save progress too
  engine.usePrefs(std::move(prefs));
  engine.audio().useStore(std::make_unique<Prefs>(std::make_unique<LocalStoragePrefs>("tinto.sound"), &engine.log()));
  engine.setAudioOutput(&running.sound);
  engine.useAlbum(std::make_unique<DownloadAlbum>());
  engine.usePacks(std::make_unique<PagePacks>());
  engine.renderer().setThreads(1);
  engine.setPicturesPerFrame(1);  // a level's pictures are prepared one a frame: no frame holds them all
  // A phone's memory: of the pictures named ahead only the first few are decoded before they are
  // asked for (the next level's first layers while the finish panel shows, not the whole level
  // beside the one shown), and few that nobody shows any more are kept.
  ResourceOptions budgets = engine.resources().options();
  budgets.aheadOnlyBytes = std::size_t{12} << 20;
  budgets.keepBytes = std::size_t{12} << 20;
  engine.resources().setBudgets(budgets);
  if (js_record_asked()) {
    running.recorder = std::make_unique<SessionRecorder>(
        [](std::string_view lines) { js_record(lines.data(), static_cast<int>(lines.size())); });
    running.recorder->begin(engine, gameVersion(), options.scene);
  }
  if (!js_software_asked()) startGpu();
  if (!engine.loadSceneNow(options.scene)) {
    fail("the first scene could not load (see the console)");
    return 2;
  }
  return 0;
}
