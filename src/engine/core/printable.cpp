#include "engine/core/printable.h"

#include <cstdio>

namespace tinto {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  // C1 controls (U+0080..U+009F) act on some terminals as their 8-bit forms do.
  if (length == 2 && lead == 0xc2 && byte(1) < 0xa0) return 0;
  return length;
}

// `text` with its control bytes and bytes that are not UTF-8 escaped, up to `chars` characters
// of it or `bytes` bytes of the result, whichever comes first; then how many bytes were left out.
std::string escaped(std::string_view text, bool escapeBackslash, std::size_t chars, std::size_t bytes) {
  std::string out;
  std::size_t shown = 0, i = 0;
  while (i < text.size() && shown < chars) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t sequence = utf8SequenceLength(text.substr(i));
    std::string piece;
    std::size_t step = 1;
    if (c == '\\' && escapeBackslash) {
      piece = "\\\\";
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c == '\t') {
      piece = "\\t";
    } else if (c < 0x20 || c == 0x7f || sequence == 0) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      piece = escape;
    } else {
      piece.assign(text.substr(i, sequence));
      step = sequence;
    }
    if (out.size() + piece.size() > bytes) break;
    out += piece;
    i += step;
    ++shown;
  }
  if (i < text.size()) out += "... (" + std::to_string(text.size() - i) + " more bytes)";
  return out;
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
  return escaped(text, true, limit, std::string::npos);
}

std::string messageLine(std::string_view message, std::size_t limit) {
  std::string line = escaped(message, false, message.size(), limit);
  if (line.size() <= limit) return line;  // it was not cut
  constexpr std::size_t kNote = 32;       // room for the note of what was left out
  return escaped(message, false, message.size(), limit > kNote ? limit - kNote : 0);
}

std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xef\xbb\xbf";
  if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
  return text;
}

}  // namespace tinto
