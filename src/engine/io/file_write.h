// The one way the game writes a file: preferences, screenshots, scene dumps, frame times, and any
// file added later. A file is never written in place. The bytes go to a fresh temporary file beside
// the target (a unique name, created exclusively, never through a link), are flushed to disk and
// renamed over the target, and then the folder is flushed so that the rename lasts. So:
//   - a crash or a power cut at any moment leaves the old file or the new one, never a mix;
//   - several processes saving the same file each write their own temporary file, and the last
//     rename wins whole;
//   - a link planted where a temporary file would go redirects nothing;
//   - a target that exists and is not a regular file (a folder, a device, a socket, a pipe, or a
//     link, which may lead to any of these) is an error and is left exactly as it was.
// A file that must never replace another (a picture kept under a name of its own) is written the
// same way but put in place only where the name is free, atomically: of two writers racing for one
// name, one gets it and the other is told it is taken.
// Logs that grow a line at a time (log.txt, analytics.jsonl) cannot be replaced whole; they are
// opened by openForAppending under the same refusal, so a link or a device in their place is never
// written through either. Missing folders on the way to the target are created. Errors are
// messages naming the path and the system's reason; they never throw.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace tinto {

/// Replaces `file` with `bytes` as above: true, or an error saying what failed and why.
Result<bool> writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

/// Writes `file` as above, but only where nothing has that name: true when written, false (and
/// nothing changed) when the name is taken, or an error saying what failed and why.
Result<bool> writeNewFileAtomically(const std::filesystem::path& file, std::string_view bytes);

/// Opens `file` for writing at its end (created when absent, emptied first when `truncate`; its
/// folder must exist): the caller's to fclose, or an error when it is not a regular file or cannot
/// be opened.
Result<std::FILE*> openForAppending(const std::filesystem::path& file, bool truncate);

/// Removes the temporary files that writers of `file` left beside it when they were killed mid-write
/// (a crash or a power cut leaves one; nothing else does): those named as this writer names them,
/// regular files, whose process has ended or which are over an hour old. A temporary file of a
/// writer still at work is left alone. Returns how many were removed; a file that cannot be
/// removed stays, silently: it harms nothing but space.
int removeStaleTemporaries(const std::filesystem::path& file);
/// The same for the temporary files of every file in `folder` (a folder of files each written once,
/// as the album's pictures are).
int removeStaleTemporariesIn(const std::filesystem::path& folder);

/// Why `file` must not be replaced (it is a folder, a device, a link, ...), or "" when it is
/// absent or a regular file. For writers that check their target before doing the costly work.
std::string unreplaceableReason(const std::filesystem::path& file);

}  // namespace tinto
