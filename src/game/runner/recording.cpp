#include "game/runner/recording.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

#include "engine/audio/audio.h"
#include "engine/core/decimal.h"
#include "engine/core/printable.h"
#include "engine/io/file_read.h"
#include "engine/io/prefs.h"
#include "engine/io/settings.h"
#include "engine/runtime/engine.h"
#include "engine/text/strings.h"

namespace tinto {

namespace {

constexpr std::string_view kMagic = "tinto-recording 1";
// A run of empty frames is written at least once a second, so a session cut short loses no more.
constexpr std::int64_t kLongestRun = 60;
// Bounds that no real session comes near: a frame moves the clock on by at most a second (a window
// moves it by at most 0.1 s), and a session lasts at most a day, as --seconds does.
constexpr Ticks kLongestStep = kTicksPerSecond;
constexpr Ticks kLongestSession = 86400 * kTicksPerSecond;
constexpr int kMostPixels = 16384;

template <typename Int>
std::optional<Int> wholeField(std::string_view field) {
  Int value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::optional<float> coordinate(std::string_view field) {
  double value = 0;
  const auto [end, ec] = readDouble(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value) ||
      std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return std::nullopt;
  return static_cast<float>(value);
}

std::optional<glm::ivec2> screenSize(std::string_view field) {
  const std::size_t x = field.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = wholeField<int>(field.substr(0, x)), h = wholeField<int>(field.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMostPixels || *h > kMostPixels) return std::nullopt;
  return glm::ivec2(*w, *h);
}

std::optional<nlohmann::json> jsonObject(std::string_view text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// The store as JSON, each value with its type: ints as integers, floats as their shortest decimal.
nlohmann::json storeJson(const Prefs& prefs) {
  nlohmann::json out = nlohmann::json::object();
  for (const std::string& key : prefs.keys()) {
    const Prefs::Value* value = prefs.find(key);
    if (value == nullptr) continue;
    if (const auto* i = std::get_if<std::int32_t>(value)) out[key] = *i;
    else if (const auto* f = std::get_if<float>(value)) out[key] = shortestDecimal(*f);
    else out[key] = std::get<std::string>(*value);
  }
  return out;
}

std::string coordinateText(float v) { return shortestText(shortestDecimal(v)); }

}  // namespace

std::vector<std::string> recordedPacks() {
  std::vector<std::string> packs;
  for (int level = 1; level <= 5; ++level) packs.push_back(levelPack(level));
  packs.emplace_back(kShadowPack);
  return packs;
}

Ticks Recording::length() const {
  Ticks t = 0;
  for (const RecordedFrame& f : frames) t += f.advance * f.repeat;
  return t;
}

Result<Recording> parseRecording(std::string_view text, const std::string& fileName, const std::string& version) {
  Recording rec;
  text = withoutByteOrderMark(text);
  int lineNumber = 0;
  bool magic = false, sized = false, versioned = false;
  Ticks total = 0;
  RecordedFrame next;  // the lines of the frame still to come
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t newline = text.find('\n');
    // Every line is written whole with its newline: a last line without one was cut mid-write.
    if (newline == std::string_view::npos) break;
    const std::string_view line = trimBlanks(text.substr(0, newline));
    text = text.substr(newline + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto fault = [&](const std::string& why) {
      return Error{fileName + ":" + std::to_string(lineNumber) + ": " + why + " (got \"" + printable(line) + "\")"};
    };
    if (!magic) {
      if (line != kMagic) return fault("not a tinto recording: the first line must be \"" + std::string(kMagic) + "\"");
      magic = true;
      continue;
    }
    if (rec.ended) return fault("a line after the end line");
    std::string_view rest = line;
    const std::string_view word = nextField(rest);
    const bool header = word == "version" || word == "scene" || word == "language" || word == "settings" ||
                        word == "prefs" || word == "sound" || word == "prepare";
    if (header) {
      if (sized) return fault("\"" + std::string(word) + "\" belongs before the first size line");
      if (word == "version") {
        if (rest != version)
          return fault("a recording of tinto " + printable(rest) + "; this is tinto " + version +
                       " (a session replays only on the build that recorded it)");
        rec.version = rest;
        versioned = true;
      } else if (word == "scene") {
        const auto scene = wholeField<int>(rest);
        if (!scene || *scene < 0) return fault("scene takes a build index");
        rec.scene = *scene;
      } else if (word == "language") {
        if (rest.empty()) return fault("language needs a language tag");
        rec.language = rest;
      } else if (word == "settings" || word == "prefs") {
        auto object = jsonObject(rest);
        if (!object) return fault(std::string(word) + " takes a JSON object on its line");
        (word == "settings" ? rec.settings : rec.prefs) = std::move(*object);
      } else if (word == "prepare") {
        const auto count = wholeField<int>(rest);
        if (!count || *count < 0) return fault("prepare takes a number of pictures a frame (0: all at once)");
        rec.picturesPerFrame = *count;
      } else {
        if (rest != "on" && rest != "off") return fault("sound takes on or off");
        rec.soundOn = rest == "on";
      }
      continue;
    }
    if (!versioned) return fault("the version line must come before the session");
    if (word == "size") {
      const auto size = screenSize(rest);
      if (!size) return fault("size takes WxH in pixels, each from 1 to " + std::to_string(kMostPixels));
      if (!sized) rec.size = *size;
      else next.size = *size;
      sized = true;
      continue;
    }
    if (!sized) return fault("the first size line must come before the session");
    if (word == "pack") {
      if (rest.empty()) return fault("pack needs a pack's name");
      next.packs.emplace_back(rest);
    } else if (word == "down" || word == "move" || word == "up") {
      const std::string_view xs = nextField(rest), ys = nextField(rest);
      const auto x = coordinate(xs), y = coordinate(ys);
      if (!x || !y || !rest.empty()) return fault(std::string(word) + " takes X Y: two numbers");
      const auto kind = word == "down" ? InputEvent::Kind::Down : word == "move" ? InputEvent::Kind::Move : InputEvent::Kind::Up;
      next.pointer.push_back({kind, {*x, *y}});
    } else if (word == "f") {
      if (rest.empty()) return fault("f takes a frame's step in ticks");
      // Each item one frame's step, or a step repeated N times (DTxN); what came before the line
      // belongs to its first frame.
      Ticks previous = 0;
      bool first = true;
      while (!rest.empty()) {
        const std::string_view item = nextField(rest);
        const std::size_t x = item.find('x');
        std::string_view number = item.substr(0, x);
        // +N or -N: the item before's step, N more or less.
        const int sign = number.starts_with('+') ? 1 : number.starts_with('-') ? -1 : 0;
        if (sign != 0 && first) return fault("the first step of an f line is a whole step, not a difference");
        if (sign != 0) number.remove_prefix(1);
        auto advance = number.starts_with('+') || number.starts_with('-') ? std::nullopt : wholeField<Ticks>(number);
        if (advance && sign != 0) advance = *advance > kLongestStep ? -1 : previous + sign * *advance;
        if (!advance || *advance < 0 || *advance > kLongestStep)
          return fault("f takes frames' steps in ticks, each from 0 to " + std::to_string(kLongestStep) +
                       " (DTxN: N frames of DT; +N, -N: the step before's, N more or less)");
        std::int64_t repeat = 1;
        if (x != std::string_view::npos) {
          const auto n = wholeField<std::int64_t>(item.substr(x + 1));
          if (!n || *n < 1) return fault("a run of frames is DTxN with N at least 1");
          repeat = *n;
        }
        if (repeat > kLongestSession || (*advance > 0 && repeat > (kLongestSession - total) / *advance))
          return fault("the session runs past a day");
        total += *advance * repeat;
        previous = *advance;
        first = false;
        next.advance = *advance;
        next.repeat = repeat;
        rec.frames.push_back(std::move(next));
        next = {};
      }
    } else if (word == "end") {
      if (!rest.empty()) return fault("end takes nothing after it");
      rec.ended = true;
    } else {
      return fault("unknown line \"" + printable(word) + "\" (expected size, pack, down, move, up, f or end)");
    }
  }
  // An empty or headless file names its last line: where the rest is missing.
  const auto missing = [&](const std::string& what) {
    return Error{fileName + ":" + std::to_string(std::max(lineNumber, 1)) + ": " + what};
  };
  if (!magic) return missing("not a tinto recording: it is empty");
  if (!versioned) return missing("the recording ends before its version line");
  if (!sized) return missing("the recording ends before its size line");
  // Lines after the last whole frame belong to a frame that never ran: the session was cut there.
  return rec;
}

Result<Recording> readRecording(const std::filesystem::path& file, const std::string& version) {
  auto text = readRegularFile(file, readLimit::kInputScript);
  if (!text) return Error{text.error()};
  return parseRecording(*text, file.string(), version);
}

// A session that ends without end() (the game stopped on bad data) keeps its last frames.
SessionRecorder::~SessionRecorder() { flush(); }

void SessionRecorder::begin(Engine& engine, const std::string& version, int scene) {
  std::string head = "# tinto: a session as it was played; replay it with tinto run --headless --replay FILE\n";
  head += std::string(kMagic) + "\n";
  head += "version " + version + "\n";
  head += "scene " + std::to_string(scene) + "\n";
  head += "language " + engine.strings().language() + "\n";
  head += "settings " + engine.settings().all().dump() + "\n";
  head += "prefs " + storeJson(engine.prefs()).dump() + "\n";
  head += std::string("sound ") + (engine.audio().soundOn() ? "on" : "off") + "\n";
  head += "prepare " + std::to_string(engine.picturesPerFrame()) + "\n";
  if (!packs_) packs_ = &engine.packs();
  size_ = engine.screenSize();
  head += "size " + std::to_string(size_.x) + "x" + std::to_string(size_.y) + "\n";
  sink_(head);
}

void SessionRecorder::pointer(const char* kind, glm::vec2 at) {
  pending_ += std::string(kind) + " " + coordinateText(at.x) + " " + coordinateText(at.y) + "\n";
}

// The empty frames held back, as items of one `f` line: a step, with xN when it repeats.
// After the line's first item, a step is written as its difference from the item before (+72,
// -73): a frame's time wavers by tens of ticks around the display's, so that is half the bytes.
void SessionRecorder::closeItem() {
  if (repeat_ == 0) return;
  if (held_.empty()) held_ += " " + std::to_string(step_);
  else held_ += std::string(step_ >= lastItem_ ? " +" : " -") + std::to_string(step_ >= lastItem_ ? step_ - lastItem_ : lastItem_ - step_);
  if (repeat_ > 1) held_ += "x" + std::to_string(repeat_);
  lastItem_ = step_;
  repeat_ = 0;
}

void SessionRecorder::flush() {
  if (ended_) return;
  closeItem();
  if (held_.empty()) return;
  sink_("f" + held_ + "\n");
  held_.clear();
  heldFrames_ = 0;
}

void SessionRecorder::frame(const Engine& engine, Ticks advance) {
  if (ended_) return;
  std::string head;
  if (const glm::ivec2 size = engine.screenSize(); size != size_) {
    size_ = size;
    head += "size " + std::to_string(size.x) + "x" + std::to_string(size.y) + "\n";
  }
  for (const std::string& pack : recordedPacks()) {
    if (here_.count(pack) || (packs_ && packs_->progress(pack) < 1)) continue;
    here_.insert(pack);
    head += "pack " + pack + "\n";
  }
  if (head.empty() && pending_.empty()) {
    if (repeat_ > 0 && step_ != advance) closeItem();
    step_ = advance;
    ++repeat_;
    if (++heldFrames_ >= kLongestRun) flush();
    return;
  }
  flush();
  sink_(head + pending_ + "f " + std::to_string(advance) + "\n");
  pending_.clear();
}

void SessionRecorder::end() {
  if (ended_) return;
  flush();
  ended_ = true;
  sink_("end\n");
}

}  // namespace tinto
