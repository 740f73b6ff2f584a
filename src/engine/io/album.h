// The album: where the pictures a child keeps go (a finished colouring page, on the camera
// button). The game hands over a title ("level-1") and the bytes of a PNG; the album names the
// picture after the title and the moment it was kept ("level-1-2027-01-01-153012.png") and
// keeps it. Rules:
//   - a picture never replaces another: a name already taken gets "-2", "-3", ... before ".png";
//   - the moment comes from the album's own clock, never the engine's (which is virtual time),
//     so a test hands it a fixed one;
//   - keeping can fail (a full disk, a folder that cannot be made); the error names where the
//     picture was to go and why, and the game goes on;
//   - a folder album keeps its pictures in a folder of its own, never through a link: a link, or
//     anything else that is not a folder, in the folder's place is named in the error and left as
//     it is. Starting removes what pictures' writers killed mid-write left in the folder.
// The desktop keeps pictures as files in a folder (FolderAlbum, through writeNewFileAtomically of
// file_write.h); the web page hands them to the browser as a download; the engine's default
// keeps them in memory, for tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace tinto {

/// "YYYY-MM-DD-hhmmss" of the local time now: the moment in a kept picture's name.
std::string localMomentNow();

/// The file name of a kept picture: "<title>-<moment>.png", or "<title>-<moment>-<n>.png" for n >= 2.
std::string albumFileName(std::string_view title, std::string_view moment, int n = 1);

class Album {
 public:
  using Clock = std::function<std::string()>;  // the moment, as localMomentNow gives it
  explicit Album(Clock clock = localMomentNow) : clock_(std::move(clock)) {}
  virtual ~Album() = default;
  /// Keeps a PNG under a name made from `title` and the clock's moment: where it went (a path, or
  /// what the page did with it), or an error naming where it was to go and why it did not.
  virtual Result<std::string> keep(std::string_view title, std::string_view png) = 0;

 protected:
  /// Tries the names of `title` at the clock's moment in turn, the plain one first: `put` keeps the
  /// picture under a name (true), says the name is taken (false) or fails. The name it took;
  /// `where` names the album in the error when every name is taken.
  Result<std::string> underFreeName(std::string_view title, std::string_view where,
                                    const std::function<Result<bool>(const std::string&)>& put);

 private:
  Clock clock_;
};

/// Pictures as files in one folder (made when the first one is kept), each written whole.
class FolderAlbum : public Album {
 public:
  explicit FolderAlbum(std::filesystem::path folder, Clock clock = localMomentNow);
  Result<std::string> keep(std::string_view title, std::string_view png) override;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

/// Pictures kept in memory, by name in the order kept (tests; the default of an engine).
class MemoryAlbum : public Album {
 public:
  struct Picture {
    std::string name, png;
  };
  explicit MemoryAlbum(Clock clock = localMomentNow) : Album(std::move(clock)) {}
  Result<std::string> keep(std::string_view title, std::string_view png) override;
  const std::vector<Picture>& pictures() const { return pictures_; }

 private:
  std::vector<Picture> pictures_;
};

}  // namespace tinto
