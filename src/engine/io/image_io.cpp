#include "engine/io/image_io.h"

#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <libdeflate.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <spng.h>
#include <stb_image_write.h>
#include <webp/decode.h>

#include "engine/io/file_read.h"
#include "engine/io/file_write.h"

namespace tinto {

namespace {

static_assert(sizeof(Color32) == 4, "Color32 must be exactly one RGBA8 pixel");

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct SpngFree {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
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

// The general decoder, for whatever the fast path declines: every bit depth, palettes, colour keys,
// interlacing. It checks every chunk's length and checksum and the size limits below, and reports a
// fault as a code; nothing it is given can make it read outside `bytes`.
Result<std::vector<unsigned char>> decodeGeneral(const std::vector<unsigned char>& bytes, int& w, int& h) {
  std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
  if (!ctx) return Error{"out of memory"};
  constexpr std::size_t kChunkLimit = std::size_t{64} << 20;  // text and other side chunks, each and in all
  int err = spng_set_image_limits(ctx.get(), kMaxImageSide, kMaxImageSide);
  if (!err) err = spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
  if (!err) err = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  spng_ihdr header{};
  if (!err) err = spng_get_ihdr(ctx.get(), &header);
  std::size_t size = 0;
  if (!err) err = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  std::vector<unsigned char> pixels;
  if (!err) {
    pixels.resize(size);
    err = spng_decode_image(ctx.get(), pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  if (err) return Error{spng_strerror(err)};
  w = static_cast<int>(header.width);
  h = static_cast<int>(header.height);
  return pixels;
}

// A lower bound on the image data a header promises: each pixel's bits, whatever the filters and
// interlacing add. Inflate makes at most about 1032 bytes of one, so a file whose image data is
// far too short for its header is refused before its pixels are allocated.
bool promisesMoreThanItHolds(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 33) return false;
  const std::uint64_t w = bigEndian32(bytes.data() + 16), h = bigEndian32(bytes.data() + 20);
  const unsigned depth = bytes[24], colour = bytes[25];
  const unsigned channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  std::uint64_t data = 0;
  for (std::uint64_t pos = 33; pos + 12 <= bytes.size();) {
    const std::uint64_t length = bigEndian32(bytes.data() + pos);
    if (std::memcmp(bytes.data() + pos + 4, "IDAT", 4) == 0) data += length;
    pos += 12 + length;
  }
  return w * h * channels * depth / 8 > data * 1032 + 1024;
}

bool isWebp(const unsigned char* bytes, std::size_t size) {
  return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

// Whether a width and height from a header are within what a picture may have; the message if not.
std::optional<std::string> oversize(std::uint64_t w, std::uint64_t h) {
  constexpr auto kMax = static_cast<std::uint64_t>(kMaxImageSide);
  const std::string size = std::to_string(w) + " x " + std::to_string(h);
  if (w > kMax || h > kMax) return "image too large (" + size + ")";
  if (w * h > static_cast<std::uint64_t>(kMaxPicturePixels))
    return "image too large (" + size + " pixels; a picture has at most " + std::to_string(kMaxPicturePixels) + ", " +
           std::to_string(kMaxPictureSide) + " x " + std::to_string(kMaxPictureSide) + ")";
  return std::nullopt;
}

Result<std::shared_ptr<Texture>> decodeWebpBytes(const std::vector<unsigned char>& bytes, const std::string& name,
                                                 std::string resourcePath) {
  auto fail = [&](const std::string& what) { return Error{name + ": " + what}; };
  if (!isWebp(bytes.data(), bytes.size())) return fail("not a WebP image (bad signature)");
  // The RIFF header gives the file's length: a file cut short is named as such.
  const std::uint64_t riffSize = std::uint64_t{bytes[4]} | std::uint64_t{bytes[5]} << 8 |
                                 std::uint64_t{bytes[6]} << 16 | std::uint64_t{bytes[7]} << 24;
  const auto truncated = [&] { return fail("truncated WebP (file ends after " + std::to_string(bytes.size()) + " bytes)"); };
  WebPBitstreamFeatures features{};
  const VP8StatusCode header = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (header == VP8_STATUS_NOT_ENOUGH_DATA) return truncated();
  if (header != VP8_STATUS_OK) return fail("cannot decode WebP (unreadable header)");
  if (features.width < 1 || features.height < 1)
    return fail("image has no pixels (" + std::to_string(features.width) + " x " + std::to_string(features.height) + ")");
  if (auto refused = oversize(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height)))
    return fail(*refused);
  if (features.has_animation) return fail("cannot decode WebP (an animation, not a picture)");
  if (riffSize + 8 > bytes.size()) return truncated();

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return fail("cannot decode WebP (library version mismatch)");
  const int w = features.width, h = features.height;
  auto texture = std::make_shared<Texture>(w, h, std::move(resourcePath), Texture::Transparent{});
  // Straight into the texture: the file's top row is the texture's last, so the decoder flips.
  config.options.flip = 1;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(texture->pixels().data());
  config.output.u.RGBA.stride = w * 4;
  config.output.u.RGBA.size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return truncated();
  if (status != VP8_STATUS_OK) return fail("cannot decode WebP (status " + std::to_string(static_cast<int>(status)) + ")");
  texture->markDirty({0, 0, w, h});
  texture->apply();
  return texture;
}

Error fileError(const std::filesystem::path& file, const std::string& what) {
  return Error{file.string() + ": " + what};
}


// Reverses a row's PNG filter in place; `prior` is the row above it in the file (zeros for the first).
// Each filter is a loop of its own: the per-byte switch of a plain decoder costs more than the
// inflate. Four-byte pixels, the usual case, go a pixel at a time through SSE2 where it exists.
bool unfilterRow(unsigned char type, unsigned char* __restrict row, const unsigned char* __restrict prior,
                 std::size_t n, std::size_t bpp) {
  if (type == 0) return true;
  if (type == 2) {
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(r, p));
    }
#endif
    for (; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + prior[i]);
    return true;
  }
  if (type > 4) return false;
#ifdef __SSE2__
  if (bpp == 4) {
    const auto load = [](const unsigned char* p) {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return _mm_cvtsi32_si128(v);
    };
    const auto store = [](unsigned char* p, __m128i v) {
      const std::int32_t x = _mm_cvtsi128_si32(v);
      std::memcpy(p, &x, 4);
    };
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero;  // the pixel to the left, already decoded
    if (type == 1) {
      for (std::size_t i = 0; i < n; i += 4) {
        a = _mm_add_epi8(load(row + i), a);
        store(row + i, a);
      }
    } else if (type == 3) {
      const __m128i one = _mm_set1_epi8(1);
      for (std::size_t i = 0; i < n; i += 4) {
        const __m128i b = load(prior + i);
        // The floor of (a + b) / 2 from the rounding-up average.
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(load(row + i), avg);
        store(row + i, a);
      }
    } else {
      // Paeth in 16-bit lanes; ties go to a, then b, as the format says.
      __m128i c = zero;
      const auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
      const auto choose = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
      };
      for (std::size_t i = 0; i < n; i += 4) {
        const __m128i b = _mm_unpacklo_epi8(load(prior + i), zero);
        const __m128i pb0 = _mm_sub_epi16(b, c), pa0 = _mm_sub_epi16(a, c);
        const __m128i pa = absolute(pb0), pb = absolute(pa0), pc = absolute(_mm_add_epi16(pa0, pb0));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i pred = choose(_mm_cmpeq_epi16(smallest, pa), a, choose(_mm_cmpeq_epi16(smallest, pb), b, c));
        const __m128i d = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(load(row + i), zero), pred), _mm_set1_epi16(255));
        store(row + i, _mm_packus_epi16(d, d));
        a = d;
        c = b;
      }
    }
    return true;
  }
#endif
  switch (type) {
    case 1:
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
      break;
    case 3:
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<unsigned char>(row[i] + (prior[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i)
        row[i] = static_cast<unsigned char>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
      break;
    default:
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<unsigned char>(row[i] + prior[i]);
      for (std::size_t i = bpp; i < n; ++i) {
        const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        row[i] = static_cast<unsigned char>(row[i] + pred);
      }
  }
  return true;
}

// Inflates zlib data into exactly `size` bytes at `out`: false when it does not fill them exactly.
bool inflate(const unsigned char* data, std::size_t dataSize, unsigned char* out, std::size_t size) {
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  std::size_t got = 0;
  return inflater && libdeflate_zlib_decompress(inflater.get(), data, dataSize, out, size, &got) == LIBDEFLATE_SUCCESS &&
         got == size;
}

// The common case, quickly: 8-bit RGB or RGBA, not interlaced, inflated by libdeflate (several times
// faster than a plain inflate, which is most of a picture's decoding time). Anything else,
// or anything wrong, returns nothing and the general decoder takes the file, so that its faults are
// named as always.
std::shared_ptr<Texture> decodeCommon(const std::vector<unsigned char>& bytes, std::string& resourcePath,
                                      DecodeScratch* scratch) {
  if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0 || bigEndian32(bytes.data() + 8) != 13)
    return nullptr;
  const std::uint32_t w = bigEndian32(bytes.data() + 16), h = bigEndian32(bytes.data() + 20);
  const unsigned char depth = bytes[24], colour = bytes[25], method = bytes[26], filter = bytes[27], interlace = bytes[28];
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide || depth != 8 || (colour != 2 && colour != 6) ||
      method != 0 || filter != 0 || interlace != 0)
    return nullptr;
  const std::size_t bpp = colour == 6 ? 4 : 3;

  // The image data may be split over several chunks; most files have one, read in place.
  std::vector<unsigned char> joined;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0, chunks = 0;
  bool ended = false;
  for (std::uint64_t pos = 33; pos + 12 <= bytes.size();) {
    const std::uint64_t length = bigEndian32(bytes.data() + pos);
    const unsigned char* type = bytes.data() + pos + 4;
    if (pos + 12 + length > bytes.size()) return nullptr;
    const unsigned char* body = bytes.data() + pos + 8;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      if (++chunks == 2) joined.assign(data, data + dataSize);
      if (chunks >= 2) joined.insert(joined.end(), body, body + length);
      data = body;
      dataSize = static_cast<std::size_t>(length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
      break;
    } else if (std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "CgBI", 4) == 0) {
      return nullptr;  // a colour key or Apple's variant: the general decoder's business
    }
    pos += 12 + length;
  }
  if (chunks == 0 || !ended) return nullptr;
  if (chunks >= 2) {
    data = joined.data();
    dataSize = joined.size();
  }

  const std::size_t stride = static_cast<std::size_t>(w) * bpp;
  DecodeScratch own;
  DecodeScratch& raw = scratch ? *scratch : own;
  raw.resize((stride + 1) * h);
  if (!inflate(data, dataSize, raw.data(), raw.size())) return nullptr;

  const std::vector<unsigned char> zeros(stride, 0);
  const unsigned char* prior = zeros.data();
  for (std::size_t y = 0; y < h; ++y) {
    unsigned char* row = raw.data() + y * (stride + 1);
    if (!unfilterRow(row[0], row + 1, prior, stride, bpp)) return nullptr;
    prior = row + 1;
  }

  const int width = static_cast<int>(w), height = static_cast<int>(h);
  // Rows of nothing but zeros are left unwritten: the texture's memory is zero already, and pages
  // never written take no memory.
  auto texture = std::make_shared<Texture>(width, height, std::move(resourcePath), Texture::Transparent{});
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = raw.data() + static_cast<std::size_t>(height - 1 - y) * (stride + 1) + 1;
    if (bpp == 4) {
      if (src[0] == 0 && std::memcmp(src, src + 1, stride - 1) == 0) continue;
      std::memcpy(texture->row(y), src, stride);
    } else {
      Color32* out = texture->row(y);
      for (int x = 0; x < width; ++x, src += 3) out[x] = Color32{src[0], src[1], src[2], 255};
    }
  }
  return texture;
}

Result<std::shared_ptr<Texture>> decode(const std::vector<unsigned char>& bytes, const std::string& name,
                                        std::string resourcePath, DecodeScratch* scratch) {
  auto fail = [&](const std::string& what) { return Error{name + ": " + what}; };
  if (bytes.empty()) return fail("not a PNG image (empty file)");
  if (bytes.size() < sizeof kPngSignature || std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0)
    return fail("not a PNG image (bad signature)");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("file too large to decode");

  // Read the size from the header ourselves before decoding, so a hostile header cannot make us
  // allocate gigabytes and an oversized image is reported as such rather than as corrupt.
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    if (auto refused = oversize(bigEndian32(bytes.data() + 16), bigEndian32(bytes.data() + 20))) return fail(*refused);
  }

  const auto truncated = [&] { return fail("truncated PNG (file ends after " + std::to_string(bytes.size()) + " bytes)"); };
  if (promisesMoreThanItHolds(bytes))
    return isTruncated(bytes) ? truncated() : fail("cannot decode PNG (too little image data for its size)");

  if (std::string path = resourcePath; auto texture = decodeCommon(bytes, path, scratch)) {
    texture->markDirty({0, 0, texture->width(), texture->height()});
    texture->apply();
    return texture;
  }

  int w = 0, h = 0;
  const auto data = decodeGeneral(bytes, w, h);
  if (!data) return isTruncated(bytes) ? truncated() : fail("cannot decode PNG (" + data.error() + ")");
  if (w < 1 || h < 1) return fail("image has no pixels (" + std::to_string(w) + " x " + std::to_string(h) + ")");

  auto texture = std::make_shared<Texture>(w, h, std::move(resourcePath));
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    const unsigned char* fileRow = data->data() + static_cast<std::size_t>(h - 1 - y) * rowBytes;
    std::memcpy(texture->row(y), fileRow, rowBytes);
  }
  texture->markDirty({0, 0, w, h});
  texture->apply();
  return texture;
}

void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::optional<ImageSize> readPngSize(const std::filesystem::path& file) {
  const auto read = readRegularFileHead(file, 24);
  if (!read || read->size() != 24) return std::nullopt;
  const auto* head = reinterpret_cast<const unsigned char*>(read->data());
  if (std::memcmp(head, kPngSignature, sizeof kPngSignature) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return std::nullopt;
  const std::uint32_t w = bigEndian32(head + 16), h = bigEndian32(head + 20);
  constexpr auto kMax = static_cast<std::uint32_t>(kMaxImageSide);
  if (w < 1 || h < 1 || w > kMax || h > kMax || std::uint64_t{w} * h > static_cast<std::uint64_t>(kMaxPicturePixels))
    return std::nullopt;
  return ImageSize{static_cast<int>(w), static_cast<int>(h)};
}

Result<std::shared_ptr<Texture>> loadPng(const std::filesystem::path& file, std::string resourcePath,
                                         DecodeScratch* scratch) {
  auto bytes = readRegularFileBytes(file, readLimit::kPicture);
  if (!bytes) return Error{bytes.error()};
  return decode(*bytes, file.string(), std::move(resourcePath), scratch);
}

std::optional<ImageSize> readPictureSize(const std::filesystem::path& file) {
  // A lossless WebP gives its size within its first 25 bytes, one with extended chunks within 30.
  const auto read = readRegularFileHead(file, 64);
  if (!read) return std::nullopt;
  const auto* head = reinterpret_cast<const unsigned char*>(read->data());
  if (!isWebp(head, read->size())) return readPngSize(file);
  int w = 0, h = 0;
  if (!WebPGetInfo(head, read->size(), &w, &h) || w < 1 || h < 1 || oversize(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
    return std::nullopt;
  return ImageSize{w, h};
}

Result<std::shared_ptr<Texture>> loadPicture(const std::filesystem::path& file, std::string resourcePath,
                                             DecodeScratch* scratch) {
  auto bytes = readRegularFileBytes(file, readLimit::kPicture);
  if (!bytes) return Error{bytes.error()};
  const bool png = bytes->size() >= sizeof kPngSignature && std::memcmp(bytes->data(), kPngSignature, sizeof kPngSignature) == 0;
  if (isWebp(bytes->data(), bytes->size()) || (!png && file.extension() == ".webp"))
    return decodeWebpBytes(*bytes, file.string(), std::move(resourcePath));
  return decode(*bytes, file.string(), std::move(resourcePath), scratch);
}

Result<std::shared_ptr<Texture>> decodeWebp(const std::vector<unsigned char>& bytes, std::string name) {
  return decodeWebpBytes(bytes, name, {});
}

Result<std::shared_ptr<Texture>> decodePng(const std::vector<unsigned char>& bytes, std::string name) {
  return decode(bytes, name, {}, nullptr);
}

Result<std::string> encodePng(int width, int height, const Color32* bottomUpRows) {
  assert(width >= 1 && height >= 1 && bottomUpRows != nullptr);
  if (width > kMaxImageSide || height > kMaxImageSide)
    return Error{"image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")"};

  // The file's first row is the texture's top row: the encoder starts from the last row and steps
  // back a row at a time, so no flipped copy of the pixels is made (a gigabyte at the largest size).
  const int rowBytes = width * 4;
  const Color32* top = bottomUpRows + static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(width);
  std::string encoded;
  if (!stbi_write_png_to_func(appendBytes, &encoded, width, height, 4, top, -rowBytes)) return Error{"cannot encode PNG"};
  return encoded;
}

Result<bool> savePng(const std::filesystem::path& file, int width, int height, const Color32* bottomUpRows) {
  auto encoded = encodePng(width, height, bottomUpRows);
  if (!encoded) return fileError(file, encoded.error());
  auto written = writeFileAtomically(file, *encoded);
  if (!written) return fileError(file, written.error());
  return true;
}

Result<bool> savePng(const std::filesystem::path& file, const Texture& texture) {
  return savePng(file, texture.width(), texture.height(), texture.pixels().data());
}

}  // namespace tinto
