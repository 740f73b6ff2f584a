/*
 * Carries a tinto command from its arguments to an exit status. tintoMain picks the command and
 * parseArgs checks its options into a RunOptions; play goes to the window front-end or to a demo,
 * run to runHeadless. A headless run first lets a recording write its starting data and set scene,
 * screen and language, then has makeGameEngine open that folder, so the order of those two
 * matters. Its loop then moves virtual time on, feeds recorded, scripted or automatic input ahead
 * of each engine frame, and takes dumps, pictures and timings after it. Failures are printed
 * through sayError and end in status 2.
 */
#include "game/runner/runner.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <system_error>
#include <tuple>

#include "engine/audio/audio.h"
#include "engine/core/decimal.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/core/printable.h"
#include "engine/io/album.h"
#include "engine/io/analytics.h"
#include "engine/io/file_write.h"
#include "engine/io/image_io.h"
#include "engine/io/input_script.h"
#include "engine/io/prefs.h"
#include "engine/io/settings.h"
#include "engine/render/render.h"
#include "engine/text/strings.h"
#include "engine/runtime/dump.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/brush/creat_camera_image.h"
#include "game/brush/test_mask.h"
#include "game/play/spine_tes.h"
#include "game/runner/autoplay.h"
#include "game/runner/demo.h"
#include "game/runner/recording.h"
#include "game/select/progress.h"
#include "game/select/select_scene.h"
#include "game/shadow/game_controll.h"
#include "game/startup/start_scene.h"

#ifndef TINTO_VERSION
// The fallback when the build defines no version. gameVersion() hands this text to readRecording,
// which refuses a recording whose version line differs from it.
#define TINTO_VERSION "0.0.0"
#endif
#ifndef TINTO_SOURCE_ASSETS
// A relative fallback, so it is looked up from the directory the game is started in.
#define TINTO_SOURCE_ASSETS "assets"
#endif

namespace tinto {

namespace fs = std::filesystem;

namespace {

// Nothing ties this text to the flag lists in parseArgs: an option, a limit or a default changed
// there has to be changed here by hand.
constexpr const char* kUsage = R"(tinto — a colouring game for children

Usage:
  tinto play [--assets DIR] [--data-dir DIR] [--scene N] [--shadow] [--record FILE]
  tinto run --headless [--assets DIR] [--data-dir DIR] [--scene N] [--seconds S] [--dt SECONDS]
                       [--size WxH] [--input FILE] [--autoplay] [--dump T:FILE]... [--screenshot T:FILE]...
                       [--frame-times FILE] [--audio FILE.wav]
  tinto run --headless --replay FILE [--assets DIR] [--data-dir DIR] [--seconds S] [--dump T:FILE]...
                       [--screenshot T:FILE]... [--frame-times FILE] [--audio FILE.wav]
  tinto --help | -h | --version      (also after run or play)

play --shadow starts the light-and-shadow puzzle mode (build index 3) instead of the colouring
game; without a display its demo wins each level and leaves a picture of each. play --data-dir
DIR plays on the progress kept in DIR (its prefs.json), in the window and in the demo. play
--record FILE writes the session to FILE as it is played in the window, for --replay.

run --headless runs the game on virtual time, from 0 to S seconds (default 10) in frames of --dt
seconds (default 1/60), starting at build index --scene (default 0), on a screen of --size pixels
(default 1920x1080).
  --assets DIR      scenes, templates and pictures (default: the game's own assets folder)
  --data-dir DIR    prefs.json, settings.json, analytics.jsonl and log.txt
                    (default: $XDG_DATA_HOME/tinto, else ~/.local/share/tinto)
  --input FILE      scripted pointer input, one event a line: "T down X Y", "T move X Y",
                    "T up X Y" (screen pixels, origin bottom-left) or "T tap PATH"; "#" comments
  --autoplay        a scripted player plays through pointer input (the colouring game, or the
                    shadow mode's levels at --scene 3)
  --dump T:FILE     the scene as JSON at virtual time T (repeatable)
  --screenshot T:FILE  the frame at virtual time T as PNG (repeatable)
  --frame-times FILE   draws every frame and writes one line per frame: "time_s frame_ms draw_ms
                    scene_index" (virtual time; the whole frame and its drawing alone, in wall time)
  --audio FILE.wav  the run's sound (effects and music, as the speakers would play them) as a WAV
                    file: 16-bit mono, 22050 Hz, one sample per 1/22050 s of virtual time
  --replay FILE     plays a recorded session (play --record, the page's #record) frame for frame:
                    its scene, screen sizes, time steps and pointer events, from its starting
                    progress, sound switch and settings, written into the data folder first (a
                    fresh temporary one unless --data-dir is given); --seconds S stops it at S
Options other than --dump and --screenshot are given at most once. Files are written whole (a
temporary file beside each, renamed over it); a folder, device or link in a file's place is an
error and is left as it is.
Exit status: 0 when the run completes, 2 on bad input or bad data (one message says what and where).
)";

// The whole string has to be one finite number: "1.5s" fails because characters are left over, and
// infinities and NaN fail the last test. `out` counts only when the result is true.
bool parseDouble(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = readDouble(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// from_chars skips no blanks and takes no leading plus, and 2147483648 fails as out of range for a
// 32-bit int. Negative numbers do pass, so callers check the range themselves.
bool parseInt(const std::string& s, int& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// Splits at the first colon, so the file name may hold more of them: "2.5:a:b.json" gives 2.5 and
// "a:b.json". A missing colon, an empty file name or a negative time is an error that names the
// flag.
Result<std::pair<double, fs::path>> parseTimed(const std::string& flag, const std::string& v) {
  const std::size_t colon = v.find(':');
  double t = 0;
  if (colon == std::string::npos || colon + 1 == v.size() || !parseDouble(v.substr(0, colon), t) || t < 0)
    return Error{flag + " takes T:FILE with T a time in seconds >= 0 (got \"" + printable(v) + "\"; see tinto run --help)"};
  return std::make_pair(t, fs::path(v.substr(colon + 1)));
}

// A line of log.txt: longer than a message on the terminal, one line all the same.
constexpr std::size_t kLogLineLimit = 4096;

// The largest screen side --size takes.
constexpr int kMostPixels = 16384;

// The music switch: "music": false in settings.json leaves the effects and turns the tune off.
constexpr const char* kMusicSetting = "music";
// The language of the texts: "en", "es" or "zh-Hans"; "" (the default) is the system's.
constexpr const char* kLanguageSetting = "language";

nlohmann::json defaultSettings() {
  nlohmann::json settings = startupSettingsDefaults();
  settings[kMusicSetting] = true;
  settings[kLanguageSetting] = "";
  return settings;
}

}  // namespace

// A variable that is set but empty counts as unset. With neither XDG_DATA_HOME nor HOME the data
// goes to a .tinto folder in the current directory.
fs::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "tinto";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / "tinto";
  return fs::path(".tinto");
}

// TINTO_ASSETS in the environment wins over the folder compiled in, and --assets wins over both,
// because parseArgs starts from this value and overwrites it.
fs::path defaultAssetsDir() {
  if (const char* env = std::getenv("TINTO_ASSETS"); env && *env) return env;
  return TINTO_SOURCE_ASSETS;
}

namespace {

// The options of `run`, or of `play` (which takes only those it uses: where the game and its data
// are, and where it starts).
Result<RunOptions> parseArgs(const std::vector<std::string>& args, bool play) {
  static const std::vector<std::string> playFlags = {"--assets", "--data-dir", "--scene", "--shadow", "--record"};
  // The help that lists the options of this command.
  const std::string help = play ? "tinto play --help" : "tinto run --help";
  // Names are kept without their values, so "--scene=1 --scene 2" is caught as a repeat. The
  // replay check after the loop reads the same list to learn what was given.
  std::vector<std::string> seen;
  RunOptions o;
  o.assets = defaultAssetsDir();
  o.dataDir = defaultDataDir();
  // One pass handles one option; when its value is a separate argument, the pass also moves `i`
  // over it.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i], value;
    bool inlineValue = false;
    // Splits "--flag=value" at the first equals sign, so "--input=a=b" names the file a=b. An
    // argument that does not begin with two dashes is left whole and is later reported as unknown.
    if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      inlineValue = true;
    }
    if (play && std::find(playFlags.begin(), playFlags.end(), flag) == playFlags.end()) {
      // An option that belongs to run gets a message saying where to use it, and only the rest are
      // called unknown. A new run option has to be added here too for play to recognise it.
      const bool known = flag == "--headless" || flag == "--autoplay" || flag == "--seconds" || flag == "--dt" ||
                         flag == "--size" || flag == "--input" || flag == "--dump" || flag == "--screenshot" ||
                         flag == "--frame-times" || flag == "--audio" || flag == "--replay";
      if (known) return Error{"play takes no " + flag + " (it is an option of `tinto run --headless`; see tinto run --help)"};
      return Error{"unknown option \"" + printable(args[i]) + "\" (see " + help + ")"};
    }
    if (flag != "--dump" && flag != "--screenshot") {
      if (std::find(seen.begin(), seen.end(), flag) != seen.end())
        return Error{printable(flag) + " is given twice (once is enough; see " + help + ")"};
      seen.push_back(flag);
    }
    if (flag == "--headless" || flag == "--autoplay") {
      (flag == "--headless" ? o.headless : o.autoplay) = true;
      continue;
    }
    if (flag == "--shadow") {
      // Writes the same field as --scene, so when both are given the later one decides.
      o.scene = kShadowScene;
      continue;
    }
    // The flags that need a value. The chain below ends in a plain else for --dump and
    // --screenshot, so a flag added here needs a branch of its own or it is parsed as T:FILE.
    static const std::vector<std::string> valued = {"--assets", "--data-dir", "--scene",  "--seconds",   "--dt",
                                                    "--size",   "--input",    "--dump",   "--screenshot",
                                                    "--frame-times", "--audio", "--record", "--replay"};
    if (std::find(valued.begin(), valued.end(), flag) == valued.end())
      return Error{"unknown option \"" + printable(args[i]) + "\" (see " + help + ")"};
    if (!play && flag == "--record")
      return Error{"run takes no --record (a session is recorded in the window: tinto play --record FILE)"};
    if (!inlineValue) {
      // The next argument is taken as the value whatever it looks like: in "--input --autoplay"
      // the file is named --autoplay.
      if (i + 1 >= args.size()) return Error{flag + " needs a value (see " + help + ")"};
      value = args[++i];
    }
    if (flag == "--assets") {
      o.assets = value;
    } else if (flag == "--data-dir") {
      o.dataDir = value;
      o.dataDirGiven = true;
    } else if (flag == "--scene") {
      if (!parseInt(value, o.scene) || o.scene < 0)
        return Error{"--scene takes a build index from 0 to " + std::to_string(std::numeric_limits<int>::max()) +
                     " (got \"" + printable(value) + "\")"};
    } else if (flag == "--seconds") {
      if (!parseDouble(value, o.seconds) || o.seconds < 0 || o.seconds > 86400)
        return Error{"--seconds takes a time from 0 to 86400 (got \"" + printable(value) + "\")"};
      o.secondsGiven = true;
    } else if (flag == "--dt") {
      // runHeadless adds this step to its time on every frame that has no recording behind it, and
      // a step of zero would never reach the end time, so the range starts above zero.
      if (!parseDouble(value, o.dt) || o.dt < 0.0001 || o.dt > 1)
        return Error{"--dt takes a frame time from 0.0001 to 1 second (got \"" + printable(value) + "\")"};
    } else if (flag == "--size") {
      // Both halves go straight into o.size and are checked afterwards; a half-filled size does
      // not matter, since the error drops the options. "1920x" fails because its second half is
      // empty.
      const std::size_t x = value.find('x');
      if (x == std::string::npos || !parseInt(value.substr(0, x), o.size.x) || !parseInt(value.substr(x + 1), o.size.y) ||
          o.size.x < 1 || o.size.y < 1 || o.size.x > kMostPixels || o.size.y > kMostPixels)
        return Error{"--size takes WxH in pixels, each from 1 to " + std::to_string(kMostPixels) +
                     ", e.g. 1920x1080 (got \"" + printable(value) + "\")"};
    } else if (flag == "--input") {
      o.input = value;
    } else if (flag == "--frame-times") {
      o.frameTimes = value;
    } else if (flag == "--audio") {
      o.audio = value;
    } else if (flag == "--record" || flag == "--replay") {
      if (value.empty()) return Error{flag + " needs a file (see " + help + ")"};
      (flag == "--record" ? o.record : o.replay) = value;
    } else {
      auto timed = parseTimed(flag, value);
      if (!timed) return Error{timed.error()};
      (flag == "--dump" ? o.dumps : o.screenshots).push_back(*timed);
    }
  }
  // Checked after the loop because options may come in any order: --size before --replay is
  // refused just as it is after it.
  if (o.replay) {
    // A recording brings its own start, screen, clock and input.
    for (const char* own : {"--scene", "--size", "--dt", "--input", "--autoplay"})
      if (std::find(seen.begin(), seen.end(), own) != seen.end())
        return Error{std::string("--replay takes no ") + own + " (the recording brings its own; see " + help + ")"};
    // parseRecording accepts at most a day of frames, so with this end the replay stops when its
    // frames run out and not on the time limit.
    if (!o.secondsGiven) o.seconds = 86400;  // the whole recording
  }
  // Also after the loop, since --seconds may follow the outputs it limits. The 1e-9 leaves room
  // for rounding when T equals S. For a replay without --seconds this compares with a day, and
  // runHeadless checks against the recording's real end.
  for (auto* list : {&o.dumps, &o.screenshots})
    for (auto& [t, file] : *list)
      if (t > o.seconds + 1e-9)
        return Error{"time " + shortestText(t) + " of " + printable(file.string()) + " lies beyond --seconds " +
                     shortestText(o.seconds) + " (a time from 0 to --seconds)"};
  return o;
}

}  // namespace

Result<RunOptions> parseRunArgs(const std::vector<std::string>& args) { return parseArgs(args, false); }

Result<RunOptions> parsePlayArgs(const std::vector<std::string>& args) { return parseArgs(args, true); }

// The pixels are the same on any number of threads.
int gameDrawThreads() { return std::min(availableCores(), 12); }

// Builds an engine with its stores, log, language and album in the data folder, and returns null
// once it has said why the folder cannot be made. The log's sink is set before the stores are
// opened, so what they report while loading reaches log.txt. `err` is held by reference in that
// sink and must outlive the engine.
std::unique_ptr<Engine> makeGameEngine(const RunOptions& o, std::ostream& err) {
  std::error_code ec;
  fs::create_directories(o.dataDir, ec);
  // A folder that already exists sets no error code, so this is reached only when the folder
  // really cannot be made.
  if (ec) {
    sayError(err, "cannot create the data folder " + printable(o.dataDir.string()) + " (" + ec.message() + ")");
    return nullptr;
  }
  EngineOptions eo;
  eo.assets = o.assets;
  eo.screen = o.size;
  auto engine = std::make_unique<Engine>(eo);
  registerGameComponents(engine->registry());
  engine->renderer().setThreads(gameDrawThreads());
  // Errors go to log.txt and, once each, to standard error; a data error also ends a headless run.
  // A log that cannot be written is said once and the game goes on without it.
  auto opened = openForAppending(o.dataDir / "log.txt", true);
  if (!opened) sayError(err, "cannot write the log: " + opened.error());
  // The sink is kept as a copyable function, so the file has shared ownership and closes with the
  // last copy. A shared_ptr with its own deleter calls it for a null pointer too, hence the test
  // before fclose.
  std::shared_ptr<std::FILE> logFile(opened ? *opened : nullptr, [](std::FILE* f) {
    if (f != nullptr) std::fclose(f);
  });
  // The sink below prints errors to `err` itself; with the log's own echo on as well they would be
  // said twice.
  engine->log().setEchoErrors(false);
  // The files have every line; memory keeps a window, however long the game runs.
  engine->log().setKept(1000);
  engine->analytics().setKept(1000);
  engine->log().setSink([logFile, &err](const Log::Entry& e) {
    if (logFile) {
      const std::string line = messageLine(Log::format(e), kLogLineLimit) + '\n';
      std::fwrite(line.data(), 1, line.size(), logFile.get());
      // Flushed after each line, so the lines up to a crash are in the file and not lost in the
      // buffer.
      std::fflush(logFile.get());
    }
    if (e.level == Log::Level::Error) sayError(err, e.message);
  });
  // Made and set up before it is handed over: after the move this pointer is empty. The log it is
  // given belongs to the same engine.
  auto prefs = std::make_unique<Prefs>(o.dataDir / "prefs.json", &engine->log());
  record::mergeAsProgress(*prefs);  // other games on this data folder may save progress too
  engine->usePrefs(std::move(prefs));
  engine->useSettings(std::make_unique<Settings>(o.dataDir / "settings.json", defaultSettings(), &engine->log()));
  engine->analytics().setSink(AnalyticsRecorder::jsonlFileSink(o.dataDir / "analytics.jsonl", &engine->log()));
  // The child's sound switch has a file of its own: the clear-all of the progress leaves it alone.
  engine->audio().useStore(std::make_unique<Prefs>(o.dataDir / "sound.json", &engine->log()));
  // Has to follow useSettings, which brings in the value it reads.
  engine->audio().setMusicOn(engine->settings().getBool(kMusicSetting));
  // The texts' language: settings.json's, else the system's; a bad setting is said and passed over.
  const std::string system = o.locale ? languageOfLocale(*o.locale).value_or("en") : systemLanguage();
  // A replay puts the recorded language in o.locale, and it takes the place of the system's here,
  // so the texts do not depend on the machine the replay runs on.
  const LanguageChoice language = chooseLanguage(engine->settings().getString(kLanguageSetting), system);
  if (!language.error.empty())
    engine->log().error("settings file " + (o.dataDir / "settings.json").string() + ": " + language.error);
  engine->useLanguage(language.language);
  engine->audio().setButtonSound("tap");
  engine->useAlbum(std::make_unique<FolderAlbum>(o.dataDir / "pictures"));
  return engine;
}

// The program's name and the line end are added here; callers pass the bare message.
void sayError(std::ostream& err, std::string_view message) {
  err << messageLine("tinto: " + std::string(message)) << '\n';
}

void registerGameComponents(ComponentRegistry& registry) {
  registerStartupComponents(registry);
  registerSelectComponents(registry);
  registerBrushComponents(registry);
  registry.add<CreatCameraImage>();
  registerPlayComponents(registry);
  registerShadowComponents(registry);
}

namespace {

// A replay's data folder as the recorded session started: its progress, sound switch and
// settings written into the folder given, else into a fresh temporary one, before the game opens it.
bool prepareReplay(RunOptions& o, const Recording& rec, std::ostream& out, std::ostream& err) {
  if (!o.dataDirGiven) {
    auto folder = freshTemporaryFolder("tinto-replay-");
    if (!folder) {
      sayError(err, folder.error());
      return false;
    }
    o.dataDir = *folder;
    // Says where the temporary folder is, since its name is new on each replay and the user did
    // not choose it.
    out << "tinto: replaying " << printable(o.replay->string()) << " in " << printable(o.dataDir.string()) << "\n";
  }
  // The error code keeps this from throwing and is not looked at: if the folder cannot be made,
  // the first write below fails and says so.
  std::error_code ec;
  fs::create_directories(o.dataDir, ec);
  // These names must match the ones makeGameEngine opens, or the replay would start from other
  // data. The sound switch is stored as the number 1 or 0.
  const std::pair<const char*, std::string> files[] = {
      {"prefs.json", rec.prefs.dump(2) + "\n"},
      {"sound.json", nlohmann::json{{"sound", rec.soundOn ? 1 : 0}}.dump(2) + "\n"},
      {"settings.json", rec.settings.dump(2) + "\n"}};
  // In a folder given with --data-dir, files of these names are replaced. The first failure stops
  // the replay before an engine exists.
  for (const auto& [name, bytes] : files) {
    auto written = writeFileAtomically(o.dataDir / name, bytes);
    if (!written) {
      sayError(err, "cannot write the replay's " + std::string(name) + " in " + printable(o.dataDir.string()) + ": " +
                        written.error());
      return false;
    }
  }
  // Overwrites the options' own start. makeGameEngine takes the screen size and the language from
  // here, and runHeadless the scene.
  o.scene = rec.scene;
  o.size = rec.size;
  o.locale = rec.language;
  return true;
}

}  // namespace

// Works on a copy of the options because a replay changes the data folder, scene, size and
// language. Returns 0 when the run completes and 2 otherwise.
int runHeadless(const RunOptions& given, std::ostream& out, std::ostream& err) {
  RunOptions o = given;
  std::optional<Recording> rec;
  if (o.replay) {
    auto parsed = readRecording(*o.replay, gameVersion());
    if (!parsed) {
      sayError(err, parsed.error());
      return 2;
    }
    // From here on, `rec` holding a value is what marks the run as a replay.
    rec = std::move(*parsed);
    if (!prepareReplay(o, *rec, out, err)) return 2;
  }
  std::vector<InputEvent> events;
  if (o.input) {
    auto parsed = readInputScript(*o.input, glm::vec2(o.size));
    if (!parsed) {
      sayError(err, parsed.error());
      return 2;
    }
    events = std::move(*parsed);
  }
  std::unique_ptr<Engine> made = makeGameEngine(o, err);
  if (!made) return 2;
  Engine& engine = *made;
  // A replay's packs arrive as its lines say (those of its first frame before the scene opens),
  // and its pictures are prepared as the recorded game prepared them.
  ReplayedPacks* packs = nullptr;
  if (rec) {
    auto replayed = std::make_unique<ReplayedPacks>();
    // The engine takes over the object below; this plain pointer stays behind so the loop can mark
    // packs as arrived.
    packs = replayed.get();
    // The loop marks the first frame's packs again when it reaches that frame. That changes
    // nothing, as arrivals are kept in a set.
    if (!rec->frames.empty())
      for (const std::string& pack : rec->frames.front().packs) packs->arrive(pack);
    engine.usePacks(std::move(replayed));
    engine.setPicturesPerFrame(rec->picturesPerFrame);
  }
  if (!engine.loadSceneNow(o.scene)) return 2;
  // Whole ticks from here on, so adding the step thousands of times gathers no rounding error.
  const Ticks step = toTicks(o.dt), end = toTicks(o.seconds);
  // The script is read front to back: this index only moves forward, so each event is handled once
  // and the events are expected in time order.
  std::size_t nextEvent = 0;
  // One mark per output, so that each is written on the first frame that reaches its time and not
  // on those after it.
  std::vector<bool> dumped(o.dumps.size(), false);
  std::vector<bool> shot(o.screenshots.size(), false);
  Framebuffer frameBuffer;
  AutoPlayer player;
  int moments = 0;
  std::int64_t frames = 0;
  // An output file written whole, or the one message saying why it cannot be.
  const auto writeOut = [&](const char* what, const fs::path& file, const std::string& bytes) {
    auto written = writeFileAtomically(file, bytes);
    if (!written) sayError(err, std::string("cannot write the ") + what + " " + printable(file.string()) + ": " + written.error());
    return written.ok();
  };
  // The frame times and the mix are kept in memory and written whole at the end; an empty file
  // first says early if it cannot be.
  std::string frameTimes;
  const auto writeFrameTimes = [&] { return writeOut("frame times", *o.frameTimes, frameTimes); };
  if (o.frameTimes && !writeFrameTimes()) return 2;
  WavRecorder recording;
  const auto writeAudio = [&] { return writeOut("audio", *o.audio, recording.wavBytes()); };
  if (o.audio) {
    // The recorder is still empty here, so this writes a WAV without samples as the early test,
    // and only then does the engine start to fill it.
    if (!writeAudio()) return 2;
    engine.setAudioOutput(&recording);
  }
  using Clock = std::chrono::steady_clock;
  const auto msSince = [](Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
  };
  // The closing message prints this. Without a recording it is the end asked for, not the last
  // frame's time: with --dt 0.3 and --seconds 1 the frames run at 0, 0.3, 0.6 and 0.9, and the
  // message says 1 s.
  Ticks ranTo = rec ? 0 : end;  // less when the shadow demo has played every level; a replay's last frame
  std::size_t recorded = 0;  // the recorded frame that comes next, and how often it has run
  std::int64_t repeated = 0;
  for (Ticks t = 0, frame = 0;; ++frame) {
    // The frame's time: the next step of --dt, or of the recording (whose first frame is at 0).
    const RecordedFrame* f = rec && recorded < rec->frames.size() ? &rec->frames[recorded] : nullptr;
    // The recording has no frames left; a recording without frames ends here on the first pass.
    if (rec && !f) break;
    // The first frame is at 0 whatever step was recorded for it. "f 100 50x2" runs three frames,
    // at 0, 50 and 100 ticks.
    const Ticks next = f ? t + (frame == 0 ? 0 : f->advance) : frame == 0 ? 0 : t + step;
    // A frame exactly at the end still runs: --dt 0.5 with --seconds 1 gives frames at 0, 0.5 and
    // 1.
    if (next > end) break;
    t = next;
    if (f) {
      ranTo = t;
      // A folded run stays the current frame for several passes, and what came with it is applied
      // on the first one only. The size goes first, then packs, then pointer events, all before
      // engine.frame so that this frame sees them.
      if (repeated == 0) {
        if (f->size) engine.setScreenSize(*f->size);
        for (const std::string& pack : f->packs) packs->arrive(pack);
        for (const RecordedFrame::Pointer& p : f->pointer) {
          if (p.kind == InputEvent::Kind::Down) engine.pointerDown(p.at);
          if (p.kind == InputEvent::Kind::Move) engine.pointerMove(p.at);
          if (p.kind == InputEvent::Kind::Up) engine.pointerUp(p.at);
        }
      }
      // With "f 100x3" the count goes 1, 2, 3 over three passes, and the third moves on to the
      // next recorded frame.
      if (++repeated >= f->repeat) {
        ++recorded;
        repeated = 0;
      }
    }
    // The frame's measured time covers scripted input, the automatic player, the engine's frame
    // and, with --frame-times, the drawing.
    const Clock::time_point frameStart = Clock::now();
    // Says whether frameBuffer already holds this frame. Timing, screenshots and moment pictures
    // share one rendering, and a frame that none of them wants is not drawn.
    bool drawn = false;
    double drawMs = 0;
    // Events wait for the first frame at or after their time: with --dt 0.5 an event at 0.7 s is
    // delivered on the frame at 1 s. Several events can fall into one frame, in the script's
    // order.
    for (; nextEvent < events.size() && toTicks(events[nextEvent].time) <= t; ++nextEvent) {
      const InputEvent& ev = events[nextEvent];
      if (ev.kind == InputEvent::Kind::Tap) {
        // Looked up at the moment of the tap, so a script can name an object that appears during
        // the run. One that is missing then, or has no Graphic, ends the run with the script's
        // file and line.
        GameObject* target = engine.find(ev.path);
        Graphic* g = target ? target->getComponent<Graphic>() : nullptr;
        if (!g) {
          sayError(err, printable(o.input->string()) + ":" + std::to_string(ev.line) + ": no active UI object \"" +
                            printable(ev.path) + "\" at " + shortestText(toSeconds(t)) + " s");
          return 2;
        }
        const auto r = g->screenRect();
        const glm::vec2 centre((r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f);
        // Press and release both reach the engine before the frame runs, so a tap takes no virtual
        // time.
        engine.pointerDown(centre);
        engine.pointerUp(centre);
        continue;
      }
      const glm::vec2 p(ev.x, ev.y);
      // Events off the screen are skipped. The far edges count as outside: on a screen 1920 wide,
      // 1919.5 is in and 1920 is out.
      if (p.x < 0 || p.y < 0 || p.x >= static_cast<float>(o.size.x) || p.y >= static_cast<float>(o.size.y)) continue;
      if (ev.kind == InputEvent::Kind::Down) engine.pointerDown(p);
      if (ev.kind == InputEvent::Kind::Move) engine.pointerMove(p);
      if (ev.kind == InputEvent::Kind::Up) engine.pointerUp(p);
    }
    // Comes after the script's events and before the engine's frame, so the player's own input
    // counts in this same frame.
    if (o.autoplay) player.beforeFrame(engine);
    engine.frame(t);
    ++frames;
    if (!engine.dataErrors().empty()) return 2;
    // Timing needs the drawing done on every frame that can be drawn, even if no picture is asked
    // for.
    if (o.frameTimes && engine.readyToDraw()) {
      const Clock::time_point drawStart = Clock::now();
      engine.renderer().renderScreen(engine.world(), frameBuffer);
      drawMs = msSince(drawStart);
      drawn = true;
    }
    // The frame's own cost: writing dumps and screenshots is the runner's business, not the game's.
    const double frameMs = msSince(frameStart);
    // A dump shows the state after the first frame at or past its time: with --dt 0.5, a dump at
    // 0.7 is the scene at 1 s. Several dumps can fall on the same frame.
    for (std::size_t i = 0; i < o.dumps.size(); ++i) {
      if (dumped[i] || toTicks(o.dumps[i].first) > t) continue;
      dumped[i] = true;
      if (!writeOut("dump", o.dumps[i].second, dumpScene(engine).dump(2) + '\n')) return 2;
    }
    for (std::size_t i = 0; i < o.screenshots.size(); ++i) {
      // Right after a scene change, the picture is the next frame's.
      if (shot[i] || toTicks(o.screenshots[i].first) > t || !engine.readyToDraw()) continue;
      shot[i] = true;
      const fs::path& file = o.screenshots[i].second;
      // Drawn only if the timing above or an earlier screenshot on this frame has not done it.
      if (!drawn) engine.renderer().renderScreen(engine.world(), frameBuffer);
      drawn = true;
      auto saved = savePng(file, frameBuffer.width, frameBuffer.height, frameBuffer.pixels.data());
      if (!saved) {
        sayError(err, "cannot write the screenshot " + saved.error());
        return 2;
      }
    }
    if (o.momentShots && !player.shadow().moment().empty() && engine.readyToDraw()) {
      // Numbers are padded to two digits so the files sort in playing order: the first picture
      // begins with 01-, the tenth with 10-.
      const std::string name = (moments < 9 ? "0" : "") + std::to_string(moments + 1) + "-" + player.shadow().moment() + ".png";
      ++moments;
      if (!drawn) engine.renderer().renderScreen(engine.world(), frameBuffer);
      drawn = true;
      if (auto saved = savePng(*o.momentShots / name, frameBuffer.width, frameBuffer.height, frameBuffer.pixels.data()); !saved) {
        sayError(err, "cannot write the screenshot " + saved.error());
        return 2;
      }
      out << "  " << name << "\n";
    }
    if (o.frameTimes) {
      // A frame that was not ready to draw gets 0.000 as its drawing time. The drawing time is
      // part of the frame time beside it, not an addition to it.
      char line[96];
      std::snprintf(line, sizeof line, "%.6f %.3f %.3f %d\n", toSeconds(t), frameMs, drawMs,
                    engine.sceneIndex());
      frameTimes += line;
    }
    if (o.untilShadowRound) {
      const GameControll* controller = GameControll::Instance(engine).get();
      // The controller can be missing, and an empty level list has to be ruled out: zero wins
      // would already equal zero levels and stop the run at once.
      if (controller && !controller->levelControls.empty() &&
          static_cast<std::size_t>(player.shadow().won()) >= controller->levelControls.size()) {
        // The run stops early here, so the closing message gives this frame's time and not the end
        // asked for.
        ranTo = t;
        break;
      }
    }
  }
  // What a recording cut short never reached is said, not passed over.
  const std::tuple<const char*, const std::vector<std::pair<double, fs::path>>*, const std::vector<bool>*> outputs[] = {
      {"dump", &o.dumps, &dumped}, {"screenshot", &o.screenshots, &shot}};
  // For replays only. Parsing could compare an output's time with --seconds but not with the
  // recording's length, so an output beyond its last frame shows up here.
  for (const auto& [what, list, done] : outputs)
    for (std::size_t i = 0; rec && i < list->size(); ++i)
      if (!(*done)[i]) {
        sayError(err, "the recording " + printable(o.replay->string()) + " ends at " + shortestText(toSeconds(ranTo)) +
                          " s, before the " + what + " at " + shortestText((*list)[i].first) + " s");
        return 2;
      }
  // Reached when the loop has ended without an error; after an earlier exit the file still has the
  // empty content written before the loop.
  if (o.frameTimes && !writeFrameTimes()) return 2;
  // Detached before the samples are turned into a file, so nothing more is added to the mix.
  engine.setAudioOutput(nullptr);
  if (o.audio && !writeAudio()) return 2;
  out << "tinto: ran " << frames << " frames to " << toSeconds(ranTo) << " s of virtual time; scene "
      << engine.sceneIndex() << " \"" << printable(engine.sceneName()) << "\"; data in " << printable(o.dataDir.string())
      << "\n";
  return 0;
}

const char* gameVersion() { return TINTO_VERSION; }

// `args` begins with the command, without the program's name. `window` tries to open the game in a
// window and returns kNoWindow where there is none; any other value is the exit status.
int tintoMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, WindowFrontEnd window) {
  // Asking for help succeeds and prints to `out`; giving no command is a mistake, so the same text
  // goes to `err` with status 2.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    out << "tinto " << gameVersion() << "\n";
    return 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "run" || args[0] == "play") {
    // Looks through the arguments before they are parsed, so "tinto run --wrong --help" prints the
    // help and not an error about --wrong.
    const auto given = [&](const char* a, const char* b) {
      return std::find(rest.begin(), rest.end(), a) != rest.end() || std::find(rest.begin(), rest.end(), b) != rest.end();
    };
    if (given("--help", "-h")) {
      out << kUsage;
      return 0;
    }
    // The version has no short form, so the same name fills both places. Help is tested first and
    // wins when both are given.
    if (given("--version", "--version")) {
      out << "tinto " << TINTO_VERSION << "\n";
      return 0;
    }
    auto parsed = args[0] == "play" ? parsePlayArgs(rest) : parseRunArgs(rest);
    if (!parsed) {
      sayError(err, parsed.error());
      return 2;
    }
    RunOptions o = *parsed;
    if (args[0] == "play") {
      // A window where there is a display; elsewhere a headless demo that leaves pictures to look at.
      if (const int status = window(o, out, err); status != kNoWindow) return status;
      // Tested only once the window has declined: a demo does not record, so going on would leave
      // the user without the file they asked for.
      if (o.record) {
        sayError(err, "play --record records a session in a window, and there is no window here");
        return 2;
      }
      // Accepts both spellings, "--data-dir DIR" and "--data-dir=DIR". The demos are told whether
      // the user chose the folder or it is the default.
      const bool dataDirGiven = std::any_of(rest.begin(), rest.end(), [](const std::string& a) {
        return a == "--data-dir" || a.rfind("--data-dir=", 0) == 0;
      });
      // A demo has a scripted player and a timeline of pictures: the colouring game's from its
      // first scene, the shadow mode's from its book. Any other scene has neither.
      if (o.scene == 0) return runDemo(o, dataDirGiven, out, err);
      if (o.scene == kShadowScene) return runShadowDemo(o, dataDirGiven, out, err);
      sayError(err, "play --scene " + std::to_string(o.scene) + ": without a display the demo plays scene 0 or " +
                        std::to_string(kShadowScene) + " (--shadow) only; run the scene with an input script: " +
                        "tinto run --headless --scene " + std::to_string(o.scene) + " --input FILE (see tinto run --help)");
      return 2;
    }
    // Comes after parsing, so a wrong option is reported before the missing --headless.
    if (!o.headless) {
      sayError(err, "run needs --headless (the window is `tinto play`; see tinto run --help)");
      return 2;
    }
    return runHeadless(o, out, err);
  }
  sayError(err, "unknown command \"" + printable(args[0]) + "\" (see tinto --help)");
  return 2;
}

}  // namespace tinto
