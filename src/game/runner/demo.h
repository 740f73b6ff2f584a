// The headless demo of `tinto play` where no window can open: the headless runner plays a short
// scripted session and leaves numbered screenshots of its good moments to look at. The session is
// one timeline of steps (a tap, a picture), so a new part of the game is one more line. Unless a
// data folder is named, the demo keeps its record in a fresh temporary folder, so it never touches
// a child's real progress.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "game/runner/runner.h"

namespace tinto {

/// One moment of the demo: an input line for the runner ("tap PATH", "down X Y", ...) and/or a
/// screenshot named `shot`.
struct DemoStep {
  double time = 0;
  std::string input;
  std::string shot;
};

/// The demo's timeline, in time order.
const std::vector<DemoStep>& demoSteps();
/// The runner's input script for `steps` (one "T EVENT" line per step with input).
std::string demoInputScript(const std::vector<DemoStep>& steps);
/// The screenshot file names of `steps` in order: "01-launch.png", "02-select.png", ...
std::vector<std::string> demoShotNames(const std::vector<DemoStep>& steps);
/// Headless run options for the demo on `base`'s assets, size and data folder, writing its input
/// script and pictures into `folder`.
RunOptions demoRunOptions(const RunOptions& base, const std::vector<DemoStep>& steps,
                          const std::filesystem::path& folder);
/// Plays the demo: in `options.dataDir` when `dataDirGiven`, else in a fresh temporary folder;
/// prints the pictures' folder and names; the runner's exit status.
int runDemo(RunOptions options, bool dataDirGiven, std::ostream& out, std::ostream& err);
/// The shadow mode's demo, in the same kind of folder: the scripted player wins every level of the
/// mode, and a picture of each level in play and of each win panel goes into demo/.
int runShadowDemo(RunOptions options, bool dataDirGiven, std::ostream& out, std::ostream& err);
/// A new, empty folder of our own under the system's temporary folder, named `prefix` and six
/// random characters.
Result<std::filesystem::path> freshTemporaryFolder(const std::string& prefix = "tinto-demo-");

}  // namespace tinto
