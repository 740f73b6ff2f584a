#include "engine/io/resources.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <set>
#include <system_error>
#include <utility>

#if TINTO_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "engine/core/parallel.h"
#include "engine/io/grey_layer.h"
#include "engine/io/image_io.h"

namespace tinto {

namespace {

std::size_t bytesOf(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(Color32);
}

std::size_t bytesOf(const Texture& t) { return bytesOf(t.width(), t.height()); }

#if TINTO_THREADS
using Mutex = std::mutex;
using Lock = std::unique_lock<std::mutex>;
#else
// One thread: the lock guards nothing, and keeps one code path for both builds.
struct Mutex {};
struct Lock {
  explicit Lock(Mutex&) {}
  void lock() {}
  void unlock() {}
};
#endif

}  // namespace

int defaultPrefetchWorkers() {
#if TINTO_THREADS
  return std::clamp(availableCores() - 1, 1, 3);
#else
  return 0;
#endif
}

struct Resources::Loaded {
  std::shared_ptr<Texture> texture;
  std::string error;  // set: a data error, to be reported when the game asks
  bool refused = false;  // no room in the budget now: the error is about that, not the file
  bool absent = false;   // no file at all (yet: the page's packs bring files as they come)
};

// The current prefetch list. Each named picture has a slot until the game asks for it or a later
// list leaves it out; the workers take queued slots in order. A slot's id tells a worker whether
// the slot it decoded for is still the one in the list (it may have been dropped meanwhile).
struct Resources::Pending {
  enum class State { Queued, Decoding, Ready };
  struct Slot {
    std::uint64_t id = 0;
    std::size_t bytes = 0;  // from the file's header, so the budget never depends on the worker's progress
    State state = State::Queued;
    bool kept = false;  // a picture already loaded, held here until asked for
    Loaded result;
  };

  Mutex mutex;
  std::map<std::string, Slot, std::less<>> slots;
  std::deque<std::string> queue;  // the queued slots, first to decode first
  std::uint64_t nextId = 1;
  std::size_t decoded = 0;
  std::size_t room = 0;  // bytes the workers may decode before the game's thread says there is more

  // Bytes of the pictures decoded ahead, or being decoded, not asked for yet (a picture already
  // loaded costs nothing more). Under the lock.
  std::size_t begunBytes() const {
    std::size_t sum = 0;
    for (const auto& [path, slot] : slots)
      if (slot.state != State::Queued && !slot.kept) sum += slot.bytes;
    return sum;
  }
  bool fits() const {
    auto it = slots.find(queue.front());
    return it == slots.end() || it->second.bytes <= room;
  }
#if TINTO_THREADS
  std::condition_variable wake;   // a slot was queued, or stop
  std::condition_variable ready;  // a slot was decoded
  std::vector<std::thread> workers;
  bool stop = false;

  void work(const Resources& owner) {
    std::vector<unsigned char> scratch;
    Lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stop || (!queue.empty() && fits()); });
      if (stop) return;
      std::string path = std::move(queue.front());
      queue.pop_front();
      auto it = slots.find(path);
      if (it == slots.end()) continue;
      room -= it->second.bytes;
      it->second.state = State::Decoding;
      const std::uint64_t id = it->second.id;
      lock.unlock();
      // Only this thread touches the new texture until it is handed over under the lock.
      Loaded result = owner.load(path, &scratch);
      lock.lock();
      if (queue.empty() || !fits()) {
        lock.unlock();
        scratch = {};  // idle: keep no memory for decoding
        lock.lock();
      }
      ++decoded;
      it = slots.find(path);
      const bool wanted = it != slots.end() && it->second.id == id;
      if (wanted) {
        it->second.result = std::move(result);
        it->second.state = State::Ready;
      }
      ready.notify_all();
      if (!wanted) {
        lock.unlock();
        result = {};  // dropped meanwhile: let go of it outside the lock
        lock.lock();
      }
    }
  }
#endif

  void dequeue(const std::string& path) {
    if (auto q = std::find(queue.begin(), queue.end(), path); q != queue.end()) queue.erase(q);
  }
};

Resources::Resources(std::filesystem::path assetsRoot, ErrorSink onError, ResourceOptions options)
    : root_(std::move(assetsRoot)),
      onError_(std::move(onError)),
      options_(options),
      pending_(std::make_unique<Pending>()) {
  if (!TINTO_THREADS) options_.workers = 0;
}

Resources::~Resources() {
#if TINTO_THREADS
  {
    Lock lock(pending_->mutex);
    pending_->stop = true;
    pending_->queue.clear();
  }
  pending_->wake.notify_all();
  for (std::thread& t : pending_->workers) t.join();
#endif
}

std::optional<std::filesystem::path> Resources::locate(std::string_view folder, std::string_view resourcePath,
                                                       std::string_view ext) const {
  if (resourcePath.empty() || resourcePath.front() == '/' || resourcePath.find('\\') != std::string_view::npos ||
      resourcePath.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::filesystem::path rel(resourcePath);
  for (const auto& part : rel)
    if (part == ".." || part == ".") return std::nullopt;
  std::filesystem::path file = root_ / folder / rel;
  file += ext;
  return file;
}

struct Resources::PictureFile {
  std::filesystem::path file;  // the picture, or its mask; the .webp name when there is none
  bool mask = false;           // composed with the hatch tile
  bool exists = false;
  bool regular = false;        // a plain file, not a folder or anything else of that name
};

std::optional<std::filesystem::path> Resources::pictureFile(std::string_view resourcePath) const {
  auto found = findPicture(resourcePath);
  return found ? std::optional(std::move(found->file)) : std::nullopt;
}

// The picture's own file first (.webp, else .png), then a grey layer's mask. Each look is a file
// system call (in the page, a walk of its file tree in script), and scenes ask about every text
// they name: a folder that is not there is looked at once, not for each of the three names.
std::optional<Resources::PictureFile> Resources::findPicture(std::string_view resourcePath) const {
  auto webp = locate("textures", resourcePath, ".webp");
  if (!webp) return std::nullopt;
  std::error_code ec;
  const bool inFolder = resourcePath.find('/') != std::string_view::npos;
  if (!inFolder || std::filesystem::is_directory(webp->parent_path(), ec)) {
    for (const auto& [ext, mask] : {std::pair{".webp", false}, std::pair{".png", false}, std::pair{kMaskSuffix, true}}) {
      auto file = locate("textures", resourcePath, ext);
      const std::filesystem::file_status status = std::filesystem::status(*file, ec);
      if (std::filesystem::exists(status))
        return PictureFile{std::move(*file), mask, true, std::filesystem::is_regular_file(status)};
    }
  }
  return PictureFile{std::move(*webp), false, false, false};
}

bool Resources::hasPicture(std::string_view resourcePath) const {
  auto found = findPicture(resourcePath);
  return found && found->regular;
}

std::vector<std::string> Resources::picturesIn(std::string_view folder) const {
  std::vector<std::string> out;
  auto dir = locate("textures", folder, "");
  std::error_code ec;
  if (!dir || !std::filesystem::is_directory(*dir, ec)) return out;
  const std::string_view mask = kMaskSuffix;
  for (const auto& e : std::filesystem::directory_iterator(*dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file(ec)) continue;
    std::string_view stem;
    if (name.size() > mask.size() && name.ends_with(mask)) {
      stem = std::string_view(name).substr(0, name.size() - mask.size());
    } else if (e.path().extension() == ".webp" || e.path().extension() == ".png") {
      stem = std::string_view(name).substr(0, name.size() - e.path().extension().string().size());
    } else {
      continue;
    }
    out.push_back(std::string(folder) + "/" + std::string(stem));
  }
  // A picture kept in two forms (older data beside newer) is one picture.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Safe on a worker: reads only the assets root, which never changes.
Resources::Loaded Resources::load(const std::string& resourcePath, std::vector<unsigned char>* scratch) const {
  Loaded out;
  const std::optional<PictureFile> found = findPicture(resourcePath);
  if (!found) {
    out.error = "picture \"" + resourcePath + "\" is not a resource path inside the assets";
    return out;
  }
  if (!found->exists) {
    // Anything else in its place (a folder, a pipe) is named by the reader.
    std::filesystem::path png = found->file;
    png.replace_extension(".png");
    out.error = "picture \"" + resourcePath + "\" is missing: no file " + found->file.string() + " or " + png.string();
    out.absent = true;
    return out;
  }
  auto loaded = found->mask ? loadGreyLayer(found->file, *locate("textures", kGreyTile, ".webp"), resourcePath)
                            : loadPicture(found->file, resourcePath, scratch);
  if (loaded)
    out.texture = std::move(*loaded);
  else
    out.error = "picture \"" + resourcePath + "\" cannot be read: " + loaded.error();
  return out;
}

Resources::Loaded Resources::claim(const std::string& resourcePath) {
  Pending& p = *pending_;
  Lock lock(p.mutex);
  auto it = p.slots.find(resourcePath);
  if (it != p.slots.end() && it->second.state != Pending::State::Queued) {
#if TINTO_THREADS
    const std::uint64_t id = it->second.id;
    p.ready.wait(lock, [&] {
      it = p.slots.find(resourcePath);
      return it == p.slots.end() || it->second.id != id || it->second.state == Pending::State::Ready;
    });
#endif
    if (it != p.slots.end() && it->second.state == Pending::State::Ready && !it->second.result.absent) {
      Loaded out = std::move(it->second.result);
      p.slots.erase(it);
      return out;
    }
  }
  // Not started (or not prefetched at all): decoding it here is sooner than waiting for its turn.
  if (it != p.slots.end()) {
    p.dequeue(resourcePath);
    p.slots.erase(it);
  }
  lock.unlock();
  if (std::optional<Loaded> refused = refuseOverBudget(resourcePath)) return std::move(*refused);
  lock.lock();
  ++p.decoded;
  lock.unlock();
  return load(resourcePath, &scratch_);
}

std::optional<Resources::Loaded> Resources::refuseOverBudget(const std::string& resourcePath) {
  const std::optional<PictureFile> found = findPicture(resourcePath);
  const std::optional<std::filesystem::path> file = found ? std::optional(found->file) : std::nullopt;
  // No readable size: there is nothing to decode, and the decode names the fault. A mask has its
  // layer's size.
  const std::optional<ImageSize> size = found && found->exists ? readPictureSize(found->file) : std::nullopt;
  if (!size || makeRoom(bytesOf(size->width, size->height))) return std::nullopt;
  const auto mb = [](std::size_t bytes) { return std::to_string((bytes + (std::size_t{1} << 20) - 1) >> 20); };
  Loaded out;
  out.refused = true;
  out.error = "picture \"" + resourcePath + "\" is not loaded: " + file->string() + " (" + std::to_string(size->width) +
              " x " + std::to_string(size->height) + ", " + mb(bytesOf(size->width, size->height)) +
              " MB) would take the pictures held at once past their budget of " + mb(options_.holdBytes) + " MB";
  return out;
}

bool Resources::makeRoom(std::size_t bytes) {
  const auto fits = [&] { return heldBytes() + bytes <= options_.holdBytes; };
  // Pictures used before and held by nobody, least recently used first.
  const auto dropRecent = [&] {
    for (auto it = recent_.end(); it != recent_.begin() && !fits();) {
      --it;
      if (it->use_count() != 1) continue;
      if (auto entry = entries_.find((*it)->resourcePath()); entry != entries_.end()) entry->second.recent.reset();
      it = recent_.erase(it);
    }
  };
  dropRecent();
  if (fits()) return true;
  // Then pictures decoded ahead and not asked for yet: asked for later, they are decoded again.
  for (;;) {
    Loaded dropped;  // released outside the lock
    {
      Lock lock(pending_->mutex);
      auto& slots = pending_->slots;
      const auto ready = std::find_if(slots.begin(), slots.end(),
                                      [](const auto& s) { return s.second.state == Pending::State::Ready; });
      if (ready == slots.end()) break;
      dropped = std::move(ready->second.result);
      slots.erase(ready);
    }
    dropped = {};
    dropRecent();  // what such a picture kept alive may be held by nobody else
    if (fits()) return true;
  }
  return fits();
}

std::shared_ptr<Texture> Resources::adopt(Entry& entry, Loaded loaded) {
  if (loaded.refused) {
    if (!entry.refused && onError_) onError_(loaded.error);
    entry.refused = true;
    return nullptr;
  }
  if (!loaded.texture) {
    entry.missing = true;  // a bad picture is looked for once and reported once
    entry.absent = loaded.absent;  // one with no file is looked for again when asked for
    if (!loaded.error.empty() && onError_ && !entry.reported) onError_(loaded.error);
    entry.reported = true;
    return nullptr;
  }
  entry.absent = false;
  entry.texture = loaded.texture;
  recent_.push_front(loaded.texture);
  entry.recent = recent_.begin();
  return loaded.texture;
}

std::shared_ptr<Texture> Resources::texture(const std::string& resourcePath) {
  auto found = entries_.find(resourcePath);
  if (found == entries_.end()) found = entries_.emplace(resourcePath, Entry{}).first;
  Entry& entry = found->second;
  // A file that was not there may have come since (a pack that arrived): read it then.
  if (entry.missing && !(entry.absent && hasPicture(resourcePath))) return nullptr;
  entry.missing = false;
  if (std::shared_ptr<Texture> alive = entry.texture.lock()) {
    if (entry.recent) {
      recent_.splice(recent_.begin(), recent_, *entry.recent);
    } else {
      recent_.push_front(alive);
      entry.recent = recent_.begin();
    }
    std::shared_ptr<Texture> kept;  // a prefetch that kept it has done its job
    {
      Lock lock(pending_->mutex);
      if (auto slot = pending_->slots.find(resourcePath); slot != pending_->slots.end()) {
        kept = std::move(slot->second.result.texture);
        pending_->slots.erase(slot);
      }
    }
    return alive;
  }
  return adopt(entry, claim(resourcePath));
}

void Resources::prefetch(const std::vector<std::string>& resourcePaths) {
  struct Wanted {
    std::string path;
    std::size_t bytes = 0;
    std::shared_ptr<Texture> kept;  // already loaded: the slot holds it until asked for
  };
  std::vector<Wanted> wanted;
  std::set<std::string, std::less<>> named;
  for (const std::string& path : resourcePaths) {
    if (!named.insert(path).second) continue;
    Wanted w{path, 0, nullptr};
    if (auto e = entries_.find(path); e != entries_.end()) {
      if (e->second.missing && !e->second.absent) continue;
      w.kept = e->second.texture.lock();
    }
    if (w.kept) {
      w.bytes = bytesOf(*w.kept);
    } else {
      // A file not here (yet) is not decoded ahead: its fault, decoded ahead, would outlive the
      // file's coming, and asked for then it is looked for afresh.
      auto found = findPicture(path);
      if (!found || !found->exists) continue;
      // Unreadable headers count as nothing; the decode reports the fault when the game asks.
      if (auto size = found->exists ? readPictureSize(found->file) : std::nullopt)
        w.bytes = bytesOf(size->width, size->height);
    }
    wanted.push_back(std::move(w));
  }

  Pending& p = *pending_;
  std::vector<Loaded> dropped;  // released outside the lock
  bool queued = false;
  {
    Lock lock(p.mutex);
    for (auto it = p.slots.begin(); it != p.slots.end();) {
      if (named.count(it->first)) {
        ++it;
        continue;
      }
      if (it->second.state == Pending::State::Queued) p.dequeue(it->first);
      dropped.push_back(std::move(it->second.result));
      it = p.slots.erase(it);
    }
    for (Wanted& w : wanted) {
      if (p.slots.count(w.path)) continue;
      Pending::Slot slot;
      slot.id = p.nextId++;
      slot.bytes = w.bytes;
      if (w.kept) {
        slot.state = Pending::State::Ready;
        slot.kept = true;
        slot.result.texture = std::move(w.kept);
      } else {
        p.queue.push_back(w.path);
        queued = true;
      }
      p.slots.emplace(w.path, std::move(slot));
    }
  }
  updateRoom();
  {
    Lock lock(p.mutex);
#if TINTO_THREADS
    if (queued && options_.workers > 0 && p.workers.empty())
      for (int i = 0; i < options_.workers; ++i) p.workers.emplace_back([this] { pending_->work(*this); });
#endif
  }
#if TINTO_THREADS
  if (queued) p.wake.notify_all();
#else
  (void)queued;  // one thread: afterFrame() decodes what was queued
#endif
}

void Resources::waitForPrefetches() {
  // What the workers have begun they finish; what waits for room is decoded here.
  while (decodeNextHere(false)) {
  }
  waitForDecoding();
}

void Resources::finishPrefetchesWithinRoom(std::chrono::steady_clock::time_point deadline) {
  updateRoom();
  // Without workers a picture is longer than the frame's whole budget, and the screen still shows
  // the scene left: afterFrame's pace holds for this frame too.
  if (options_.workers == 0) return;
  while (std::chrono::steady_clock::now() < deadline && decodeNextHere(true)) {
  }
  scratch_ = {};
}

void Resources::waitForDecoding() {
#if TINTO_THREADS
  Pending& p = *pending_;
  Lock lock(p.mutex);
  p.ready.wait(lock, [&] {
    return std::none_of(p.slots.begin(), p.slots.end(),
                        [](const auto& s) { return s.second.state == Pending::State::Decoding; });
  });
#endif
  scratch_ = {};
}

bool Resources::decodeNextHere(bool withinRoom, std::size_t* bytes) {
  Pending& p = *pending_;
  Lock lock(p.mutex);
  if (p.queue.empty() || (withinRoom && !p.fits())) return false;
  const std::string path = std::move(p.queue.front());
  p.queue.pop_front();
  auto it = p.slots.find(path);
  if (it == p.slots.end()) return true;
  it->second.state = Pending::State::Decoding;
  const std::uint64_t id = it->second.id;
  if (withinRoom) p.room -= it->second.bytes;
  if (bytes) *bytes = it->second.bytes;
  lock.unlock();
  Loaded result = load(path, &scratch_);
  lock.lock();
  ++p.decoded;
  it = p.slots.find(path);
  if (it != p.slots.end() && it->second.id == id) {
    it->second.result = std::move(result);
    it->second.state = Pending::State::Ready;
  }
#if TINTO_THREADS
  p.ready.notify_all();
#endif
  return true;
}

void Resources::setBudgets(const ResourceOptions& options) {
  const int workers = options_.workers;
  options_ = options;
  options_.workers = workers;
  trim();
  updateRoom();
}

void Resources::updateRoom() {
  const std::size_t used = heldBytes();
  const std::size_t ahead = std::min(options_.aheadBytes, options_.holdBytes);
  Pending& p = *pending_;
  {
    Lock lock(p.mutex);
    const std::size_t begun = p.begunBytes();
    p.room = std::min(ahead > used ? ahead - used : 0, options_.aheadOnlyBytes > begun ? options_.aheadOnlyBytes - begun : 0);
  }
#if TINTO_THREADS
  p.wake.notify_all();
#endif
}

void Resources::afterFrame(bool decodeAhead) {
  trim();
  updateRoom();
  // Without workers, a picture in a frame, then frames without one in proportion to its size: a
  // decode ahead is a long frame, and the frames between keep the screen answering touches.
  if (options_.workers == 0 && restFrames_ > 0) {
    --restFrames_;
  } else if (std::size_t bytes = 0; decodeAhead && options_.workers == 0 && decodeNextHere(true, &bytes)) {
    restFrames_ = bytes / kAheadBytesPerFrame;
    return;
  }
  scratch_ = {};
}

void Resources::trim() {
  const std::size_t reserved = prefetchedBytes();
  const std::size_t budget = options_.keepBytes > reserved ? options_.keepBytes - reserved : 0;
  std::size_t kept = 0;
  bool full = false;
  for (auto it = recent_.begin(); it != recent_.end();) {
    // Held only here: nobody else uses it. Keep the most recent of these while they fit.
    if (it->use_count() == 1) {
      const std::size_t bytes = bytesOf(**it);
      if (full || kept + bytes > budget) {
        full = true;
        auto entry = entries_.find((*it)->resourcePath());
        if (entry != entries_.end()) entry->second.recent.reset();
        it = recent_.erase(it);
        continue;
      }
      kept += bytes;
    }
    ++it;
  }
}

void Resources::letGoOf(std::string_view folder) {
  const std::string prefix = std::string(folder) + "/";
  for (auto it = recent_.begin(); it != recent_.end();) {
    const std::string& path = (*it)->resourcePath();
    if (it->use_count() != 1 || path.compare(0, prefix.size(), prefix) != 0) {
      ++it;
      continue;
    }
    if (auto entry = entries_.find(path); entry != entries_.end()) entry->second.recent.reset();
    it = recent_.erase(it);
  }
}

bool Resources::isLoaded(std::string_view resourcePath) const {
  auto it = entries_.find(resourcePath);
  return it != entries_.end() && !it->second.texture.expired();
}

void Resources::clear() {
  std::vector<Loaded> dropped;
  {
    Lock lock(pending_->mutex);
    pending_->queue.clear();
    for (auto& [path, slot] : pending_->slots) dropped.push_back(std::move(slot.result));
    pending_->slots.clear();
  }
  entries_.clear();
  recent_.clear();
}

std::size_t Resources::aliveBytes() const {
  std::size_t sum = 0;
  for (const auto& [path, entry] : entries_)
    if (auto t = entry.texture.lock()) sum += bytesOf(*t);
  return sum;
}

std::size_t Resources::heldBytes() const {
  const std::size_t alive = aliveBytes();
  Lock lock(pending_->mutex);
  return alive + pending_->begunBytes();
}

std::size_t Resources::keptBytes() const {
  std::size_t sum = 0;
  for (const auto& t : recent_)
    if (t.use_count() == 1) sum += bytesOf(*t);
  return sum;
}

std::size_t Resources::prefetchedBytes() const {
  Lock lock(pending_->mutex);
  std::size_t sum = 0;
  for (const auto& [path, slot] : pending_->slots) sum += slot.bytes;
  return sum;
}

std::size_t Resources::prefetchesPending() const {
  Lock lock(pending_->mutex);
  return pending_->slots.size();
}

std::size_t Resources::decodeCount() const {
  Lock lock(pending_->mutex);
  return pending_->decoded;
}

}  // namespace tinto
