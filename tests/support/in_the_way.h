// Things that are not regular files, put where the game expects one: the cases of the tests that
// check a file is refused (and left alone) rather than waited on, read without end, or replaced.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tinto::testing {

struct InTheWay {
  const char* name;
  const char* says;  // what the error says the thing is
};

/// Each thing, and the words of the error that refuses it.
inline const std::vector<InTheWay>& thingsInTheWay() {
  static const std::vector<InTheWay> things = {
      {"fifo", "is a named pipe, not a regular file"},
      {"device", "is a device, not a regular file"},  // a link to /dev/zero: endless bytes
      {"folder", "is a folder, not a regular file"},
      {"socket", "is a socket, not a regular file"},
      {"link-to-folder", "is a folder, not a regular file"},
      {"dangling-link", "is a link that leads nowhere"},
  };
  return things;
}

/// Puts the thing named `name` at `path` (its folder must exist): "" when made, else why it could
/// not be (for a skip). A device needs no root: the link leads to one, and the game follows links.
inline std::string putInTheWay(const std::string& name, const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (name == "fifo") return ::mkfifo(path.c_str(), 0600) == 0 ? "" : "cannot make a named pipe";
  if (name == "device") fs::create_symlink("/dev/zero", path, ec);
  if (name == "folder") {
    fs::create_directory(path, ec);
    if (!ec) fs::create_directory(path / "kept", ec);  // so that "left as it was" covers its contents
  }
  if (name == "link-to-folder") {
    fs::create_directories(path.parent_path() / (path.filename().string() + "-target") / "kept", ec);
    if (!ec) fs::create_symlink(path.filename().string() + "-target", path, ec);
  }
  if (name == "dangling-link") fs::create_symlink(path.filename().string() + "-nowhere", path, ec);
  if (name == "socket") {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path) return "the path is too long for a socket";
    std::strcpy(address.sun_path, path.c_str());
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return "cannot make sockets here";
    const bool bound = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);  // the socket file stays
    return bound ? "" : "cannot bind a socket here";
  }
  return ec ? "cannot make " + name + ": " + ec.message() : "";
}

/// What is at `path`, to compare before and after: its type, where a link leads, a folder's names.
inline std::string stateOf(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  std::string out = std::to_string(static_cast<int>(st.type()));
  if (fs::is_symlink(st)) out += " -> " + fs::read_symlink(path, ec).string();
  if (fs::is_regular_file(st)) out += " " + std::to_string(fs::file_size(path, ec)) + " bytes";
  if (fs::is_directory(path, ec)) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) out += " " + n;
  }
  return out;
}

/// The names in `folder` that contain `part` (damaged copies, temporary files).
inline std::vector<std::string> namesWith(const std::filesystem::path& folder, const std::string& part) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().filename().string().find(part) != std::string::npos) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tinto::testing
