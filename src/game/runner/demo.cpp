#include "game/runner/demo.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <system_error>

#include "engine/core/printable.h"
#include "engine/io/file_write.h"

namespace tinto {

namespace fs = std::filesystem;

const std::vector<DemoStep>& demoSteps() {
  // The scripted player (--autoplay) plays: it presses level 1 half a second after the level select
  // appears (0.3 s), and rubs each step's grey once its mask is placed. The pictures are taken at
  // moments of level 1 that this timeline of the game gives.
  static const std::vector<DemoStep> steps = {
      {0.1, "", "launch"},     {0.7, "", "select"},      {1.0, "", "pressed"},    {2.3, "", "fly-in"},
      {3.5, "", "outline"},    {4.2, "", "rubbing"},     {5.6, "", "step-1-done"}, {9.0, "", "step-2"},
      {13.0, "", "step-3"},    {17.0, "", "step-4"},     {20.5, "", "step-5"},    {22.2, "", "finish"},
      {24.95, "", "finish-buttons"},
  };
  return steps;
}

std::string demoInputScript(const std::vector<DemoStep>& steps) {
  std::ostringstream s;
  s << "# The demo of `tinto play`: what a child does, one event a line (T seconds, then the event).\n";
  for (const DemoStep& step : steps)
    if (!step.input.empty()) s << step.time << ' ' << step.input << '\n';
  return s.str();
}

std::vector<std::string> demoShotNames(const std::vector<DemoStep>& steps) {
  std::vector<std::string> names;
  for (const DemoStep& step : steps) {
    if (step.shot.empty()) continue;
    const std::size_t n = names.size() + 1;
    names.push_back((n < 10 ? "0" : "") + std::to_string(n) + "-" + step.shot + ".png");
  }
  return names;
}

namespace {

// A headless run of the scripted player on `base`'s assets, data folder, scene, frame time and size.
RunOptions scriptedRunOf(const RunOptions& base) {
  RunOptions o;
  o.headless = true;
  o.assets = base.assets;
  o.dataDir = base.dataDir;
  o.scene = base.scene;
  o.dt = base.dt;
  o.size = base.size;
  o.autoplay = true;
  return o;
}

}  // namespace

RunOptions demoRunOptions(const RunOptions& base, const std::vector<DemoStep>& steps, const fs::path& folder) {
  RunOptions o = scriptedRunOf(base);
  o.input = folder / "input.txt";
  const std::vector<std::string> names = demoShotNames(steps);
  double end = 0;
  std::size_t shot = 0;
  for (const DemoStep& step : steps) {
    end = std::max(end, step.time);
    if (!step.shot.empty()) o.screenshots.push_back({step.time, folder / names[shot++]});
  }
  o.seconds = end + 0.1;  // a little past the last step, so its frame surely runs
  return o;
}

namespace {

// The demo's data folder (a fresh temporary one unless one was named) and its pictures' folder.
Result<fs::path> prepareDemoFolder(RunOptions& options, bool dataDirGiven) {
  if (!dataDirGiven) {
    auto folder = freshTemporaryFolder();
    if (!folder) return Error{folder.error()};
    options.dataDir = *folder;
  }
  const fs::path folder = options.dataDir / "demo";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{"cannot create the demo folder " + printable(folder.string()) + " (" + ec.message() + ")"};
  return folder;
}

void sayWhere(std::ostream& out, const RunOptions& options, bool dataDirGiven, const std::string& what) {
  out << "tinto: playing " << what << " headless; its data in " << printable(options.dataDir.string())
      << (dataDirGiven ? "" : " (a fresh folder: your own progress is untouched)") << "\n";
}

}  // namespace

Result<fs::path> freshTemporaryFolder(const std::string& prefix) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return Error{"no temporary folder (" + ec.message() + ")"};
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return Error{"cannot make a folder in " + printable(base.string())};
  return fs::path(pattern);
}

int runDemo(RunOptions options, bool dataDirGiven, std::ostream& out, std::ostream& err) {
  auto prepared = prepareDemoFolder(options, dataDirGiven);
  if (!prepared) {
    sayError(err, prepared.error());
    return 2;
  }
  const fs::path folder = *prepared;
  const std::vector<DemoStep>& steps = demoSteps();
  const RunOptions demo = demoRunOptions(options, steps, folder);
  if (auto written = writeFileAtomically(*demo.input, demoInputScript(steps)); !written) {
    sayError(err, "cannot write " + printable(demo.input->string()) + ": " + written.error());
    return 2;
  }
  std::ostringstream what;
  what << "a " << demo.seconds << " s demo";
  sayWhere(out, options, dataDirGiven, what.str());
  const int status = runHeadless(demo, out, err);
  if (status != 0) return status;
  out << "tinto: the demo's pictures are in " << printable(folder.string()) << "\n";
  for (const std::string& name : demoShotNames(steps)) out << "  " << name << "\n";
  return 0;
}

int runShadowDemo(RunOptions options, bool dataDirGiven, std::ostream& out, std::ostream& err) {
  auto prepared = prepareDemoFolder(options, dataDirGiven);
  if (!prepared) {
    sayError(err, prepared.error());
    return 2;
  }
  RunOptions demo = scriptedRunOf(options);
  demo.seconds = 600;  // a bound: the run ends when every level is won
  demo.momentShots = *prepared;
  demo.untilShadowRound = true;
  sayWhere(out, options, dataDirGiven, "the shadow mode's demo");
  out << "tinto: the demo's pictures go into " << printable(prepared->string()) << "\n";
  return runHeadless(demo, out, err);
}

}  // namespace tinto
