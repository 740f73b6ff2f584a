// The app's command line: `tinto run --headless ...` (the headless runner that tests, replays and
// acceptance checks are written against), `tinto play`, `--help` and `--version`. It needs no
// window library: `play` reaches the window through the front-end it is given.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/fields.h"
#include "engine/core/result.h"

namespace tinto {

class ComponentRegistry;
class Engine;

/// The build index of the light-and-shadow puzzle mode's scene.
inline constexpr int kShadowScene = 3;

struct RunOptions {
  bool headless = false;
  std::filesystem::path assets;
  std::filesystem::path dataDir;
  int scene = 0;
  double seconds = 10;
  double dt = 1.0 / 60.0;
  glm::ivec2 size{1920, 1080};
  std::optional<std::filesystem::path> input;
  std::vector<std::pair<double, std::filesystem::path>> dumps;
  std::vector<std::pair<double, std::filesystem::path>> screenshots;
  bool autoplay = false;  // the scripted player plays, on top of any --input
  std::optional<std::filesystem::path> frameTimes;  // every frame drawn, each one's cost written here
  std::optional<std::filesystem::path> audio;       // the run's mix, written here as a WAV file
  // The shadow mode's demo: pictures of the scripted player's moments ("01-level-1.png", ...) go
  // into this folder, and the run ends once it has won every level of the mode.
  std::optional<std::filesystem::path> momentShots;
  bool untilShadowRound = false;
  // The system's locale when the front-end knows it otherwise (the page: the browser's
  // navigator.language); unset: LC_ALL, LC_MESSAGES, LANG. settings.json's "language" overrides it.
  std::optional<std::string> locale;
  bool dataDirGiven = false;  // --data-dir was named (else dataDir is the default one)
  bool secondsGiven = false;  // --seconds was named
  // `play`: the session is written here as it is played (recording.h). `run`: the session
  // recorded there is played back frame for frame, from its starting progress.
  std::optional<std::filesystem::path> record;
  std::optional<std::filesystem::path> replay;
};

/// The build's version, as --version says it and recordings carry it.
const char* gameVersion();

/// Where the game keeps its data: $XDG_DATA_HOME/tinto, else ~/.local/share/tinto.
std::filesystem::path defaultDataDir();
/// The game's own assets folder (next to the executable's source tree, or TINTO_ASSETS).
std::filesystem::path defaultAssetsDir();
/// Parses the arguments after `run`.
Result<RunOptions> parseRunArgs(const std::vector<std::string>& args);
/// Parses the arguments after `play`: only --assets, --data-dir, --scene and --shadow.
Result<RunOptions> parsePlayArgs(const std::vector<std::string>& args);
/// Runs the game headless on virtual time; 0 on success, 2 on bad input or bad data.
int runHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);
/// What a window front-end returns when no window can open here; it has said why on `out` and
/// touched no data, and `tinto play` plays the headless demo instead.
inline constexpr int kNoWindow = -1;
/// Plays `tinto play` in a window until it closes: 0 then, 2 on bad data, kNoWindow. The game
/// library opens no window itself: each front-end (game/runner/front_end.h) brings its own.
using WindowFrontEnd = int (*)(const RunOptions& options, std::ostream& out, std::ostream& err);
/// The whole command line, with `play` in the window of `window`; returns the exit status.
int tintoMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, WindowFrontEnd window);
/// The game's engine on the data folder of `options`: prefs.json, settings.json, sound.json (the
/// sound switch), analytics.jsonl and log.txt, every game component registered, the music switch
/// set from the settings; nullptr (after a message) when the folder fails.
std::unique_ptr<Engine> makeGameEngine(const RunOptions& options, std::ostream& err);
/// How many threads the game draws its frames on: the cores the process may use, up to 12.
int gameDrawThreads();
/// Writes one message of the game to `err`: "tinto: MESSAGE" as one short line (messageLine).
void sayError(std::ostream& err, std::string_view message);
/// Registers every component kind of the game (engine and game folders).
void registerGameComponents(ComponentRegistry& registry);

}  // namespace tinto
