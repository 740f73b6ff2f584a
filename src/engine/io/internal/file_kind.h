// What a file that is not a regular file is, for the messages of the reader and the writer.
#pragma once

#include <sys/stat.h>

namespace tinto {

/// "a folder", "a named pipe", ...: what `mode` (of stat or lstat) says the file is.
inline const char* fileKindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISREG(mode)) return "a regular file";
  return "not a regular file";
}

}  // namespace tinto
