#include "engine/io/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/io/internal/file_kind.h"

namespace tinto {

namespace {

namespace fs = std::filesystem;

Error cannot(const fs::path& file, const char* what, int err) {
  return Error{file.string() + ": cannot " + what + " (" + std::strerror(err) + ")"};
}

Error notRegular(const fs::path& file, mode_t mode) {
  return Error{file.string() + " is " + fileKindOf(mode) + ", not a regular file"};
}

// `size` is what the file system says; a file that grew while it was read has none to say.
Error tooLarge(const fs::path& file, std::optional<std::uint64_t> size, std::uint64_t maxBytes) {
  return Error{file.string() + " is too large: " + (size ? std::to_string(*size) + " bytes, over" : "more than") +
               " the limit of " + std::to_string(maxBytes) + " bytes"};
}

// Closes the descriptor it holds, whatever way the read ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens `file` for reading when it is a regular file of at most `maxBytes`, into `out`; its size
// goes to `size`. `absent` (when given) tells "nothing there" from the other errors.
std::optional<Error> openRegular(const fs::path& file, std::uint64_t maxBytes, Descriptor& out, std::uint64_t& size,
                                 bool* absent) {
  // Asked first, so that a pipe or a device is never even opened (opening some devices does things).
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    const int err = errno;
    struct stat link {};
    if (err == ENOENT && ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      return Error{file.string() + " is a link that leads nowhere"};
    if (absent != nullptr) *absent = err == ENOENT || err == ENOTDIR;
    return cannot(file, "open", err);
  }
  if (!S_ISREG(st.st_mode)) return notRegular(file, st.st_mode);
  // Without blocking: a pipe put in the file's place meanwhile cannot hold the open up. Asked again
  // of what was opened, which is what is read.
  out.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (out.fd < 0) return cannot(file, "open", errno);
  if (::fstat(out.fd, &st) != 0) return cannot(file, "open", errno);
  if (!S_ISREG(st.st_mode)) return notRegular(file, st.st_mode);
  size = static_cast<std::uint64_t>(st.st_size);
  if (size > maxBytes) return tooLarge(file, size, maxBytes);
  return std::nullopt;
}

// Reads what `fd` holds into `bytes`, at most `most` of them: the size said first, with room to
// find out whether the file grew, so a file that stays as it was is read into one buffer.
template <class Bytes>
std::optional<Error> readAll(const fs::path& file, int fd, std::uint64_t size, std::uint64_t most, Bytes& bytes) {
  bytes.resize(static_cast<std::size_t>(std::min(size, most) + 1));
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have > most) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most + 1, std::max<std::uint64_t>(bytes.size() * 2, 65536))));
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot(file, "read", errno);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return std::nullopt;
}

template <class Bytes>
Result<Bytes> readWhole(const fs::path& file, std::uint64_t maxBytes, bool* absent) {
  Descriptor d;
  std::uint64_t size = 0;
  if (auto refused = openRegular(file, maxBytes, d, size, absent)) return *refused;
  Bytes bytes;
  if (auto failed = readAll(file, d.fd, size, maxBytes, bytes)) return *failed;
  if (bytes.size() > maxBytes) return tooLarge(file, std::nullopt, maxBytes);
  return bytes;
}

}  // namespace

Result<std::string> readRegularFile(const fs::path& file, std::uint64_t maxBytes) {
  return readWhole<std::string>(file, maxBytes, nullptr);
}

Result<std::vector<unsigned char>> readRegularFileBytes(const fs::path& file, std::uint64_t maxBytes) {
  return readWhole<std::vector<unsigned char>>(file, maxBytes, nullptr);
}

Result<std::optional<std::string>> readRegularFileIfPresent(const fs::path& file, std::uint64_t maxBytes) {
  bool absent = false;
  auto read = readWhole<std::string>(file, maxBytes, &absent);
  if (read) return std::optional<std::string>(std::move(*read));
  if (absent) return std::optional<std::string>();
  return Error{read.error()};
}

Result<std::string> readRegularFileHead(const fs::path& file, std::size_t bytes) {
  Descriptor d;
  std::uint64_t size = 0;
  if (auto refused = openRegular(file, std::numeric_limits<std::uint64_t>::max(), d, size, nullptr)) return *refused;
  std::string head;
  if (auto failed = readAll(file, d.fd, std::min<std::uint64_t>(size, bytes), bytes, head)) return *failed;
  head.resize(std::min(head.size(), bytes));
  return head;
}

}  // namespace tinto
