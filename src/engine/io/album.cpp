/*
 * Names pictures by title and moment and stores them in a folder or in memory. In both albums
 * keep() goes through underFreeName(), which offers one candidate name at a time to a callback
 * that stores the picture, answers that the name is taken, or fails. Failures come back as error
 * results that say where the picture was to go.
 */
#include "engine/io/album.h"

#include <algorithm>
#include <ctime>

#include <sys/stat.h>

#include "engine/io/file_write.h"
#include "engine/io/internal/file_kind.h"

namespace tinto {

namespace {
// Beyond this many pictures of one title in one second something is wrong with the folder.
constexpr int kMostOfOneName = 1000;
}  // namespace

std::string localMomentNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A time that cannot be converted gives zeros in the same layout, so file names keep their
  // shape.
  if (::localtime_r(&now, &local) == nullptr) return "0000-00-00-000000";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

std::string albumFileName(std::string_view title, std::string_view moment, int n) {
  std::string name(title);
  name += '-';
  name += moment;
  // The first picture has no number; the second of the same title and moment ends in "-2.png".
  if (n >= 2) name += "-" + std::to_string(n);
  return name + ".png";
}

Result<std::string> Album::underFreeName(std::string_view title, std::string_view where,
                                         const std::function<Result<bool>(const std::string&)>& put) {
  // Read once, so that all the names tried share one moment even if the second turns meanwhile.
  const std::string when = clock_();
  for (int n = 1; n <= kMostOfOneName; ++n) {
    const std::string name = albumFileName(title, when, n);
    auto placed = put(name);
    // Only a taken name leads to the next number; an error ends the search at once.
    if (!placed) return Error{placed.error()};
    if (*placed) return name;
  }
  return Error{"cannot keep the picture in " + std::string(where) + ": " + std::to_string(kMostOfOneName) +
               " pictures named like " + albumFileName(title, when) + " are there already"};
}

namespace {

// Why `folder` cannot hold pictures (it is a link, a file, ...), or "" when it is a folder.
std::string notAFolder(const std::filesystem::path& folder) {
  // lstat looks at a link itself, where stat would follow it and report the folder behind it. A
  // path that cannot be examined also gives "", so that a folder not made yet can still be
  // created.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
  return folder.string() + " is " + fileKindOf(st.st_mode) + ", not a folder; it was left as it is";
}

}  // namespace

FolderAlbum::FolderAlbum(std::filesystem::path folder, Clock clock)
    : Album(std::move(clock)), folder_(std::move(folder)) {
  std::error_code ec;
  // The link check comes first because is_directory follows links. A missing folder is not created
  // here, and the error code keeps the constructor from throwing on a failed check.
  if (notAFolder(folder_).empty() && std::filesystem::is_directory(folder_, ec)) removeStaleTemporariesIn(folder_);
}

Result<std::string> FolderAlbum::keep(std::string_view title, std::string_view png) {
  auto name = underFreeName(title, folder_.string(), [&](const std::string& n) -> Result<bool> {
    const std::filesystem::path file = folder_ / n;
    // Asked before every picture: the folder is the album's own, never a link to somewhere else.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Checked before `ec` is looked at, so a file or link in the way is named as the cause rather
    // than a general creation error.
    std::string why = notAFolder(folder_);
    if (why.empty() && ec) why = "cannot create folder " + folder_.string() + " (" + ec.message() + ")";
    if (!why.empty()) return Error{"cannot keep the picture " + file.string() + ": " + why};
    auto written = writeNewFileAtomically(file, png);
    if (!written) return Error{"cannot keep the picture " + file.string() + ": " + written.error()};
    // False means the name is taken and sends underFreeName() on to the next one.
    return *written;
  });
  if (!name) return Error{name.error()};
  return (folder_ / *name).string();
}

Result<std::string> MemoryAlbum::keep(std::string_view title, std::string_view png) {
  return underFreeName(title, "memory", [&](const std::string& name) -> Result<bool> {
    if (std::any_of(pictures_.begin(), pictures_.end(), [&](const Picture& p) { return p.name == name; })) return false;
    pictures_.push_back({name, std::string(png)});
    return true;
  });
}

}  // namespace tinto
