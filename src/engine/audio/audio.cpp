#include "engine/audio/audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/decimal.h"
#include "engine/core/printable.h"
#include "engine/io/file_read.h"
#include "engine/io/image_io.h"
#include "engine/io/prefs.h"
#include "engine/io/resources.h"

#include <vorbis/vorbisfile.h>

namespace tinto {

namespace {

constexpr float kRampStep = 1.0f / static_cast<float>(Audio::kRamp);

// The Vorbis stream in a file's bytes, read a piece at a time by libvorbis, which is made for
// damaged input. It stays where it was made (the reader points into it).
class VorbisStream {
 public:
  explicit VorbisStream(std::string_view bytes);
  ~VorbisStream();
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  bool opened = false;
  int channels = 0;
  long rate = 0;
  /// Frames at `rate` in the whole stream, as its last page gives them; -1 when it does not say.
  long long length = -1;
  /// Up to `frames` frames of interleaved samples into `out`: how many, 0 at the end, -1 on a fault.
  long read(short* out, int frames);

 private:
  struct Memory {
    std::string_view bytes;
    std::size_t at = 0;
  } memory_;
  OggVorbis_File file_{};

  static std::size_t readSome(void* out, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    if (size == 0) return 0;
    const std::size_t n = std::min(size * count, m->bytes.size() - m->at) / size;
    if (n == 0) return 0;  // the end, or no bytes at all (then there is no data pointer either)
    std::memcpy(out, m->bytes.data() + m->at, n * size);
    m->at += n * size;
    return n;
  }
  static int seek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(source);
    const auto size = static_cast<ogg_int64_t>(m->bytes.size());
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at) : size;
    if (offset < -base || offset > size - base) return -1;
    m->at = static_cast<std::size_t>(base + offset);
    return 0;
  }
  static long tell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }
};

VorbisStream::VorbisStream(std::string_view bytes) : memory_{bytes} {
  const ov_callbacks callbacks{readSome, seek, nullptr, tell};
  if (ov_open_callbacks(&memory_, &file_, nullptr, 0, callbacks) != 0) return;
  opened = true;
  if (const vorbis_info* info = ov_info(&file_, -1)) {
    channels = info->channels;
    rate = info->rate;
  }
  if (const ogg_int64_t total = ov_pcm_total(&file_, -1); total >= 0) length = total;
}

// The CRC of Ogg pages, carried on over `size` more bytes: CRC-32 with polynomial 0x04c11db7, not
// reflected, starting from 0.
std::uint32_t oggCrc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
  return crc;
}

// True when the last whole page of the Ogg stream in `text` closes its stream (the end-of-stream
// flag). A file cut short anywhere, even between pages, lacks it, and libvorbis would play what is
// there without a word. Bytes that are not a whole page with a good checksum are skipped, as the
// decoder skips them.
bool endsItsStream(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  constexpr std::size_t kHeader = 27;  // "OggS", version, flags, position, serial, number, checksum, segments
  constexpr unsigned char kNoChecksum[4] = {0, 0, 0, 0};
  bool ended = false;
  for (std::size_t at = 0; at + kHeader <= size;) {
    const unsigned char* page = bytes + at;
    std::size_t length = kHeader + page[26];
    if (std::memcmp(page, "OggS", 4) == 0 && page[4] == 0 && at + length <= size) {
      for (std::size_t i = 0; i < page[26]; ++i) length += page[kHeader + i];
      const std::uint32_t stored = std::uint32_t{page[22]} | std::uint32_t{page[23]} << 8 |
                                   std::uint32_t{page[24]} << 16 | std::uint32_t{page[25]} << 24;
      if (at + length <= size &&
          oggCrc(oggCrc(oggCrc(0, page, 22), kNoChecksum, 4), page + 26, length - 26) == stored) {
        ended = (page[5] & 0x04) != 0;
        at += length;
        continue;
      }
    }
    ++at;
  }
  return ended;
}

VorbisStream::~VorbisStream() {
  if (opened) ov_clear(&file_);
}
long VorbisStream::read(short* out, int frames) {
  const int bytes = frames * channels * 2;
  for (int done = 0;;) {
    int section = 0;
    const long got = ov_read(&file_, reinterpret_cast<char*>(out) + done, bytes - done, 0, 2, 1, &section);
    if (got == OV_HOLE) continue;  // a gap in the data: the stream goes on after it
    if (got < 0) return -1;
    // A chained stream that changes its channels midway is not a sound of ours.
    const vorbis_info* info = ov_info(&file_, section);
    if (!info || info->channels != channels) return -1;
    done += static_cast<int>(got);
    if (got == 0 || done % (channels * 2) == 0) return done / (channels * 2);
  }
}

/// One step of a linear ramp from `now` toward `target`, full scale in kRamp steps.
float rampToward(float now, float target) {
  if (now < target) return std::min(target, now + kRampStep);
  if (now > target) return std::max(target, now - kRampStep);
  return now;
}

std::int16_t toPcm16(float v) {
  const float clipped = std::clamp(v, -1.0f, 1.0f);
  return static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
}

void putLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

Audio::Audio(const Resources& resources, Log& log) : resources_(resources), log_(log), slots_(kVoices) {}

Audio::~Audio() = default;

Result<SoundPtr> Audio::decode(std::string_view bytes, std::size_t maxSamples) {
  if (bytes.empty()) return Error{"the file is empty"};
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return Error{"the file is too large"};
  VorbisStream vorbis(bytes);
  if (!vorbis.opened || vorbis.channels < 1 || vorbis.channels > 255 || vorbis.rate < 1)
    return Error{"it is not an OGG Vorbis file that can be decoded"};
  const int rate = vorbis.rate > INT32_MAX ? INT32_MAX : static_cast<int>(vorbis.rate);
  const auto n = static_cast<std::size_t>(vorbis.channels);
  // The most frames at the file's rate that stay within `maxSamples` at the mix rate.
  const double limit = static_cast<double>(maxSamples) * rate / kRate;
  const std::string longest = std::to_string(maxSamples / kRate) + " s";
  // The stream's own length first, so a long sound is refused before any of it is decoded; the
  // pieces are counted too, for a stream whose last page says less than it holds.
  if (static_cast<double>(vorbis.length) > limit)
    return Error{"it lasts " + std::to_string(vorbis.length / rate) + " s, longer than " + longest};
  if (!endsItsStream(bytes)) return Error{"it is cut short (its stream does not end)"};
  // Mono at the mix rate: the channels averaged as they are decoded, then resampled linearly.
  constexpr int kPiece = 4096;
  std::vector<float> mono;
  if (vorbis.length > 0) mono.reserve(static_cast<std::size_t>(vorbis.length));
  std::vector<short> piece(kPiece * n);
  for (;;) {
    const long got = vorbis.read(piece.data(), kPiece);
    if (got < 0) return Error{"it is damaged"};
    if (got == 0) break;
    if (static_cast<double>(mono.size()) + static_cast<double>(got) > limit)
      return Error{"it is longer than " + longest};
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
      float sum = 0;
      for (std::size_t ch = 0; ch < n; ++ch) sum += static_cast<float>(piece[i * n + ch]);
      mono.push_back(sum / (32768.0f * static_cast<float>(n)));
    }
  }
  if (mono.empty()) return Error{"it holds no sound"};
  auto sound = std::make_shared<Sound>();
  if (rate == kRate) {
    sound->samples = std::move(mono);
  } else if (!mono.empty()) {
    const double ratio = static_cast<double>(rate) / kRate;
    const auto out = static_cast<std::size_t>(static_cast<double>(mono.size()) / ratio);
    sound->samples.resize(out);
    for (std::size_t i = 0; i < out; ++i) {
      const double at = static_cast<double>(i) * ratio;
      const auto k = static_cast<std::size_t>(at);
      const float f = static_cast<float>(at - static_cast<double>(k));
      const float a = mono[std::min(k, mono.size() - 1)], b = mono[std::min(k + 1, mono.size() - 1)];
      sound->samples[i] = a + (b - a) * f;
    }
  }
  return SoundPtr(std::move(sound));
}

SoundPtr Audio::sound(const std::string& path) {
  if (auto it = cache_.find(path); it != cache_.end()) return it->second;
  SoundPtr& cached = cache_[path];
  const auto file = resources_.locate("sounds", path, ".ogg");
  if (!file) {
    log_.error("sound \"" + path + "\" is not a resource path under sounds/");
    return nullptr;
  }
  auto bytes = readRegularFile(*file, readLimit::kSound);
  if (!bytes) {
    log_.error("sound \"" + path + "\" cannot be read: " + bytes.error());
    return nullptr;
  }
  auto decoded = decode(*bytes);
  const auto refuse = [&](const std::string& why) {
    log_.error("sound \"" + path + "\" cannot be played: " + file->string() + ": " + why);
    return nullptr;
  };
  if (!decoded) return refuse(decoded.error());
  const std::size_t length = (*decoded)->samples.size();
  if (length > kMaxCachedSamples - cachedSamples_)
    return refuse("it would take the sounds decoded at once past " + std::to_string(kMaxCachedSamples / kRate) + " s");
  cachedSamples_ += length;
  cached = *decoded;
  return cached;
}

Audio::Slot* Audio::resolve(Voice voice) {
  if (!voice || voice.slot > slots_.size()) return nullptr;
  Slot& s = slots_[voice.slot - 1];
  return s.sound && s.generation == voice.generation ? &s : nullptr;
}

const Audio::Slot* Audio::resolve(Voice voice) const { return const_cast<Audio*>(this)->resolve(voice); }

void Audio::release(Slot& slot) {
  slot.sound = nullptr;
  slot.path.clear();
  ++slot.generation;
}

Voice Audio::play(const std::string& path, PlayOptions options) {
  if (!output_) return {};
  if (options.bus == Bus::Music && !musicOn_) return {};
  SoundPtr s = sound(path);
  if (!s || s->samples.empty()) return {};
  // A free voice, else the oldest one-shot's (a loop is never taken).
  std::size_t chosen = slots_.size();
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (!slots_[i].sound) {
      chosen = i;
      break;
    }
  if (chosen == slots_.size()) {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (!slots_[i].loop && (chosen == slots_.size() || slots_[i].started < slots_[chosen].started)) chosen = i;
    if (chosen == slots_.size()) return {};
    release(slots_[chosen]);
  }
  Slot& slot = slots_[chosen];
  slot.sound = std::move(s);
  slot.position = 0;
  slot.gain = slot.target = std::clamp(options.volume, 0.0f, 1.0f);
  slot.loop = options.loop;
  slot.stopping = false;
  slot.bus = options.bus;
  slot.path = path;
  slot.started = ++starts_;
  return {static_cast<std::uint32_t>(chosen + 1), slot.generation};
}

Voice Audio::playMusic(const std::string& path, float volume) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!s.sound || s.bus != Bus::Music || s.stopping) continue;
    if (s.path == path) return {static_cast<std::uint32_t>(i + 1), s.generation};
    s.stopping = true;  // another tune: it fades out
    s.target = 0;
  }
  return play(path, {volume, true, Bus::Music});
}

void Audio::playButtonSound() {
  if (buttonSound_.empty()) return;
  buttonVoice_ = play(buttonSound_);
  buttonVoiceAt_ = rendered_;
}

Voice Audio::playInsteadOfButtonSound(const std::string& path, PlayOptions options) {
  if (buttonVoiceAt_ == rendered_)
    if (Slot* s = resolve(buttonVoice_)) release(*s);  // not a sample of it was mixed
  buttonVoice_ = {};
  return play(path, options);
}

void Audio::stop(Voice voice) {
  if (Slot* s = resolve(voice)) {
    s->stopping = true;
    s->target = 0;
  }
}

void Audio::stopAll() {
  for (Slot& s : slots_)
    if (s.sound) release(s);
}

void Audio::setVolume(Voice voice, float volume) {
  if (Slot* s = resolve(voice); s && !s->stopping) s->target = std::clamp(volume, 0.0f, 1.0f);
}

bool Audio::playing(Voice voice) const {
  const Slot* s = resolve(voice);
  return s && !s->stopping;
}

int Audio::voicesPlaying() const {
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.sound != nullptr; }));
}

std::vector<std::string> Audio::playingSounds() const {
  std::vector<const Slot*> playing;
  for (const Slot& s : slots_)
    if (s.sound && !s.stopping) playing.push_back(&s);
  std::sort(playing.begin(), playing.end(), [](const Slot* a, const Slot* b) { return a->started < b->started; });
  std::vector<std::string> out;
  for (const Slot* s : playing) out.push_back(s->path);
  return out;
}

void Audio::setMasterVolume(float volume) { master_ = std::clamp(volume, 0.0f, 1.0f); }

void Audio::setSoundOn(bool on) {
  if (on == soundOn_) return;
  soundOn_ = on;
  if (store_) store_->setInt("sound", on ? 1 : 0);
}

void Audio::setMusicOn(bool on) {
  musicOn_ = on;
  if (!on)
    for (Slot& s : slots_)
      if (s.sound && s.bus == Bus::Music) release(s);
}

void Audio::useStore(std::unique_ptr<Prefs> store) {
  store_ = std::move(store);
  soundOn_ = true;
  // 0 is off and any other whole number on; 0.0 and "0" are 0, as the progress keys read them.
  if (const Prefs::Value* v = store_ ? store_->find("sound") : nullptr) {
    std::optional<int> whole;
    std::string shown;
    if (const auto* i = std::get_if<std::int32_t>(v)) {
      whole = *i;
    } else if (const auto* f = std::get_if<float>(v)) {
      whole = wholeNumber(static_cast<double>(*f));
      shown = shortestText(shortestDecimal(*f));
    } else {
      whole = wholeNumber(std::get<std::string>(*v));
      shown = "\"" + printable(std::get<std::string>(*v), 40) + "\"";
    }
    if (whole) {
      soundOn_ = *whole != 0;
    } else {
      log_.error("sound switch " + printable(store_->file().string()) + ": \"sound\" holds " + shown +
                 ", not 0 (off) or 1 (on); the sound is on");
    }
  }
  masterGain_ = soundOn_ ? master_ : 0;
}

void Audio::render(std::int16_t* out, std::size_t count) {
  mix_.assign(count, 0.0f);
  for (Slot& s : slots_) {
    if (!s.sound) continue;
    const std::vector<float>& samples = s.sound->samples;
    for (std::size_t i = 0; i < count; ++i) {
      if (s.position >= samples.size()) {
        if (!s.loop) break;
        s.position = 0;
      }
      s.gain = rampToward(s.gain, s.target);
      mix_[i] += samples[s.position++] * s.gain;
      if (s.stopping && s.gain <= 0) break;
    }
    if ((s.stopping && s.gain <= 0) || (!s.loop && s.position >= samples.size())) release(s);
  }
  const float masterTarget = soundOn_ ? master_ : 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    masterGain_ = rampToward(masterGain_, masterTarget);
    out[i] = toPcm16(mix_[i] * masterGain_);
  }
  rendered_ += static_cast<std::int64_t>(count);
}

void Audio::advanceTo(Ticks now) {
  if (!output_) return;
  const std::int64_t target = now * kRate / kTicksPerSecond;
  if (target <= rendered_) return;
  chunk_.resize(static_cast<std::size_t>(target - rendered_));
  render(chunk_.data(), chunk_.size());
  output_->write(chunk_.data(), chunk_.size());
}

std::string WavRecorder::wavBytes() const {
  const auto data = static_cast<std::uint32_t>(samples_.size() * 2);
  std::string out = "RIFF";
  putLe(out, 36 + data, 4);
  out += "WAVEfmt ";
  putLe(out, 16, 4);
  putLe(out, 1, 2);  // PCM
  putLe(out, 1, 2);  // mono
  putLe(out, Audio::kRate, 4);
  putLe(out, Audio::kRate * 2, 4);
  putLe(out, 2, 2);
  putLe(out, 16, 2);
  out += "data";
  putLe(out, data, 4);
  for (std::int16_t s : samples_) putLe(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

}  // namespace tinto
