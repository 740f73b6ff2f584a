// The mixer: what a voice puts into the mix and when, how voices add up, loops, stops, the
// switches, the frame's audio step on the game clock, and the game's own sound files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/io/file_read.h"
#include "support/harness.h"

#include <vorbis/vorbisenc.h>

namespace tinto {
namespace {

namespace fs = std::filesystem;

// A sound of one unchanging level, so the mix a test expects does not depend on where in the sound
// a voice is.
SoundPtr constant(float value, std::size_t length) {
  auto s = std::make_shared<Sound>();
  s->samples.assign(length, value);
  return s;
}

/// 0, 1/length, 2/length, ...: every sample tells where in the sound it is.
SoundPtr ramp(std::size_t length) {
  auto s = std::make_shared<Sound>();
  for (std::size_t i = 0; i < length; ++i) s->samples.push_back(static_cast<float>(i) / static_cast<float>(length));
  return s;
}

// Scales and rounds as the expected output is scaled, so tests can compare samples exactly: 1
// gives 32767 and -1 gives -32767. It does not clip, so a test that expects clipping states the
// limit itself instead of passing a sum beyond 1.
std::int16_t pcm(float v) { return static_cast<std::int16_t>(std::lrint(v * 32767.0f)); }

// GoogleTest builds a fresh fixture for each test, so voices, volumes and switches never carry
// over. A test drives the mixer in one of two ways: through the harness's frames, whose samples
// arrive in `out`, or through render(), which pulls samples directly without moving the game
// clock.
class Mixer : public ::testing::Test {
 protected:
  // Without an output play() gives an empty voice, so it has to be set before a test plays
  // anything.
  Mixer() { h.engine.setAudioOutput(&out); }
  Audio& audio() { return h.engine.audio(); }
  /// Mixes `count` samples straight from the mixer.
  std::vector<std::int16_t> render(std::size_t count) {
    // Each call goes on where the last one stopped. Tests that call it several times add up the
    // counts to know where in a sound they are.
    std::vector<std::int16_t> samples(count);
    audio().render(samples.data(), count);
    return samples;
  }

  testing::Harness h;
  WavRecorder out;
};

TEST_F(Mixer, AOneShotStartsInTheFrameThatPlayedItAndEndsWithItsSound) {
  audio().addSound("beep", ramp(1000));
  h.runUntil(0.1);  // frames at 0, 1/60, ... 6/60
  const std::size_t before = out.samples().size();
  // Seven frames ran, but only six sixtieths of a second passed between the first and the last, so
  // there are six frames' worth of samples.
  EXPECT_EQ(before, static_cast<std::size_t>(6 * Audio::kRate / 60)) << "the clock's samples, and no more";
  const Voice v = audio().play("beep", {0.5f});
  ASSERT_TRUE(v);
  h.frame();
  const auto& s = out.samples();
  // Makes sure the frame added enough samples for the comparison below to mean something.
  ASSERT_GT(s.size(), before + 300);
  for (std::size_t i = 0; i < before; ++i) ASSERT_EQ(s[i], 0) << "silence before, at " << i;
  // Holds while one frame is no longer than the 1000-sample sound. Past that, the formula would
  // keep rising while the mix is silent.
  for (std::size_t i = 0; i < s.size() - before; ++i)
    ASSERT_EQ(s[before + i], pcm(0.5f * static_cast<float>(i) / 1000.0f)) << "the sound from the frame's first sample, at " << i;
  h.runUntil(0.3);
  EXPECT_FALSE(audio().playing(v));
  EXPECT_EQ(audio().voicesPlaying(), 0) << "its voice is free again";
  for (std::size_t i = before + 1000; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << "nothing after its end, at " << i;
}

TEST_F(Mixer, VoicesAddUpAndAreClippedRatherThanWrappedAround) {
  struct Case {
    float a, b, master;
    std::int16_t expect;
  };
  // The limits are symmetric: -1.4 is held at -32767, not at the type's minimum of -32768. In the
  // fourth row 0.9 + 0.9 = 1.8, and half of that is 0.9; clipping before the master volume would
  // give 0.5 instead.
  const std::vector<Case> cases = {
      {0.25f, 0.25f, 1, pcm(0.5f)},      // within range: the sum
      {0.7f, 0.7f, 1, 32767},            // beyond full scale: held at it (a wrap would be negative)
      {-0.7f, -0.7f, 1, -32767},         // and below
      {0.9f, 0.9f, 0.5f, pcm(0.9f)},     // the master volume applies to the sum before the clip
      {0.6f, -0.6f, 1, 0},               // opposite voices cancel
  };
  for (const Case& c : cases) {
    // The previous case rendered 400 samples of its 500-sample sounds, so its voices are still
    // going and would add to this case's sum.
    audio().stopAll();
    audio().setMasterVolume(c.master);
    // Volume changes are spread over kRamp samples. Using them up here means that the comparison
    // can be exact from its first sample.
    render(Audio::kRamp);  // the master volume's ramp
    // The names are the same in every case, so a sound added again has to replace the one before
    // it.
    audio().addSound("a", constant(c.a, 500));
    audio().addSound("b", constant(c.b, 500));
    audio().play("a");
    audio().play("b");
    // Fewer than the 500 samples each sound has, so neither voice ends within the compared range.
    const auto s = render(400);
    for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], c.expect) << c.a << " + " << c.b << " at " << i;
  }
}

TEST_F(Mixer, ALoopComesBackToItsStartUntilItIsStopped) {
  audio().addSound("loop", ramp(100));
  const Voice v = audio().play("loop", {1, true});
  // Ten and a half passes over 100 samples. Sample 99 is 0.99 of full scale and sample 100 must be
  // 0 again, with no gap or repeat at the join. The next sample to come is at position 50.
  const auto s = render(1050);
  for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], pcm(static_cast<float>(i % 100) / 100.0f)) << "at " << i;
  EXPECT_TRUE(audio().playing(v));
  // The handle is dead from here on, but the voice goes on fading for up to kRamp samples. That is
  // why playing() is checked at once and voicesPlaying() only after more rendering.
  audio().stop(v);
  EXPECT_FALSE(audio().playing(v)) << "stopped at once for the game";
  // The fade keeps reading the loop while it lowers the level, so each sample is bounded by the
  // unfaded one at the same place: at i = 10 the position is 1060 % 100 = 60, and the limit is 0.6
  // of full scale.
  const auto fading = render(Audio::kRamp + 10);
  for (std::size_t i = 1; i < fading.size(); ++i)
    ASSERT_LE(std::abs(fading[i]), std::abs(pcm(static_cast<float>((1050 + i) % 100) / 100.0f))) << "a fade, no jump";
  EXPECT_EQ(audio().voicesPlaying(), 0) << "and its voice is free after the fade";
  for (std::int16_t x : render(500)) ASSERT_EQ(x, 0);
  audio().setVolume(v, 1);
  audio().stop(v);
  EXPECT_FALSE(audio().playing(v)) << "an old handle changes nothing";
}

TEST_F(Mixer, WithEveryVoiceBusyTheOldestOneShotMakesRoomButALoopNever) {
  // Nothing is rendered in this test, so no voice can end by itself and free a place.
  audio().addSound("long", constant(0.01f, 100000));
  // Started first, so it is the oldest voice of all. A choice by age alone would take it, which is
  // what the test rules out.
  const Voice loop = audio().play("long", {1, true});
  std::vector<Voice> shots;
  // Counts from 1 because the loop already holds one of the kVoices voices.
  for (int i = 1; i < Audio::kVoices; ++i) shots.push_back(audio().play("long"));
  ASSERT_EQ(audio().voicesPlaying(), Audio::kVoices);
  const Voice extra = audio().play("long");
  ASSERT_TRUE(extra);
  EXPECT_FALSE(audio().playing(shots.front())) << "the oldest one-shot gave its voice";
  EXPECT_TRUE(audio().playing(loop));
  for (std::size_t i = 1; i < shots.size(); ++i) EXPECT_TRUE(audio().playing(shots[i]));
  EXPECT_NE(extra, shots.front()) << "a new handle for the same voice";
}

TEST_F(Mixer, TheSoundSwitchSilencesAtOnceAndTheMusicGoesOnUnderIt) {
  audio().addSound("music", ramp(1000));
  const Voice tune = audio().playMusic("music");
  // Asking for the tune that is already playing returns the same handle instead of starting it
  // over.
  EXPECT_EQ(audio().playMusic("music"), tune) << "the tune playing is kept";
  render(300);
  audio().setSoundOn(false);
  const auto muted = render(Audio::kRamp + 500);
  // The switch ramps down rather than cutting, so only what comes after the first kRamp samples
  // has to be zero.
  for (std::size_t i = Audio::kRamp; i < muted.size(); ++i) ASSERT_EQ(muted[i], 0) << "silent after the ramp, at " << i;
  audio().setSoundOn(true);
  const auto back = render(Audio::kRamp + 10);
  // The position in the tune once the level is back up: 300 samples heard, kRamp + 500 muted and
  // kRamp of rising level, wrapped at the tune's 1000. The last sample of `back` lies 9 further
  // on. That 9 is not wrapped, so a changed kRamp must leave this value at 990 or less.
  const std::size_t at = (300 + Audio::kRamp + 500 + Audio::kRamp) % 1000;
  EXPECT_EQ(back.back(), pcm(static_cast<float>(at + 9) / 1000.0f)) << "the tune ran on while silent";
  EXPECT_TRUE(audio().playing(tune));
}

TEST_F(Mixer, TheMusicSwitchStopsTheTuneAndLeavesTheEffects) {
  audio().addSound("music", constant(0.2f, 1000));
  audio().addSound("chime", constant(0.1f, 1000));
  const Voice tune = audio().playMusic("music");
  // Unlike the sound switch, which only mutes, this one ends the tune: its handle stops playing.
  audio().setMusicOn(false);
  EXPECT_FALSE(audio().playing(tune));
  EXPECT_FALSE(audio().playMusic("music")) << "no new tune either";
  ASSERT_TRUE(audio().play("chime"));
  // The tune would add 0.2 if it were still running, giving 0.3 instead of 0.1.
  EXPECT_EQ(render(10).back(), pcm(0.1f)) << "effects play alone";
}

TEST_F(Mixer, AButtonSoundCanBeReplacedInItsFrameOnly) {
  audio().addSound("tap", constant(0.2f, 5000));
  audio().addSound("no", constant(0.1f, 5000));
  audio().setButtonSound("tap");
  audio().playButtonSound();
  // No sample has been rendered since the tap began, so the tap is dropped and only "no" is left:
  // 0.1, not 0.3.
  audio().playInsteadOfButtonSound("no");
  EXPECT_EQ(render(10).back(), pcm(0.1f)) << "the tap of this click was never heard";
  audio().playButtonSound();
  // These ten samples make the tap heard, which closes the time in which it can be replaced.
  render(10);
  audio().playInsteadOfButtonSound("no");
  // The sum of three voices: the first "no" (0.1), still running because its sound has 5000
  // samples, the second tap (0.2) and the new "no" (0.1).
  EXPECT_EQ(render(10).back(), pcm(0.4f)) << "a tap already heard plays on";
}

TEST_F(Mixer, NoOutputMeansNothingDecodedNothingPlayed) {
  // A harness of its own, because the fixture's already has an output.
  testing::Harness silent;
  EXPECT_FALSE(silent.engine.audio().play("chime")) << "nothing to play into";
  silent.runUntil(0.2);
  EXPECT_TRUE(silent.engine.log().entries().empty()) << "and nothing looked for";
}

// A file that cannot be played is one error naming the path and the file, and plays nothing.
TEST(AudioFiles, AnUnreadableSoundIsOneErrorAndPlaysNothing) {
  // The process id keeps test processes that run at the same time out of each other's folder, and
  // the removal below clears what an interrupted run left behind.
  const fs::path assets = fs::temp_directory_path() / ("tinto-audio-" + std::to_string(::getpid()));
  fs::remove_all(assets);
  fs::create_directories(assets / "sounds");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // engine looks for it.
  std::ofstream(assets / "sounds" / "broken.ogg") << "OggS but not really";
  testing::Harness h(assets);
  WavRecorder out;
  h.engine.setAudioOutput(&out);
  // A damaged file, an absent one, and a name that would lead out of the sounds folder. Each is
  // asked for twice: the failure has to be remembered, or the log would hold six errors instead of
  // three.
  for (const char* path : {"broken", "missing", "../escape"}) {
    EXPECT_FALSE(h.engine.audio().play(path)) << path;
    EXPECT_FALSE(h.engine.audio().play(path)) << path;
  }
  const auto& log = h.engine.log().entries();
  ASSERT_EQ(log.size(), 3u) << "one error each, however often asked";
  EXPECT_NE(log[0].message.find("sound \"broken\""), std::string::npos) << log[0].message;
  EXPECT_NE(log[0].message.find((assets / "sounds" / "broken.ogg").string()), std::string::npos) << log[0].message;
  EXPECT_NE(log[1].message.find((assets / "sounds" / "missing.ogg").string()), std::string::npos) << log[1].message;
  EXPECT_NE(log[2].message.find("../escape"), std::string::npos) << log[2].message;
  // Lets frames send samples to the recorder, so that the silence check has something to look at.
  h.runUntil(0.1);
  for (std::int16_t x : out.samples()) ASSERT_EQ(x, 0);
  fs::remove_all(assets);
}

// A sound is decoded a piece at a time and refused as soon as it runs past the length limit, so a
// small file that would unpack to hours of samples never takes that memory; every prefix of a real
// sound is a shorter sound or an error, never a crash.
TEST(AudioFiles, ASoundPastTheLengthLimitIsRefusedAndACutOneIsSafe) {
  const auto bytes = readRegularFileBytes(testing::sourceDir() / "assets" / "sounds" / "chime.ogg", readLimit::kSound);
  ASSERT_TRUE(bytes) << bytes.error();
  // Only a view into `bytes`, which has to stay alive for all the decoding below.
  const std::string_view file(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto whole = Audio::decode(file);
  ASSERT_TRUE(whole) << whole.error();
  const std::size_t length = (*whole)->samples.size();
  ASSERT_GT(length, 3u * 4096u) << "a sound of several pieces";
  EXPECT_TRUE(Audio::decode(file, length + 4096)) << "within the limit";
  // The second argument is a limit in samples. A quarter of the real length must be refused, while
  // one above the real length is accepted.
  const auto refused = Audio::decode(file, length / 4);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("longer than"), std::string::npos) << refused.error();
  // Starts with an empty input, then cuts every 97 bytes, so the cuts fall at varied places in
  // headers and sound data without trying every length.
  for (std::size_t cut = 0; cut < file.size(); cut += 97) {
    const auto part = Audio::decode(file.substr(0, cut));
    if (part) {
      EXPECT_LE((*part)->samples.size(), length) << cut;
    }
  }
}

// The game's own sounds decode, are mono at the mix rate's length, and are gentle: moderate peaks,
// soft starts, and loops that join without a click.
TEST(AudioFiles, TheGamesSoundsAreGentle) {
  struct Case {
    const char* name;
    bool loop;
  };
  const std::vector<Case> cases = {{"rub", true},  {"whoosh", false},    {"chime", false}, {"fanfare", false},
                                   {"tap", false}, {"no", false},        {"page_turn", false},
                                   {"win", false}, {"fail", false},      {"music", true}};
  for (const Case& c : cases) {
    auto bytes = readRegularFileBytes(testing::sourceDir() / "assets" / "sounds" / (std::string(c.name) + ".ogg"),
                                      readLimit::kSound);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_LT(bytes->size(), 100000u) << c.name << " is small";
    auto sound = Audio::decode({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    ASSERT_TRUE(sound) << c.name << ": " << sound.error();
    const std::vector<float>& s = (*sound)->samples;
    // At least a twentieth of a second. This also keeps the loop over the first 2 ms within the
    // samples.
    ASSERT_GT(s.size(), static_cast<std::size_t>(Audio::kRate / 20)) << c.name;
    float peak = 0, opening = 0;
    for (float x : s) peak = std::max(peak, std::abs(x));
    for (std::size_t i = 0; i < static_cast<std::size_t>(Audio::kRate / 500); ++i) opening = std::max(opening, std::abs(s[i]));
    EXPECT_LT(peak, 0.56f) << c.name << ": at most about -5 dBFS";
    EXPECT_GT(peak, 0.1f) << c.name << ": but heard";
    if (c.loop) {
      EXPECT_LT(std::abs(s.back() - s.front()), 0.08f) << c.name << ": the loop's end runs into its start";
    } else {
      EXPECT_LT(opening, peak * 0.5f) << c.name << ": no sudden start (the first 2 ms stay under half the peak)";
    }
  }
  EXPECT_FALSE(Audio::decode("not an ogg file")) << "garbage is refused";
}

// `seconds` of silence at `rate`, mono, as an OGG Vorbis file: small, however long it lasts.
std::string silentOgg(double seconds, long rate) {
  vorbis_info info;
  vorbis_info_init(&info);
  // Mono at -0.1, the lowest quality the encoder takes, which keeps the file small. The check is
  // an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(vorbis_encode_init_vbr(&info, 1, rate, -0.1f), 0);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet id, tags, books;
  vorbis_analysis_headerout(&dsp, &comment, &id, &tags, &books);
  // Vorbis requires these three header packets first and in this order.
  for (ogg_packet* p : {&id, &tags, &books}) ogg_stream_packetin(&stream, p);
  std::string out;
  ogg_page page;
  // Appends the page just produced. It has to run before the next page is asked for, since the
  // page only points into the stream's own memory. The flush below empties out the headers, so
  // that sound begins on a new page.
  const auto put = [&] {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  };
  while (ogg_stream_flush(&stream, &page)) put();
  const auto total = static_cast<long>(seconds * static_cast<double>(rate));
  // `page` still holds the last header page here, which is not marked as the end, so the loop is
  // entered. It finishes when the page carrying the end mark has been written.
  for (long done = 0; !ogg_page_eos(&page);) {
    // For 600 s at 8000 Hz the total is 4800000: 1171 full pieces of 4096, one of 3584, and then
    // 0, which tells the encoder that no more is coming.
    const long n = std::min(4096L, total - done);
    if (n > 0) std::fill_n(vorbis_analysis_buffer(&dsp, static_cast<int>(n))[0], n, 0.0f);
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));  // 0: the end
    done += n;
    // One write may complete several blocks or none, so blocks, their packets and the resulting
    // pages are each drained in a loop.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) put();
      }
    }
  }
  // Taken down in reverse order of setup: the block before the encoder state it belongs to, and
  // the info last, because the others refer to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// Where each Ogg page of a file starts.
std::vector<std::size_t> pageStarts(const std::string& ogg) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + 27 <= ogg.size();) {
    starts.push_back(at);
    // A page is a 27-byte header, a table whose entry count is in byte 26, and a body whose size
    // is the sum of the entries. Two entries of 255 and 10 make 27 + 2 + 265 = 294 bytes. The
    // casts matter: as a signed char, 255 would count as -1. The input has to be a whole file that
    // begins with a page.
    std::size_t length = 27 + static_cast<unsigned char>(ogg[at + 26]);
    for (std::size_t i = 0; i < static_cast<unsigned char>(ogg[at + 26]); ++i) length += static_cast<unsigned char>(ogg[at + 27 + i]);
    at += length;
  }
  return starts;
}

// Each file here is refused with one error naming its sound, its file and what is wrong, and plays
// nothing: the decoder alone would play a cut file as far as it goes, or a header as a silence, and
// take the memory of as many minutes as the file says.
TEST(AudioFiles, AnEmptyCutOrOverlongSoundIsOneErrorNamingItsFile) {
  const auto real = readRegularFileBytes(testing::sourceDir() / "assets" / "sounds" / "fanfare.ogg", readLimit::kSound);
  ASSERT_TRUE(real) << real.error();
  const std::string fanfare(real->begin(), real->end());
  const std::vector<std::size_t> pages = pageStarts(fanfare);
  // Enough pages for the cuts below to be different: headers only, half the file, and all but the
  // last page.
  ASSERT_GE(pages.size(), 4u);
  // Bytes 6 to 13 of a page hold its position in the sound, which is zero on header pages. The
  // first page with any of them set marks the end of the headers, and later pages are passed over
  // once that is found.
  std::size_t headers = 0;  // the end of the header pages: the first page that holds sound begins there
  for (std::size_t p : pages)
    if (headers == 0 && std::any_of(fanfare.begin() + static_cast<long>(p) + 6, fanfare.begin() + static_cast<long>(p) + 14,
                                     [](char c) { return c != 0; }))
      headers = p;
  ASSERT_GT(headers, 0u);
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"empty", "", "the file is empty"},
      {"headers", fanfare.substr(0, headers), "it is cut short (its stream does not end)"},
      {"half", fanfare.substr(0, fanfare.size() / 2), "it is cut short (its stream does not end)"},
      {"last_page_lost", fanfare.substr(0, pages.back()), "it is cut short (its stream does not end)"},
      {"ten_minutes", silentOgg(600, 8000), "it lasts 600 s, longer than 300 s"},
  };
  const fs::path assets = fs::temp_directory_path() / ("tinto-audio-bad-" + std::to_string(::getpid()));
  fs::remove_all(assets);
  fs::create_directories(assets / "sounds");
  // Binary mode, so that no byte of the sound is changed as a line ending.
  for (const Case& c : cases) std::ofstream(assets / "sounds" / (std::string(c.name) + ".ogg"), std::ios::binary) << c.bytes;
  // The undamaged file is the control: it shows that the others are refused for what was done to
  // them and not for where they lie.
  std::ofstream(assets / "sounds" / "fanfare.ogg", std::ios::binary) << fanfare;
  testing::Harness h(assets);
  WavRecorder out;
  h.engine.setAudioOutput(&out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.bytes.size(), 100000u) << "a small file";
    EXPECT_FALSE(h.engine.audio().play(c.name));
    EXPECT_FALSE(h.engine.audio().play(c.name)) << "asked again";
  }
  EXPECT_TRUE(h.engine.audio().play("fanfare")) << "the whole file plays";
  // The cases were played in the order of the table, so entry i of the log belongs to case i.
  const auto& log = h.engine.log().entries();
  ASSERT_EQ(log.size(), std::size(cases)) << "one error each, however often asked";
  for (std::size_t i = 0; i < log.size(); ++i)
    EXPECT_EQ(log[i].message, "sound \"" + std::string(cases[i].name) + "\" cannot be played: " +
                                  (assets / "sounds" / (std::string(cases[i].name) + ".ogg")).string() + ": " + cases[i].why);
  fs::remove_all(assets);
}

// However many sounds a game names, those decoded at once stay within kMaxCachedSamples: one that
// would pass it is refused like a damaged one.
TEST(AudioFiles, TheSoundsDecodedAtOnceStayWithinTheirBudget) {
  const fs::path assets = fs::temp_directory_path() / ("tinto-audio-many-" + std::to_string(::getpid()));
  fs::remove_all(assets);
  fs::create_directories(assets / "sounds");
  // Within the limit of 300 s for one sound. Two make 480 s and fit the shared 600 s; a third
  // would make 720 s.
  const std::string fourMinutes = silentOgg(240, 8000);
  for (const char* name : {"a", "b", "c"}) std::ofstream(assets / "sounds" / (std::string(name) + ".ogg"), std::ios::binary) << fourMinutes;
  testing::Harness h(assets);
  WavRecorder out;
  h.engine.setAudioOutput(&out);
  const SoundPtr a = h.engine.audio().sound("a"), b = h.engine.audio().sound("b");
  ASSERT_TRUE(a && b);
  // The file was made at 8000 Hz, so this count also shows that decoding converts to the mixer's
  // rate.
  EXPECT_EQ(a->samples.size(), std::size_t{Audio::kRate} * 240);
  EXPECT_EQ(h.engine.audio().sound("c"), nullptr);
  const auto& log = h.engine.log().entries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "sound \"c\" cannot be played: " + (assets / "sounds" / "c.ogg").string() +
                                ": it would take the sounds decoded at once past 600 s");
  fs::remove_all(assets);
}

TEST(AudioFiles, TheRecorderWritesAPlainWav) {
  WavRecorder wav;
  const std::int16_t samples[] = {0, 1000, -1000, 32767};
  wav.write(samples, 4);
  const std::string bytes = wav.wavBytes();
  // A 44-byte header and four samples of two bytes.
  ASSERT_EQ(bytes.size(), 44u + 8u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  // Copies the bytes out because an offset into a string need not be aligned for a 32-bit read.
  // The value is read in the machine's own byte order, which matches a WAV on little-endian
  // machines.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  // The RIFF size leaves out its own tag and size field: 52 - 8 = 44.
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(u32(24), static_cast<std::uint32_t>(Audio::kRate));
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(u32(40), 8u);
  std::int16_t last = 0;
  // The fourth sample lies after the header and three others: 44 + 3 * 2 = 50.
  std::memcpy(&last, bytes.data() + 50, 2);
  EXPECT_EQ(last, 32767);
}

}  // namespace
}  // namespace tinto
