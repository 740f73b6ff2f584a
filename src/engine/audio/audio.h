// The audio service: a small mixer of our own that the game scripts reach through the engine
// (`engine().audio().play("chime")`). Its rules:
//   - Sounds are OGG Vorbis files under `assets/sounds/` by resource path ("chime" →
//     `assets/sounds/chime.ogg`), decoded once by libvorbis to mono at the mix rate, a piece at
//     a time, and cached by path. A sound lasts at most kMaxSamples (five minutes: its stream's
//     last page says how long it is, before any of it is decoded), and all the sounds decoded at
//     once at most kMaxCachedSamples. A file that is missing, empty, damaged, cut short (its stream
//     does not end), holds no sound or is too long is one logged error naming the path and the
//     file; it plays nothing, and asking again says nothing more.
//   - A few voices (kVoices) play at once. A one-shot frees its voice at its end; a loop plays until
//     stopped. With every voice busy, a new sound takes the voice of the oldest one-shot; a loop is
//     never taken. A voice is named by a handle (slot + generation): a handle to a voice that has
//     ended or was taken reads as not playing, and stopping or changing it does nothing.
//   - Each voice has a volume, the mix a master volume; volume changes and stops ramp over kRamp
//     samples, so that nothing clicks. The mix is summed in floats and clipped to 16 bits: voices
//     that add up beyond full scale are held at it, never wrapped around.
//   - Music is a loop on its own bus: playMusic keeps one tune going across scenes (asking again for
//     the one playing changes nothing). The music switch (a deployment setting) stops the tune
//     and refuses new ones; effects still play. The sound switch (the child's, on the level select)
//     silences everything at once; voices go on running, so the music picks up where it would be.
//     The sound switch is kept in a store of its own (the app opens `sound.json`), never in the
//     progress record.
//   - Buttons sound as they click: the app names the sound (setButtonSound), and a handler that
//     has a sound of its own for the click (a locked level's "no") plays it instead with
//     playInsteadOfButtonSound, which silences the click of the same frame before it is heard.
//   - The mix moves on with the game clock, not the device's: each frame, after the updates,
//     tweens and routines, renders the samples from the previous frame's time to this frame's
//     (time × kRate, rounded down), so a sound started during a frame begins at the start of that
//     frame's stretch, and a headless run renders the same samples on every machine. The samples
//     go to the output the app attached (a device, the page, a WAV recorder). Without an output
//     nothing is decoded or mixed and play() returns an empty handle: the game plays silently.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/result.h"
#include "engine/io/prefs.h"

namespace tinto {

class Resources;

/// A decoded sound: mono samples in -1..1 at the mix rate.
struct Sound {
  std::vector<float> samples;
};
using SoundPtr = std::shared_ptr<const Sound>;

/// Where the mix goes: 16-bit mono samples at Audio::kRate, handed over once a frame.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void write(const std::int16_t* samples, std::size_t count) = 0;
};

/// A playing voice; the all-zero handle is empty.
struct Voice {
  std::uint32_t slot = 0;  // index + 1
  std::uint32_t generation = 0;
  explicit operator bool() const { return slot != 0; }
  friend bool operator==(const Voice&, const Voice&) = default;
};

enum class Bus { Effects, Music };

struct PlayOptions {
  float volume = 1;
  bool loop = false;
  Bus bus = Bus::Effects;
};

class Audio {
 public:
  static constexpr int kRate = 22050;
  static constexpr int kVoices = 8;
  static constexpr int kRamp = 256;  // samples a volume change or a stop takes (about 12 ms)
  static constexpr std::size_t kMaxSamples = std::size_t{kRate} * 300;  // five minutes: longer is refused
  static constexpr std::size_t kMaxCachedSamples = std::size_t{kRate} * 600;  // all the sounds decoded

  /// Sounds are found through `resources` (its assets folder); faults go to `log`.
  Audio(const Resources& resources, Log& log);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  /// Attaches the output the mix goes to (nullptr: none, the game is silent).
  void setOutput(AudioOutput* output) { output_ = output; }
  bool hasOutput() const { return output_ != nullptr; }

  /// Starts the sound at `path`; an empty handle when there is no output or the sound cannot be read.
  Voice play(const std::string& path, PlayOptions options = {});
  /// Keeps the tune at `path` looping on the music bus; the one already playing if it is that tune.
  Voice playMusic(const std::string& path, float volume = 1);
  /// The sound every button click makes ("" for none).
  void setButtonSound(std::string path) { buttonSound_ = std::move(path); }
  /// A button was clicked: its sound starts.
  void playButtonSound();
  /// Plays `path` for the click that is being handled, in place of the button sound, if that has
  /// not yet been heard.
  Voice playInsteadOfButtonSound(const std::string& path, PlayOptions options = {});
  /// Stops a voice (with a short fade).
  void stop(Voice voice);
  /// Stops every voice at once (no fade).
  void stopAll();
  /// Sets a voice's volume (0..1), reached over kRamp samples.
  void setVolume(Voice voice, float volume);
  /// True while the voice plays (a stopped voice is not playing, even while it fades).
  bool playing(Voice voice) const;
  /// Voices in use.
  int voicesPlaying() const;
  /// The paths of the sounds playing (not those fading out after a stop), oldest first.
  std::vector<std::string> playingSounds() const;

  void setMasterVolume(float volume);
  float masterVolume() const { return master_; }
  /// The child's switch: off silences everything at once. Saved in the store, if there is one.
  void setSoundOn(bool on);
  bool soundOn() const { return soundOn_; }
  /// The deployment's music switch: off stops the tune and refuses new ones.
  void setMusicOn(bool on);
  bool musicOn() const { return musicOn_; }
  /// The store that keeps the sound switch (key "sound", 1 on, 0 off); its value is read at once.
  void useStore(std::unique_ptr<Prefs> store);

  /// The decoded sound at `path`, decoded and cached on first use; nullptr (after one logged
  /// error) when it cannot be read.
  SoundPtr sound(const std::string& path);
  /// Puts a sound in the cache under `path` (tests, sounds made in code).
  void addSound(const std::string& path, SoundPtr sound) { cache_[path] = std::move(sound); }
  /// Decodes OGG Vorbis bytes to a mono sound at kRate, a piece at a time, so that a file that
  /// would decode to more than `maxSamples` is refused before it takes the memory (by the length
  /// its stream states, else as the pieces add up); an error says what is wrong.
  static Result<SoundPtr> decode(std::string_view bytes, std::size_t maxSamples = kMaxSamples);

  /// Mixes the next `count` samples into `out` and moves the voices on.
  void render(std::int16_t* out, std::size_t count);
  /// Renders the samples owed up to game time `now` into the output (the frame's audio step).
  void advanceTo(Ticks now);
  /// Counts the samples up to `now` as rendered without making them (an output attached late).
  void skipTo(Ticks now) { rendered_ = std::max(rendered_, now * kRate / kTicksPerSecond); }
  /// Samples rendered so far.
  std::int64_t rendered() const { return rendered_; }

 private:
  struct Slot {
    SoundPtr sound;
    std::uint32_t generation = 1;
    std::size_t position = 0;
    float gain = 0;    // now
    float target = 0;  // where the ramp goes
    bool loop = false;
    bool stopping = false;
    Bus bus = Bus::Effects;
    std::string path;
    std::int64_t started = 0;  // order of starting, for taking the oldest one-shot
  };
  Slot* resolve(Voice voice);
  const Slot* resolve(Voice voice) const;
  void release(Slot& slot);

  const Resources& resources_;
  Log& log_;
  AudioOutput* output_ = nullptr;
  std::unique_ptr<Prefs> store_;
  std::map<std::string, SoundPtr, std::less<>> cache_;  // nullptr: known to be unreadable
  std::size_t cachedSamples_ = 0;                        // of the sounds decoded from files
  std::vector<Slot> slots_;
  std::vector<float> mix_;
  std::vector<std::int16_t> chunk_;
  std::int64_t rendered_ = 0;
  std::int64_t starts_ = 0;
  std::string buttonSound_;
  Voice buttonVoice_;
  std::int64_t buttonVoiceAt_ = -1;  // rendered() when the button sound started
  float master_ = 1;
  float masterGain_ = 1;  // the master gain now, ramping to master_ × the switches
  bool soundOn_ = true;
  bool musicOn_ = true;
};

/// A recorder of the mix (for `--audio`): keeps every sample and writes them as a WAV file.
class WavRecorder : public AudioOutput {
 public:
  void write(const std::int16_t* samples, std::size_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
  }
  const std::vector<std::int16_t>& samples() const { return samples_; }
  /// The samples as the bytes of a 16-bit mono PCM WAV file at Audio::kRate.
  std::string wavBytes() const;

 private:
  std::vector<std::int16_t> samples_;
};

}  // namespace tinto
