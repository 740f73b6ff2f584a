// What a run sounds like, heard through the runner's --audio WAV as a real process: a scripted rub
// of level 1's first step with the music off, and the child's sound switch across runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/audio/audio.h"
#include "support/process.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

/// The samples of a 16-bit mono WAV the runner wrote, as -1..1.
std::vector<double> readWav(const fs::path& file) {
  const std::string bytes = testing::readText(file);
  std::vector<double> out;
  if (bytes.size() < 44 || bytes.substr(0, 4) != "RIFF" || bytes.substr(36, 4) != "data") {
    ADD_FAILURE() << file << " is not the runner's WAV";
    return out;
  }
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    std::int16_t s = 0;
    std::memcpy(&s, bytes.data() + at, 2);
    out.push_back(static_cast<double>(s) / 32768.0);
  }
  return out;
}

/// Of the samples from `from` to `to` seconds: their RMS.
double rms(const std::vector<double>& s, double from, double to) {
  const auto a = static_cast<std::size_t>(from * Audio::kRate), b = std::min(s.size(), static_cast<std::size_t>(to * Audio::kRate));
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += s[i] * s[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

/// Of the samples from `from` to `to` seconds: the amplitude of the tone at `hz` (Goertzel).
double tone(const std::vector<double>& s, double from, double to, double hz) {
  const auto a = static_cast<std::size_t>(from * Audio::kRate), b = std::min(s.size(), static_cast<std::size_t>(to * Audio::kRate));
  const double k = 2 * std::cos(2 * M_PI * hz / Audio::kRate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = a; i < b; ++i) {
    const double s0 = s[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return b > a ? 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / static_cast<double>(b - a) : 0.0;
}

class AudioRun : public testing::TempFolderTest {
 protected:
  testing::Outcome run(const std::string& args) {
    return testing::runTinto(dir, "run --headless --data-dir " + (dir / "data").string() + " " + args);
  }
  void writeInput(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  nlohmann::json fieldsOf(const fs::path& dumpFile, const std::string& path, const std::string& type) {
    const auto dump = nlohmann::json::parse(testing::readText(dumpFile));
    for (const auto& o : dump["objects"])
      for (std::size_t i = 0; o["path"] == path && i < o["components"].size(); ++i)
        if (o["components"][i] == type) return o["fields"][i];
    ADD_FAILURE() << "no " << type << " on " << path << " in " << dumpFile;
    return nullptr;
  }
};

TEST_F(AudioRun, AScriptedRubIsSilentUntilThePressThenRubsAndChimesWhenTheStepIsDone) {
  fs::create_directories(dir / "data");
  std::ofstream(dir / "data" / "settings.json") << R"({"music": false})";
  const fs::path input = fs::path(TINTO_SOURCE_DIR) / "tests/fixtures/input/level1-step1.txt";
  // The step's mask, every 0.05 s of the strokes: the dump that first shows it closed is the step done.
  std::string dumps;
  for (int k = 90; k <= 180; ++k) dumps += " --dump " + std::to_string(k * 0.05) + ":" + (dir / ("d" + std::to_string(k) + ".json")).string();
  const testing::Outcome r = run("--seconds 9 --input " + input.string() + " --audio " + (dir / "run.wav").string() + dumps);
  ASSERT_EQ(r.status, 0) << r.err;
  double done = 0;
  for (int k = 90; k <= 180 && done == 0; ++k)
    if (fieldsOf(dir / ("d" + std::to_string(k) + ".json"), "Canvas/UIPanel/Top/Top01", "TestMask")["isStartEraser"] == false)
      done = k * 0.05;
  ASSERT_GT(done, 4.5) << "the strokes finish the step";

  const std::vector<double> wav = readWav(dir / "run.wav");
  ASSERT_EQ(wav.size(), static_cast<std::size_t>(9 * Audio::kRate)) << "one sample per 1/22050 s of the run";
  // The level select with the music off is silent; its first press (level 1, at 1.0 s) taps.
  EXPECT_EQ(rms(wav, 0, 0.95), 0.0) << "silence before the first press";
  EXPECT_GT(rms(wav, 0.98, 1.1), 0.01) << "the press taps";
  // Each stroke before the step is done rubs while the finger moves, and stops with its release.
  std::ifstream lines(input);
  std::vector<std::pair<double, double>> strokes;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    double t = 0;
    std::string kind;
    if (!(in >> t >> kind)) continue;
    if (kind == "down") strokes.push_back({t, 0});
    if (kind == "up" && !strokes.empty()) strokes.back().second = t;
  }
  ASSERT_GE(strokes.size(), 5u);
  int heard = 0;
  for (std::size_t i = 0; i + 1 < strokes.size() && strokes[i + 1].first < done - 0.1; ++i) {
    const auto [down, up] = strokes[i];
    EXPECT_GT(rms(wav, down + 0.05, up - 0.02), 0.01) << "rubbing during the stroke from " << down << " s";
    EXPECT_LT(rms(wav, up + 0.025, strokes[i + 1].first), 0.001) << "and quiet after its release at " << up << " s";
    ++heard;
  }
  EXPECT_GE(heard, 4);
  // The chime (its first bell, E6) rings right after the step is done, well above anything before.
  const double e6 = 1318.51;
  const double chime = tone(wav, done - 0.05, done + 0.25, e6);
  double before = 0;
  for (double t = strokes[0].first; t + 0.3 < done - 0.1; t += 0.1) before = std::max(before, tone(wav, t, t + 0.3, e6));
  EXPECT_GT(chime, 0.02) << "the chime at " << done << " s";
  EXPECT_GT(chime, 10 * before) << "and no such tone while rubbing";
}

// The mix moves on with virtual time, so a run sounds the same every time, music and all.
TEST_F(AudioRun, TheSameRunSoundsTheSameBitForBit) {
  std::string wavs[2];
  for (int i = 0; i < 2; ++i) {
    fs::remove_all(dir / "data");
    const fs::path wav = dir / ("run" + std::to_string(i) + ".wav");
    const testing::Outcome r = run("--autoplay --seconds 8 --audio " + wav.string());
    ASSERT_EQ(r.status, 0) << r.err;
    wavs[i] = testing::readText(wav);
  }
  EXPECT_EQ(wavs[0], wavs[1]);
  EXPECT_GT(rms(readWav(dir / "run0.wav"), 0, 8), 0.01) << "and it is not silence";
}

TEST_F(AudioRun, TheSoundSwitchStaysOffAcrossRunsAndTheClearAllLeavesIt) {
  const std::string select = "--scene 1 --seconds 1 ";
  writeInput("mute.txt", "0.5 tap Canvas/UIPanel/SoundBtn\n");
  writeInput("clear.txt", "0.5 tap Canvas/UIPanel/ResetBtn\n0.7 tap Canvas/UIPanel/GalleryBtn\n");
  const fs::path sound = dir / "data" / "sound.json";

  auto first = run(select + "--input " + (dir / "mute.txt").string() + " --dump 0.2:" + (dir / "before.json").string() +
                   " --dump 0.9:" + (dir / "after.json").string());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(fieldsOf(dir / "before.json", "Canvas/UIPanel/SoundBtn", "SoundButton")["soundOn"], true) << "on at first";
  EXPECT_EQ(fieldsOf(dir / "after.json", "Canvas/UIPanel/SoundBtn", "SoundButton")["soundOn"], false) << "off at once";
  EXPECT_EQ(nlohmann::json::parse(testing::readText(sound)), nlohmann::json({{"sound", 0}}));

  // The next run starts silent, with the music on by default; the clear-all empties the progress only.
  auto second = run(select + "--input " + (dir / "clear.txt").string() + " --audio " + (dir / "muted.wav").string() +
                    " --dump 0.2:" + (dir / "restart.json").string());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(fieldsOf(dir / "restart.json", "Canvas/UIPanel/SoundBtn", "SoundButton")["soundOn"], false);
  const std::vector<double> muted = readWav(dir / "muted.wav");
  ASSERT_FALSE(muted.empty());
  EXPECT_EQ(rms(muted, 0, 1), 0.0) << "no music and no taps while the sound is off";
  EXPECT_EQ(nlohmann::json::parse(testing::readText(dir / "data" / "prefs.json")), nlohmann::json::object())
      << "the clear-all emptied the progress";
  EXPECT_EQ(nlohmann::json::parse(testing::readText(sound)), nlohmann::json({{"sound", 0}})) << "but not the switch";

  // Turned on again, the run sounds: the music plays under the select.
  auto third = run(select + "--input " + (dir / "mute.txt").string() + " --audio " + (dir / "on.wav").string());
  ASSERT_EQ(third.status, 0) << third.err;
  const std::vector<double> on = readWav(dir / "on.wav");
  EXPECT_EQ(rms(on, 0, 0.45), 0.0) << "still off until the press";
  EXPECT_GT(rms(on, 0.6, 1), 0.005) << "then the tune and the tap";
  EXPECT_EQ(nlohmann::json::parse(testing::readText(sound)), nlohmann::json({{"sound", 1}}));
}

// The switch's file read the way the progress keys are read: a whole number, as a number or as
// text, 0 off and anything else on; what is not a whole number is one error naming the file and
// what it holds, and the sound is on.
TEST_F(AudioRun, TheSoundSwitchReadsWholeNumbersAndNamesWhatItCannotRead) {
  struct Case {
    std::string file;
    bool on;
    std::string error;  // "" for none
  };
  const Case cases[] = {
      {R"({"sound": 0})", false, ""},       {R"({"sound": 0.0})", false, ""},
      {R"({"sound": "0"})", false, ""},     {R"({"sound": " 0.0 "})", false, ""},
      {R"({"sound": 1})", true, ""},        {R"({"sound": "1"})", true, ""},
      {R"({"sound": 1.0})", true, ""},      {"{}", true, ""},
      {R"({"sound": 0.5})", true, "\"sound\" holds 0.5, not 0 (off) or 1 (on); the sound is on"},
      {R"({"sound": "off\u001b[2J"})", true, "\"sound\" holds \"off\\x1b[2J\", not 0 (off) or 1 (on)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "sound.json") << c.file;
    const auto r = run("--scene 1 --seconds 0.3 --dump 0.2:" + (dir / "d.json").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fieldsOf(dir / "d.json", "Canvas/UIPanel/SoundBtn", "SoundButton")["soundOn"], c.on);
    if (c.error.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find((dir / "data" / "sound.json").string() + ": " + c.error), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace tinto
