// Textures by resource path. "Ui/Level_1/Bottom00" is the picture assets/textures/Ui/Level_1/Bottom00.webp
// (or .png, as older data has it); a grey layer such as "Ui/Level_2/Top03" may be kept as a mask,
// Top03.mask.webp, composed with the hatch tile when loaded (grey_layer.h).
// A picture that is missing or cannot be read reads as empty, and is reported once, naming its
// resource path and its file (and what is wrong with it), so that a deleted or damaged picture is
// never a silent blank. Paths that would leave the assets folder name nothing.
//
// Memory: a picture lives as long as the game holds it. The cache itself keeps only weak
// references plus the most recently asked-for pictures that nobody holds any more, up to a budget
// in bytes, so that a scene that is left and entered again does not decode its pictures anew; a
// picture dropped from the cache is decoded again, into a new texture, when next asked for. All the
// pictures alive at once stay within a budget (ResourceOptions::holdBytes): a picture that would
// pass it lets go of what only the cache holds, and is refused, reported once, if still over (and
// read when asked for again once there is room).
//
// Prefetch: decoding a level's pictures takes longer than a frame, so the game names the pictures
// it is about to ask for and worker threads decode them ahead, into textures of their own that they
// hand over under the lock. Asking for a picture still being decoded waits for it, and a prefetched
// picture is exactly the picture a plain load gives, so prefetching changes how long a frame takes
// and never what the game sees. A data error found ahead is kept and reported when the game asks.
// Everything the cache decides (what it keeps, what it drops) follows from the game's calls alone,
// never from how far the workers have got. Without threads (the web build, or `workers` = 0) a
// prefetch decodes on the game's thread instead, one picture in a frame and then as many frames
// without one as the picture's size asks (kAheadBytesPerFrame), so that the frames between stay
// quick and a touch meets one of them rather than a decode.
//
// One thread (the game's) calls every function here.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/parallel.h"  // TINTO_THREADS
#include "engine/core/texture.h"
#include "engine/io/resource_options.h"

namespace tinto {

class Resources {
 public:
  /// Without workers, the pixel bytes decoded ahead per frame on average: a picture of 8 MB decoded
  /// ahead is followed by 16 frames that decode nothing ahead.
  static constexpr std::size_t kAheadBytesPerFrame = std::size_t{1} << 19;
  using ErrorSink = std::function<void(const std::string&)>;
  explicit Resources(std::filesystem::path assetsRoot, ErrorSink onError = {}, ResourceOptions options = {});
  /// Stops the workers (a decode under way is finished and thrown away) and joins them.
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  const std::filesystem::path& root() const { return root_; }
  const ResourceOptions& options() const { return options_; }
  /// Takes the budgets of `options` (its workers stay as they are) and keeps to them from now on.
  void setBudgets(const ResourceOptions& options);
  /// The texture at a resource path (loaded once, then shared while anyone holds it), or nullptr.
  /// Waits for the picture if a prefetch is decoding it.
  std::shared_ptr<Texture> texture(const std::string& resourcePath);
  /// The pictures the game will ask for next, decoded ahead in this order. Replaces the previous
  /// list: what it named and was not asked for yet is let go unless named again.
  void prefetch(const std::vector<std::string>& resourcePaths);
  /// The resource paths of the pictures directly in a folder ("Ui/Level_2"), sorted.
  std::vector<std::string> picturesIn(std::string_view folder) const;
  /// True when a resource path names a picture file.
  bool hasPicture(std::string_view resourcePath) const;
  /// The file for a resource path inside `folder` with extension `ext`, or nothing when the path is
  /// empty, absolute, or steps outside the folder.
  std::optional<std::filesystem::path> locate(std::string_view folder, std::string_view resourcePath,
                                              std::string_view ext) const;
  /// The file a picture is read from (its WebP, PNG or grey layer's mask), the WebP's name when
  /// there is none; nothing as locate() gives nothing.
  std::optional<std::filesystem::path> pictureFile(std::string_view resourcePath) const;
  /// Once a frame, after it: lets go of the least recently used pictures nobody holds while the
  /// budget is exceeded; without threads, also decodes the next prefetched picture when its turn
  /// has come, unless `decodeAhead` is false (the frame already decoded what the game asked for).
  void afterFrame(bool decodeAhead = true);
  /// Forgets the loaded textures and the prefetches (a changed assets folder).
  void clear();
  /// Lets go of the pictures under `folder` ("Ui/Level_1") that only the cache keeps: a level left
  /// for another is not kept beside it. Asked for again, they are decoded anew.
  void letGoOf(std::string_view folder);
  /// True while the picture at a resource path is loaded: held by the game or kept here.
  bool isLoaded(std::string_view resourcePath) const;

  /// Pixel bytes of every loaded picture still alive, held by the game or kept here.
  std::size_t aliveBytes() const;
  /// Pixel bytes of every picture alive: aliveBytes() and the pictures decoded ahead (or being
  /// decoded) not asked for yet. What the budget (ResourceOptions::holdBytes) bounds.
  std::size_t heldBytes() const;
  /// Pixel bytes of the pictures the cache keeps that the game does not hold.
  std::size_t keptBytes() const;
  /// Pixel bytes of the prefetched pictures not asked for yet (decoded or not), by their headers.
  std::size_t prefetchedBytes() const;
  /// The pictures named by the current prefetch and not asked for yet.
  std::size_t prefetchesPending() const;
  /// Blocks until every prefetched picture is decoded (tests, and a loading screen that wants it).
  void waitForPrefetches();
  /// Until `deadline` (wall time), decodes here, beside the workers, the prefetched pictures that
  /// fit the room for pictures ahead: a frame that draws nothing (a scene change) spends what is
  /// left of it on what the next frames will ask for. Which thread decodes a picture changes
  /// nothing but when it is ready. Without workers it decodes nothing (afterFrame's pace holds).
  void finishPrefetchesWithinRoom(std::chrono::steady_clock::time_point deadline);
  /// How many pictures have been decoded so far, ahead or on asking.
  std::size_t decodeCount() const;

 private:
  struct Loaded;   // a picture's outcome: a texture, nothing (no such file) or an error message
  struct Pending;  // the prefetch list and its workers
  struct Entry {
    std::weak_ptr<Texture> texture;
    bool missing = false;  // no such picture, or a data error already reported: looked for once
    bool absent = false;   // missing for want of a file: looked for again when asked for
    bool reported = false; // its fault was reported (once, however often it is asked for)
    bool refused = false;  // refused for the budget and reported: not reported again
    std::optional<std::list<std::shared_ptr<Texture>>::iterator> recent;
  };
  struct PictureFile;  // where a picture is read from, and how
  std::optional<PictureFile> findPicture(std::string_view resourcePath) const;
  Loaded load(const std::string& resourcePath, std::vector<unsigned char>* scratch) const;
  Loaded claim(const std::string& resourcePath);
  std::shared_ptr<Texture> adopt(Entry& entry, Loaded loaded);
  void trim();
  std::optional<Loaded> refuseOverBudget(const std::string& resourcePath);
  bool makeRoom(std::size_t bytes);  // lets go of what only the cache holds until `bytes` more fit
  // Decodes the first queued picture here, its bytes in `bytes`; false when none.
  bool decodeNextHere(bool withinRoom, std::size_t* bytes = nullptr);
  void waitForDecoding();                // until no worker is decoding
  void updateRoom();                      // how much the workers may decode now, from what is alive

  std::filesystem::path root_;
  ErrorSink onError_;
  ResourceOptions options_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::list<std::shared_ptr<Texture>> recent_;  // most recently asked for first
  std::unique_ptr<Pending> pending_;
  std::vector<unsigned char> scratch_;  // the game thread's decoding memory, let go after the frame
  std::size_t restFrames_ = 0;          // without workers: frames to pass before the next decode ahead
};

}  // namespace tinto
