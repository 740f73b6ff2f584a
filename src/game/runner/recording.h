// A child's session, recorded as it is played (`tinto play --record FILE`, the page's #record) and
// played back headless frame for frame (`tinto run --headless --replay FILE`). The text holds what
// the game took from outside, and nothing else: the build's version, the starting scene, the
// language, the settings, the progress and the sound switch as they were at the start, then for
// every frame the screen size when it changed, the packs that arrived, the pointer events, and the
// frame's time step in ticks. One line each:
//
//   tinto-recording 1           the first line
//   version 0.1.0               the build that recorded it (another build refuses it)
//   scene 0 | language en | settings {JSON} | prefs {JSON} | sound on|off
//   prepare N                   pictures prepared a frame before a scene opens (0: all at once)
//   size WxH                    the screen from here on (the first one ends the header)
//   pack NAME                   the pack NAME is here from this frame on
//   down X Y | move X Y | up X Y   a pointer event of the next frame (screen pixels, bottom-left)
//   f DT...                     frames moving the clock on by DT ticks each (DTxN: N frames of DT;
//                               after the first item, +N/-N: the item before's step, N more or less)
//   end                         the session closed; nothing follows
//
// Every line ends with a newline: a last line without one was cut while it was written, and is left out.
//
// Lines starting with `#` and blank lines are skipped. A frame's lines go out together once it has
// run, so a session cut short (a crash, a closed tab) ends at its last whole frame and replays up
// to there. A run of frames with nothing in them folds into one `f DT xN` line of at most a
// second's frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/clock.h"
#include "engine/core/result.h"
#include "engine/io/input_script.h"
#include "engine/io/packs.h"

namespace tinto {

class Engine;

/// The packs a recording names as they arrive: each level's and the shadow mode's.
std::vector<std::string> recordedPacks();

struct RecordedFrame {
  struct Pointer {
    InputEvent::Kind kind = InputEvent::Kind::Down;  // Down, Move or Up
    glm::vec2 at{0};
  };
  Ticks advance = 0;
  std::int64_t repeat = 1;  // the same frame, nothing in it, this many times
  std::optional<glm::ivec2> size;
  std::vector<std::string> packs;
  std::vector<Pointer> pointer;
};

struct Recording {
  std::string version;
  int scene = 0;
  std::string language = "en";
  nlohmann::json settings = nlohmann::json::object();
  nlohmann::json prefs = nlohmann::json::object();
  bool soundOn = true;
  int picturesPerFrame = 0;  // as the engine's setting (the page prepares a level's pictures over frames)
  glm::ivec2 size{1920, 1080};
  std::vector<RecordedFrame> frames;
  bool ended = false;  // the session closed cleanly (an `end` line)
  /// The virtual time of the last frame.
  Ticks length() const;
};

/// Parses a recording; an error names `fileName`, the line and what is wrong with it. A recording
/// of another build than `version` is refused on its version line.
Result<Recording> parseRecording(std::string_view text, const std::string& fileName, const std::string& version);
/// Reads (a regular file within the input script's limit) and parses a recording.
Result<Recording> readRecording(const std::filesystem::path& file, const std::string& version);

/// Writes a session as it runs: the front-end tells it the pointer events it hands the engine and
/// calls frame() after each engine frame; each frame's lines go to the sink then, at once.
class SessionRecorder {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit SessionRecorder(Sink sink) : sink_(std::move(sink)) {}
  /// Flushes what is held back (the sink must outlive the recorder).
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  /// The header: the game as it starts `scene` (before its first frame, before the scene loads).
  void begin(Engine& engine, const std::string& version, int scene);
  /// Watches `packs` for the recorded packs' arrivals (begin() watches the engine's own when none is
  /// given; none watched: every pack counts as here).
  void watch(const AssetPacks* packs) { packs_ = packs; }
  void down(glm::vec2 at) { pointer("down", at); }
  void move(glm::vec2 at) { pointer("move", at); }
  void up(glm::vec2 at) { pointer("up", at); }
  /// After each engine frame: `advance` is the ticks the clock moved on for it.
  void frame(const Engine& engine, Ticks advance);
  /// The empty frames held back go out now (the page's recording() asks, to be whole).
  void flush();
  /// The session closed: the run held back goes out, then `end`.
  void end();

 private:
  void pointer(const char* kind, glm::vec2 at);
  void closeItem();

  Sink sink_;
  const AssetPacks* packs_ = nullptr;
  std::set<std::string> here_;
  glm::ivec2 size_{0, 0};
  std::string pending_;  // this frame's lines so far
  // The frames with nothing in them not written yet: the items so far, and the last one's step
  // and how often it came.
  std::string held_;
  std::int64_t heldFrames_ = 0;
  Ticks step_ = 0;
  std::int64_t repeat_ = 0;
  Ticks lastItem_ = 0;  // the step of the item before in the line being held
  bool ended_ = false;
};

/// The packs as a recording says they arrived: none is here until its `pack` line is reached.
class ReplayedPacks final : public AssetPacks {
 public:
  void arrive(const std::string& pack) { here_.insert(pack); }
  double progress(const std::string& pack) const override { return here_.count(pack) ? 1 : 0; }
  void want(const std::string&) override {}
  bool failing(const std::string&) const override { return false; }

 private:
  std::set<std::string> here_;
};

}  // namespace tinto
