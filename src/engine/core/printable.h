// Text from outside (a line of an input file, a key of a settings file, an argument) shown back to
// a person inside a message. Such text may be megabytes long, or hold control bytes that move a
// terminal's cursor, clear its screen or forge a second message line. So it is echoed through
// printable(): bytes below 0x20, 0x7f and bytes that are not part of valid UTF-8 are written as
// escapes (\n, \r, \t, \xNN), a backslash is doubled so escapes read back unambiguously, and the
// result is cut after about `limit` characters, saying how many bytes were left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tinto {

/// How many characters of outside text a message echoes.
inline constexpr std::size_t kEchoLimit = 200;

/// `text` escaped and cut as above; text that needs neither comes back unchanged.
std::string printable(std::string_view text, std::size_t limit = kEchoLimit);

/// How long one message line may be, in bytes: a message that echoes several texts stays short.
inline constexpr std::size_t kMessageLimit = 300;

/// A whole message made one line for a terminal or a log: control bytes and bytes that are not
/// UTF-8 escaped as printable() does them (a backslash is left alone: what the message echoes went
/// through printable() already), cut after `limit` bytes, saying how many were left out.
std::string messageLine(std::string_view message, std::size_t limit = kMessageLimit);

/// `text` without a UTF-8 byte-order mark at its start (editors on some systems write one).
std::string_view withoutByteOrderMark(std::string_view text);

}  // namespace tinto
