#include "engine/core/texture.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/image_io.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;

constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kRed{255, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kHalfGreen{0, 200, 0, 128};

// A texture where every pixel is distinct, so a wrong index shows up as a wrong colour.
Texture numbered(int w, int h) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t.row(y)[x] = Color32{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255};
  return t;
}

TEST(IntRect, UnitedIgnoresEmptySides) {
  const IntRect a{1, 2, 3, 4};
  const IntRect b{5, 0, 6, 3};
  EXPECT_EQ(a.united(b), (IntRect{1, 0, 6, 4}));
  EXPECT_EQ(a.united(IntRect{}), a);
  EXPECT_EQ(IntRect{}.united(a), a);
  // An inverted or zero-width rectangle is empty and must not stretch the union towards its corners.
  EXPECT_EQ(a.united(IntRect{100, 100, 50, 200}), a);
  EXPECT_TRUE((IntRect{100, 100, 50, 200}).empty());
  EXPECT_EQ((IntRect{100, 100, 50, 200}).width(), 0);
  EXPECT_EQ(a.width(), 2);
  EXPECT_EQ(a.height(), 2);
}

TEST(Texture, NewTextureIsOpaqueWhiteAndClean) {
  const Texture t(3, 2, "images/page.png");
  EXPECT_EQ(t.width(), 3);
  EXPECT_EQ(t.height(), 2);
  EXPECT_EQ(t.resourcePath(), "images/page.png");
  ASSERT_EQ(t.pixels().size(), 6u);
  for (const Color32& c : t.pixels()) EXPECT_EQ(c, kWhite);
  EXPECT_EQ(t.version(), 0u);
  EXPECT_TRUE(t.pendingDirty().empty());
  EXPECT_TRUE(t.lastUpload().empty());
  EXPECT_TRUE(Texture(1, 1).resourcePath().empty());
}

TEST(Texture, RowsAreBottomUpAndRowMajor) {
  Texture t = numbered(3, 2);
  // pixels()[y * width + x] is (x, y), and row(y)[x] is the same pixel.
  EXPECT_EQ(t.pixels()[1 * 3 + 2], (Color32{2, 1, 7, 255}));
  EXPECT_EQ(t.getPixel(2, 1), (Color32{2, 1, 7, 255}));
  EXPECT_EQ(&t.row(1)[0], &t.pixels()[3]);
}

TEST(Texture, GetPixelWrapsAround) {
  const Texture t = numbered(3, 2);
  struct Case {
    int x, y, wantX, wantY;
  };
  const Case cases[] = {
      {0, 0, 0, 0},   {2, 1, 2, 1},   {3, 2, 0, 0},         {4, 3, 1, 1},   {6, 4, 0, 0},
      {-1, -1, 2, 1}, {-3, -2, 0, 0}, {-4, -3, 2, 1},       {-6, -4, 0, 0}, {300, 301, 0, 1},
      {INT_MAX, INT_MAX, INT_MAX % 3, INT_MAX % 2}, {INT_MIN, INT_MIN, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(t.getPixel(c.x, c.y), (Color32{static_cast<std::uint8_t>(c.wantX), static_cast<std::uint8_t>(c.wantY), 7, 255}));
  }
}

TEST(Texture, SetPixelWrapsAndGrowsTheDirtyRectangleAtTheWrappedPosition) {
  Texture t(4, 3);
  t.setPixel(-1, -1, kRed);
  EXPECT_EQ(t.getPixel(3, 2), kRed);
  EXPECT_EQ(t.pendingDirty(), (IntRect{3, 2, 4, 3}));

  t.setPixel(9, -6, kBlue);  // (1, 0)
  EXPECT_EQ(t.getPixel(1, 0), kBlue);
  EXPECT_EQ(t.pendingDirty(), (IntRect{1, 0, 4, 3}));
  // Nothing else was touched.
  EXPECT_EQ(t.getPixel(0, 0), kWhite);
  EXPECT_EQ(t.getPixel(2, 1), kWhite);
}

TEST(Texture, ApplyUploadsWhatChangedSinceThePreviousApply) {
  Texture t(8, 8);
  t.setPixel(2, 3, kRed);
  t.setPixel(5, 1, kRed);
  t.apply();
  EXPECT_EQ(t.version(), 1u);
  EXPECT_EQ(t.lastUpload(), (IntRect{2, 1, 6, 4}));
  EXPECT_TRUE(t.pendingDirty().empty());

  t.row(7)[0] = kBlue;
  t.markDirty({0, 7, 1, 8});
  EXPECT_EQ(t.lastUpload(), (IntRect{2, 1, 6, 4}));  // unchanged until the next apply
  t.apply();
  EXPECT_EQ(t.version(), 2u);
  EXPECT_EQ(t.lastUpload(), (IntRect{0, 7, 1, 8}));

  // An apply with nothing changed still bumps the version but uploads nothing.
  t.apply();
  EXPECT_EQ(t.version(), 3u);
  EXPECT_TRUE(t.lastUpload().empty());
}

TEST(Texture, MarkDirtyClipsToTheTextureAndIgnoresEmptyRectangles) {
  Texture t(4, 4);
  t.markDirty({-5, -5, 2, 2});
  EXPECT_EQ(t.pendingDirty(), (IntRect{0, 0, 2, 2}));
  t.markDirty({3, 3, 100, 100});
  EXPECT_EQ(t.pendingDirty(), (IntRect{0, 0, 4, 4}));

  Texture u(4, 4);
  u.markDirty({2, 2, 2, 3});       // zero width
  u.markDirty({10, 10, 20, 20});   // wholly outside
  EXPECT_TRUE(u.pendingDirty().empty());
}

// Shared pixels stay as they were shared, whichever way the texture is written next; a copy made
// with copyFrom shares its source's pixels until one of the two is written.
TEST(Texture, SharedPixelsStayAsTheyWereWhateverWritesTheTexture) {
  struct Write {
    const char* how;
    void (*write)(Texture&);
  };
  const Write writes[] = {
      {"setPixel", [](Texture& t) { t.setPixel(1, 1, kRed); }},
      {"row", [](Texture& t) { t.row(1)[1] = kRed; }},
      {"pixels", [](Texture& t) { t.pixels()[1 * 4 + 1] = kRed; }},
      {"fill", [](Texture& t) { t.fill(kRed); }},
      {"copyFrom", [](Texture& t) {
         Texture red(4, 4);
         red.fill(kRed);
         t.copyFrom(red);
       }},
  };
  for (const Write& w : writes) {
    Texture t(4, 4);
    const auto shared = t.sharePixels();
    w.write(t);
    EXPECT_EQ(t.getPixel(1, 1), kRed) << w.how;
    EXPECT_EQ((*shared)[1 * 4 + 1], kWhite) << w.how << ": the shared pixels were written";
  }
  Texture source(4, 4), copy(4, 4);
  source.setPixel(0, 0, kBlue);
  copy.copyFrom(source);
  EXPECT_EQ(copy.sharePixels(), source.sharePixels()) << "one copy of the pixels until a write";
  copy.setPixel(0, 0, kRed);
  EXPECT_EQ(source.getPixel(0, 0), kBlue);
  EXPECT_EQ(copy.getPixel(0, 0), kRed);
  source.setPixel(1, 0, kRed);
  EXPECT_EQ(copy.getPixel(1, 0), kWhite);
}

TEST(Texture, PixelMemoryInUseCountsEveryBufferUntilItGoes) {
  // Small buffers (malloc) and large ones (mapped) alike, and a copy made by a write to shared pixels.
  const std::size_t before = pixelMemoryInUse();
  {
    auto small = std::make_unique<Texture>(8, 8);
    auto large = std::make_unique<Texture>(256, 256, "", Texture::Transparent{});
    EXPECT_EQ(pixelMemoryInUse(), before + (8 * 8 + 256 * 256) * sizeof(Color32));
    const auto held = large->sharePixels();
    large->setPixel(0, 0, Color32{1, 2, 3, 4});  // copied: both buffers alive
    EXPECT_EQ(pixelMemoryInUse(), before + (8 * 8 + 2 * 256 * 256) * sizeof(Color32));
  }
  EXPECT_EQ(pixelMemoryInUse(), before);
}

TEST(Texture, FillAndCopyFromMarkEverythingDirty) {
  Texture t(3, 2);
  t.fill(kRed);
  for (const Color32& c : t.pixels()) EXPECT_EQ(c, kRed);
  EXPECT_EQ(t.pendingDirty(), (IntRect{0, 0, 3, 2}));

  t.apply();
  const Texture source = numbered(3, 2);
  t.copyFrom(source);
  EXPECT_EQ(t.pixels(), source.pixels());
  EXPECT_EQ(t.pendingDirty(), (IntRect{0, 0, 3, 2}));
}

// Image files: each test gets its own scratch folder.
// Appends a PNG chunk (length, type, body, checksum) to `out`.
void appendChunk(std::vector<unsigned char>& out, const char (&type)[5], const std::vector<unsigned char>& body) {
  const auto be32 = [&out](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
  };
  be32(static_cast<std::uint32_t>(body.size()));
  const std::size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = from; i < out.size(); ++i) {
    c ^= out[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  be32(~c);
}

// A PNG of a header for `width` x `height` at `depth` bits and `colour` type (interlaced or not),
// the chunks in `before` (already whole), the given image-data chunks and the end.
std::vector<unsigned char> pngOf(std::uint32_t width, std::uint32_t height, unsigned char depth, unsigned char colour,
                                 const std::vector<std::vector<unsigned char>>& dataChunks,
                                 const std::vector<unsigned char>& before = {}, unsigned char interlace = 0) {
  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<unsigned char> header;
  for (const std::uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<unsigned char>(v >> s));
  header.insert(header.end(), {depth, colour, 0, 0, interlace});
  appendChunk(png, "IHDR", header);
  png.insert(png.end(), before.begin(), before.end());
  for (const auto& body : dataChunks) appendChunk(png, "IDAT", body);
  appendChunk(png, "IEND", {});
  return png;
}

// `raw` as a zlib stream of one stored (uncompressed) block, as image data.
std::vector<unsigned char> zlibStored(const std::vector<unsigned char>& raw) {
  const auto n = static_cast<std::uint16_t>(raw.size());
  std::vector<unsigned char> out = {0x78, 0x01, 0x01, static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                    static_cast<unsigned char>(~n), static_cast<unsigned char>(~n >> 8)};
  out.insert(out.end(), raw.begin(), raw.end());
  std::uint32_t a = 1, b = 0;
  for (const unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (const std::uint32_t v : {b >> 8, b, a >> 8, a}) out.push_back(static_cast<unsigned char>(v));
  return out;
}

// A chunk on its own, to place before the image data.
std::vector<unsigned char> chunkOf(const char (&type)[5], const std::vector<unsigned char>& body) {
  std::vector<unsigned char> out;
  appendChunk(out, type, body);
  return out;
}

class ImageIo : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("tinto_image_io_" + std::string(info->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name) const { return dir_ / name; }

  static std::vector<unsigned char> bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const fs::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Bottom row red, top row blue, one translucent pixel at the bottom right to pin down x and alpha.
  static Texture redBottomBlueTop() {
    Texture t(3, 2);
    for (int x = 0; x < 3; ++x) {
      t.setPixel(x, 0, kRed);
      t.setPixel(x, 1, kBlue);
    }
    t.setPixel(2, 0, kHalfGreen);
    return t;
  }

  fs::path dir_;
};

TEST_F(ImageIo, SaveThenLoadKeepsPixelsAndOrientation) {
  const Texture original = redBottomBlueTop();
  const fs::path file = path("round.png");
  const auto saved = savePng(file, original);
  ASSERT_TRUE(saved) << saved.error();

  const auto loaded = loadPng(file, "pages/round.png");
  ASSERT_TRUE(loaded) << loaded.error();
  const Texture& t = **loaded;
  EXPECT_EQ(t.width(), 3);
  EXPECT_EQ(t.height(), 2);
  EXPECT_EQ(t.pixels(), original.pixels());
  EXPECT_EQ(t.getPixel(0, 0), kRed);
  EXPECT_EQ(t.getPixel(0, 1), kBlue);
  EXPECT_EQ(t.getPixel(2, 0), kHalfGreen);
  EXPECT_EQ(t.resourcePath(), "pages/round.png");
  // A loaded texture is already on screen: applied once, nothing pending.
  EXPECT_EQ(t.version(), 1u);
  EXPECT_TRUE(t.pendingDirty().empty());
}

TEST_F(ImageIo, SavedFileIsTopDownInFileOrder) {
  const fs::path file = path("order.png");
  ASSERT_TRUE(savePng(file, redBottomBlueTop()));
  const std::vector<unsigned char> bytes = bytesOf(file);
  // Read back by the PNG library itself, not by our loader, which flips rows as well.
  spng_ctx* ctx = spng_ctx_new(0);
  ASSERT_NE(ctx, nullptr);
  spng_ihdr header{};
  std::vector<unsigned char> rgba(3 * 2 * 4);
  const int err = spng_set_png_buffer(ctx, bytes.data(), bytes.size()) || spng_get_ihdr(ctx, &header) ||
                  spng_decode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_RGBA8, 0);
  spng_ctx_free(ctx);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(header.width, 3u);
  ASSERT_EQ(header.height, 2u);
  // The first row in the file is the top of the picture (blue); the last is the bottom (red, red, green).
  const std::vector<unsigned char> want = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0,   255, 255,
                                           255, 0, 0, 255, 255, 0, 0, 255, 0, 200, 0,   128};
  EXPECT_EQ(rgba, want);
  EXPECT_FALSE(fs::exists(path("order.png.tmp")));
}

TEST_F(ImageIo, LoadFlipsAFileWrittenTopDown) {
  // Written by the encoder directly, first row in file order blue, second red.
  const unsigned char topDown[] = {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  const fs::path file = path("plain.png");
  ASSERT_TRUE(stbi_write_png(file.c_str(), 2, 2, 4, topDown, 8));
  const auto loaded = loadPng(file);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)->getPixel(1, 0), kRed);
  EXPECT_EQ((*loaded)->getPixel(1, 1), kBlue);
  EXPECT_TRUE((*loaded)->resourcePath().empty());
}

TEST_F(ImageIo, DecodesFromMemoryAndSavesRawRows) {
  const Color32 rows[] = {kRed, kBlue};  // 1 x 2: red at the bottom
  const fs::path file = path("raw.png");
  ASSERT_TRUE(savePng(file, 1, 2, rows));
  const auto decoded = decodePng(bytesOf(file), "raw");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ((*decoded)->getPixel(0, 0), kRed);
  EXPECT_EQ((*decoded)->getPixel(0, 1), kBlue);
}

TEST_F(ImageIo, SaveReplacesAnExistingFile) {
  const fs::path file = path("again.png");
  ASSERT_TRUE(savePng(file, Texture(5, 5)));
  Texture second(1, 1);
  second.setPixel(0, 0, kRed);
  ASSERT_TRUE(savePng(file, second));
  const auto loaded = loadPng(file);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)->width(), 1);
  EXPECT_EQ((*loaded)->getPixel(0, 0), kRed);
  EXPECT_FALSE(fs::exists(path("again.png.tmp")));
}

TEST_F(ImageIo, LoadErrorsNameTheFileAndTheFault) {
  ASSERT_TRUE(savePng(path("good.png"), Texture(16, 16)));
  const std::vector<unsigned char> good = bytesOf(path("good.png"));
  write(path("text.png"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  write(path("empty.png"), {});
  write(path("short.png"), {0x89, 'P', 'N'});
  const std::size_t half = good.size() / 2;
  write(path("truncated.png"), std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(half)));
  write(path("cut_header.png"), std::vector<unsigned char>(good.begin(), good.begin() + 20));
  std::vector<unsigned char> corrupt = good;
  corrupt[24] = 3;  // bit depth 3 does not exist
  write(path("corrupt.png"), corrupt);

  struct Case {
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"missing.png", "cannot open (No such file or directory)"},
      {"text.png", "not a PNG image (bad signature)"},
      {"short.png", "not a PNG image (bad signature)"},
      {"empty.png", "not a PNG image (empty file)"},
      {"truncated.png", "truncated PNG (file ends after " + std::to_string(half) + " bytes)"},
      {"cut_header.png", "truncated PNG (file ends after 20 bytes)"},
      {"corrupt.png", "cannot decode PNG ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = loadPng(path(c.name));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(path(c.name).string() + ": " + c.want, 0), 0u) << r.error();
  }
}

// Every row filter, every channel count, widths around the SIMD step and a pixel apart, rows of
// zeros too: decoded pixels must be exactly those written (stb_image_write is made to use one
// filter at a time).
TEST_F(ImageIo, EveryRowFilterAndChannelCountDecodesToTheWrittenPixels) {
  std::uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<unsigned char>(seed >> 24);
  };
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
  };
  for (const int channels : {1, 2, 3, 4})
    for (const int filter : {0, 1, 2, 3, 4, -1})
      for (const int width : {1, 5, 33, 300}) {
        SCOPED_TRACE(std::to_string(channels) + " channels, filter " + std::to_string(filter) + ", width " +
                     std::to_string(width));
        const int height = 12;
        std::vector<unsigned char> topDown(static_cast<std::size_t>(width * height * channels));
        for (unsigned char& b : topDown) b = noise();
        // Flat runs too, where the filters' predictions are exact.
        for (std::size_t i = 0; i < topDown.size() / 3; ++i) topDown[i] = 200;
        // Rows of zeros (left unwritten in the decoded texture), and one that is zero but for its
        // very last byte.
        const auto rowAt = [&](int y) { return topDown.begin() + static_cast<std::ptrdiff_t>(y * width * channels); };
        std::fill(rowAt(height - 2), rowAt(height), 0);
        std::fill(rowAt(7), rowAt(8), 0);
        *(rowAt(8) - 1) = 1;
        std::vector<unsigned char> png;
        stbi_write_force_png_filter = filter;
        const int written = stbi_write_png_to_func(append, &png, width, height, channels, topDown.data(), width * channels);
        stbi_write_force_png_filter = -1;
        ASSERT_TRUE(written);
        const auto decoded = decodePng(png, "noise");
        ASSERT_TRUE(decoded) << decoded.error();
        const Texture& t = **decoded;
        ASSERT_EQ(t.width(), width);
        ASSERT_EQ(t.height(), height);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) {
            const unsigned char* p = topDown.data() + ((height - 1 - y) * width + x) * channels;
            const Color32 want = channels == 1   ? Color32{p[0], p[0], p[0], 255}
                                 : channels == 2 ? Color32{p[0], p[0], p[0], p[1]}
                                 : channels == 3 ? Color32{p[0], p[1], p[2], 255}
                                                 : Color32{p[0], p[1], p[2], p[3]};
            ASSERT_EQ(t.row(y)[x], want) << "at " << x << ", " << y;
          }
        EXPECT_EQ(t.version(), 1u);
        EXPECT_EQ(t.lastUpload(), (IntRect{0, 0, width, height}));
      }
}

// The image data split over several chunks, as larger files are written, reads the same.
TEST_F(ImageIo, ImageDataSplitOverSeveralChunksDecodesTheSame) {
  const Texture original = numbered(40, 9);
  ASSERT_TRUE(savePng(path("one.png"), original));
  const std::vector<unsigned char> one = bytesOf(path("one.png"));
  std::vector<unsigned char> split(one.begin(), one.begin() + 33);  // signature and header
  std::size_t pos = 33;
  while (pos + 12 <= one.size()) {
    const std::size_t length = (std::size_t{one[pos]} << 24) | (std::size_t{one[pos + 1]} << 16) |
                               (std::size_t{one[pos + 2]} << 8) | one[pos + 3];
    const bool data = std::memcmp(one.data() + pos + 4, "IDAT", 4) == 0;
    for (std::size_t from = 0; data && from < length;) {
      const std::size_t n = std::min<std::size_t>(7, length - from);
      appendChunk(split, "IDAT", {one.begin() + static_cast<long>(pos + 8 + from), one.begin() + static_cast<long>(pos + 8 + from + n)});
      from += n;
    }
    if (!data) split.insert(split.end(), one.begin() + static_cast<long>(pos), one.begin() + static_cast<long>(pos + 12 + length));
    pos += 12 + length;
  }
  ASSERT_GT(split.size(), one.size() + 12) << "several chunks now";
  const auto decoded = decodePng(split, "split");
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ((*decoded)->pixels(), original.pixels());
}

// The kinds of file the fast path leaves to the general decoder, each read as RGBA the way the
// format defines it.
TEST_F(ImageIo, EveryKindOfPixelDecodesToRgba) {
  std::vector<unsigned char> paletteChunks = chunkOf("PLTE", {255, 0, 0, 0, 255, 0});
  const std::vector<unsigned char> key = chunkOf("tRNS", {0});  // index 0 clear, the rest opaque
  paletteChunks.insert(paletteChunks.end(), key.begin(), key.end());
  struct Case {
    const char* name;
    std::vector<unsigned char> png;
    std::vector<Color32> row;  // the bottom row, left to right
  };
  const Case cases[] = {
      {"1-bit grey", pngOf(3, 1, 1, 0, {zlibStored({0, 0b10100000})}), {kWhite, {0, 0, 0, 255}, kWhite}},
      {"palette with a clear entry", pngOf(2, 1, 8, 3, {zlibStored({0, 0, 1})}, paletteChunks),
       {{255, 0, 0, 0}, {0, 255, 0, 255}}},
      {"RGB with a colour key", pngOf(2, 1, 8, 2, {zlibStored({0, 1, 2, 3, 4, 5, 6})}, chunkOf("tRNS", {0, 1, 0, 2, 0, 3})),
       {{1, 2, 3, 0}, {4, 5, 6, 255}}},
      {"16-bit RGBA", pngOf(1, 1, 16, 6, {zlibStored({0, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0})}),
       {{0x12, 0x56, 0x9a, 0xde}}},
      {"interlaced", pngOf(1, 1, 8, 6, {zlibStored({0, 9, 8, 7, 6})}, {}, 1), {{9, 8, 7, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decodePng(c.png, c.name);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ((*r)->width(), static_cast<int>(c.row.size()));
    for (std::size_t x = 0; x < c.row.size(); ++x) EXPECT_EQ((*r)->getPixel(static_cast<int>(x), 0), c.row[x]) << x;
  }
}

// Well-formed chunks around image data that is wrong: each is one error naming the image, read by
// whichever decoder takes that kind of file, and never a read outside the bytes.
TEST_F(ImageIo, DamagedImageDataIsAnErrorNamingTheImage) {
  // One row of two RGBA pixels, filter 0: a valid 2 x 1 image.
  const std::vector<unsigned char> stored = zlibStored({0, 1, 2, 3, 4, 5, 6, 7, 8});
  struct Case {
    const char* name;
    std::vector<unsigned char> png;
    const char* want;
  };
  const Case cases[] = {
      {"empty image data", pngOf(2, 1, 8, 6, {{}}), "cannot decode PNG ("},
      {"empty image data, palette", pngOf(2, 1, 8, 3, {{}}), "cannot decode PNG ("},
      {"empty image data, 16 bits", pngOf(2, 1, 16, 6, {{}}), "cannot decode PNG ("},
      {"no image data", pngOf(2, 1, 8, 6, {}), "cannot decode PNG ("},
      {"stored data cut short", pngOf(2, 1, 8, 6, {{stored.begin(), stored.end() - 7}}), "cannot decode PNG ("},
      {"not deflate", pngOf(2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}}), "cannot decode PNG ("},
      {"a big image of a few bytes", pngOf(4000, 4000, 8, 6, {stored}),
       "cannot decode PNG (too little image data for its size)"},
      {"a big grey image of a few bytes", pngOf(4000, 4000, 1, 0, {stored}),
       "cannot decode PNG (too little image data for its size)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decodePng(c.png, "bad.png");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(std::string("bad.png: ") + c.want, 0), 0u) << r.error();
  }
  // The same chunks around good data decode, so the cases above fail for their data alone.
  const auto good = decodePng(pngOf(2, 1, 8, 6, {stored}), "good.png");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ((*good)->getPixel(1, 0), (Color32{5, 6, 7, 8}));
}

// Every prefix of a real picture of the game, read by both decoders (as it is, and marked
// interlaced, which the fast path declines): an error naming the file each time, never a crash.
TEST_F(ImageIo, EveryPrefixOfAPictureIsAnError) {
  // The game keeps its pictures as WebP: the picture's pixels, written as a PNG.
  const auto house = loadPicture(fs::path(TINTO_SOURCE_DIR) / "assets/textures/Shadow/Props/House.webp");
  ASSERT_TRUE(house) << house.error();
  const auto encoded = encodePng((*house)->width(), (*house)->height(), (*house)->pixels().data());
  ASSERT_TRUE(encoded) << encoded.error();
  const std::vector<unsigned char> whole(encoded->begin(), encoded->end());
  ASSERT_GT(whole.size(), 1000u);
  ASSERT_TRUE(decodePng(whole, "whole.png"));
  std::vector<unsigned char> interlaced(whole.begin(), whole.begin() + 8);
  std::vector<unsigned char> header(whole.begin() + 16, whole.begin() + 29);
  header[12] = 1;
  appendChunk(interlaced, "IHDR", header);
  interlaced.insert(interlaced.end(), whole.begin() + 33, whole.end());
  const std::vector<unsigned char>* files[] = {&whole, &interlaced};
  for (const auto* full : files) {
    // Cut anywhere before the last byte of the pixels (the image data's checksum and the end chunk
    // follow them); past that the pixels are whole, checked by the data's own checksum.
    for (std::size_t n = 0; n < full->size() - 16; ++n) {
      const auto r = decodePng({full->begin(), full->begin() + static_cast<long>(n)}, "cut.png");
      ASSERT_FALSE(r) << n << " bytes";
      ASSERT_EQ(r.error().rfind("cut.png: ", 0), 0u) << r.error();
    }
  }
}

TEST_F(ImageIo, RejectsImagesLargerThanTheLimitBeforeDecoding) {
  // A valid-looking header claiming 20000 x 10 pixels; no pixel data follows.
  std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0x4e, 0x20, 0, 0, 0, 10, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  const auto r = decodePng(bytes, "huge.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "huge.png: image too large (20000 x 10)");
}

// A picture has at most kMaxPicturePixels, whatever its shape, and the header alone decides: the
// image data below is one good row, so a size just within the limit fails on its data instead.
TEST_F(ImageIo, APictureOfMorePixelsThanTheBudgetIsRefusedByItsHeader) {
  const std::vector<unsigned char> row = zlibStored({0, 1, 2, 3, 4});
  struct Case {
    std::uint32_t width, height;
    const char* want;
  };
  const Case cases[] = {
      {16384, 16384, "image too large (16384 x 16384 pixels; a picture has at most 16777216, 4096 x 4096)"},
      {4097, 4096, "image too large (4097 x 4096 pixels; a picture has at most 16777216, 4096 x 4096)"},
      {16384, 1025, "image too large (16384 x 1025 pixels; a picture has at most 16777216, 4096 x 4096)"},
      {4096, 4096, "cannot decode PNG (too little image data for its size)"},
      {16384, 1024, "cannot decode PNG (too little image data for its size)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto png = pngOf(c.width, c.height, 8, 6, {row});
    const auto r = decodePng(png, "big.png");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("big.png: ") + c.want);
    const fs::path file = path("big.png");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const bool readable = std::string(c.want).rfind("image too large", 0) != 0;
    EXPECT_EQ(readPngSize(file).has_value(), readable) << "the size of a picture that is read, nothing otherwise";
  }
}

TEST_F(ImageIo, SaveCreatesMissingFoldersButNotThroughAFile) {
  const fs::path deep = path("new/folder/out.png");
  ASSERT_TRUE(savePng(deep, Texture(2, 2)));
  EXPECT_TRUE(loadPng(deep));
  std::ofstream(path("plain.txt")) << "x";
  const fs::path file = path("plain.txt/out.png");
  const auto r = savePng(file, Texture(2, 2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind(file.string() + ": cannot create folder " + path("plain.txt").string(), 0), 0u) << r.error();
}

}  // namespace
}  // namespace tinto

namespace tinto {
namespace {

TEST(TextureUploads, SeveralAppliesReportTheUnionOfTheirRectanglesUntilTheHistoryRunsOut) {
  Texture t(100, 50);
  t.apply();
  const std::uint64_t seen = t.version();
  EXPECT_TRUE(t.uploadedSince(seen).empty());
  t.setPixel(10, 10, {});
  t.apply();
  t.setPixel(30, 20, {});
  t.apply();
  EXPECT_EQ(t.uploadedSince(seen), (IntRect{10, 10, 31, 21}));
  EXPECT_EQ(t.uploadedSince(seen + 1), (IntRect{30, 20, 31, 21}));
  // A long stroke: hundreds of small applies still read as the rectangle they painted.
  for (int i = 0; i < 300; ++i) {
    t.setPixel(40 + i % 20, 5, {});
    t.apply();
  }
  EXPECT_EQ(t.uploadedSince(seen), (IntRect{10, 5, 60, 21}));
  EXPECT_EQ(t.uploadedSince(t.version() - 1), (IntRect{59, 5, 60, 6}));
  for (int i = 0; i < 64 * 64; ++i) t.apply();  // more applies than are remembered
  EXPECT_EQ(t.uploadedSince(seen), (IntRect{0, 0, 100, 50}));
}

}  // namespace
}  // namespace tinto
