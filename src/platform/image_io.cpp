#include "platform/image_io.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include <stb_image.h>
#include <stb_image_write.h>

namespace tinto {

namespace {

static_assert(sizeof(Color32) == 4, "Color32 must be exactly one RGBA8 pixel");

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct StbImageFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// True when the chunk list runs off the end of the bytes before the closing IEND chunk: the usual
// way a PNG breaks (a copy or download cut short), worth naming plainly.
bool isTruncated(const std::vector<unsigned char>& bytes) {
  std::uint64_t pos = sizeof kPngSignature;
  while (pos + 8 <= bytes.size()) {
    const std::uint64_t length = bigEndian32(bytes.data() + pos);
    const bool last = std::memcmp(bytes.data() + pos + 4, "IEND", 4) == 0;
    pos += 12 + length;  // length, type, data, checksum
    if (pos > bytes.size()) return true;
    if (last) return false;
  }
  return true;
}

// The decoder's reason, which is occasionally blank or garbled (an unknown chunk type of zeros).
std::string decoderReason() {
  const char* reason = stbi_failure_reason();
  if (reason == nullptr || reason[0] < ' ' || reason[0] > '~') return "corrupt data";
  return reason;
}

Error fileError(const std::filesystem::path& file, const std::string& what) {
  return Error{file.string() + ": " + what};
}

Result<std::vector<unsigned char>> readBytes(const std::filesystem::path& file) {
  errno = 0;
  FilePtr f(std::fopen(file.c_str(), "rb"));
  if (!f) return fileError(file, std::string("cannot open (") + std::strerror(errno) + ")");
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  // fopen succeeds on a directory on Linux; the read is where that shows up.
  if (std::ferror(f.get())) return fileError(file, std::string("cannot read (") + std::strerror(errno) + ")");
  return bytes;
}

Result<std::shared_ptr<Texture>> decode(const std::vector<unsigned char>& bytes, const std::string& name,
                                        std::string resourcePath) {
  auto fail = [&](const std::string& what) { return Error{name + ": " + what}; };
  if (bytes.empty()) return fail("not a PNG image (empty file)");
  if (bytes.size() < sizeof kPngSignature || std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
    return fail("not a PNG image (bad signature)");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("file too large to decode");
  const int size = static_cast<int>(bytes.size());

  // Read the size from the header ourselves before decoding, so a hostile header cannot make us
  // allocate gigabytes and an oversized image is reported as such rather than as corrupt.
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    const std::uint32_t headerW = bigEndian32(bytes.data() + 16);
    const std::uint32_t headerH = bigEndian32(bytes.data() + 20);
    constexpr auto kMax = static_cast<std::uint32_t>(kMaxImageSide);
    if (headerW > kMax || headerH > kMax)
      return fail("image too large (" + std::to_string(headerW) + " x " + std::to_string(headerH) + ")");
  }

  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, StbImageFree> data(stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4));
  if (!data) {
    if (isTruncated(bytes)) return fail("truncated PNG (file ends after " + std::to_string(bytes.size()) + " bytes)");
    return fail("cannot decode PNG (" + decoderReason() + ")");
  }
  if (w < 1 || h < 1) return fail("image has no pixels (" + std::to_string(w) + " x " + std::to_string(h) + ")");

  auto texture = std::make_shared<Texture>(w, h, std::move(resourcePath));
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const stbi_uc* fileRow = data.get() + static_cast<std::size_t>(h - 1 - y) * rowBytes;
    std::memcpy(texture->row(y), fileRow, rowBytes);
  }
  texture->markDirty({0, 0, w, h});
  texture->apply();
  return texture;
}

void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* p = static_cast<const unsigned char*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

Result<std::shared_ptr<Texture>> loadPng(const std::filesystem::path& file, std::string resourcePath) {
  auto bytes = readBytes(file);
  if (!bytes) return Error{bytes.error()};
  return decode(*bytes, file.string(), std::move(resourcePath));
}

Result<std::shared_ptr<Texture>> decodePng(const std::vector<unsigned char>& bytes, std::string name) {
  return decode(bytes, name, {});
}

Result<bool> savePng(const std::filesystem::path& file, int width, int height, const Color32* bottomUpRows) {
  assert(width >= 1 && height >= 1 && bottomUpRows != nullptr);
  if (width > kMaxImageSide || height > kMaxImageSide)
    return fileError(file, "image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");

  // Flip into file order: the PNG's first row is the texture's top row.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  std::vector<unsigned char> topDown(rowBytes * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const Color32* src = bottomUpRows + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    std::memcpy(topDown.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes, src, rowBytes);
  }
  std::vector<unsigned char> encoded;
  if (!stbi_write_png_to_func(appendBytes, &encoded, width, height, 4, topDown.data(), static_cast<int>(rowBytes)))
    return fileError(file, "cannot encode PNG");

  std::filesystem::path temp = file;
  temp += ".tmp";
  {
    errno = 0;
    FilePtr f(std::fopen(temp.c_str(), "wb"));
    if (!f) return fileError(file, std::string("cannot write (") + std::strerror(errno) + ")");
    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), f.get()) == encoded.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(f.release()) == 0;
    if (!written || !closed) {
      const int err = written ? errno : writeErrno;
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return fileError(file, std::string("cannot write (") + std::strerror(err) + ")");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fileError(file, "cannot replace (" + ec.message() + ")");
  }
  return true;
}

Result<bool> savePng(const std::filesystem::path& file, const Texture& texture) {
  return savePng(file, texture.width(), texture.height(), texture.pixels().data());
}

}  // namespace tinto
