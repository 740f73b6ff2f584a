// Lossless WebP pictures and the grey layers composed from a mask and the hatch tile.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/texture.h"
#include "engine/io/grey_layer.h"
#include "engine/io/image_io.h"
#include "engine/io/resources.h"
#include "support/pixels.h"

namespace tinto {
namespace {

namespace fs = std::filesystem;
using testing::px;

// Every pixel differs, and a row of clear pixels keeps a colour of its own under them.
Texture pattern(int w, int h) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t.setPixel(x, y, px((x * 37 + y) & 255, (y * 11 + 3) & 255, (x ^ y) & 255, y == 1 ? 0 : (200 + x) & 255));
  return t;
}

// The texture as a lossless WebP file, as the art tools write them (RGB kept under clear pixels).
std::vector<unsigned char> webpOf(const Texture& t) {
  WebPConfig config;
  EXPECT_TRUE(WebPConfigInit(&config));
  config.lossless = 1;
  config.exact = 1;
  WebPPicture picture;
  EXPECT_TRUE(WebPPictureInit(&picture));
  picture.use_argb = 1;
  picture.width = t.width();
  picture.height = t.height();
  std::vector<Color32> topDown;
  for (int y = t.height() - 1; y >= 0; --y) topDown.insert(topDown.end(), t.row(y), t.row(y) + t.width());
  EXPECT_TRUE(WebPPictureImportRGBA(&picture, reinterpret_cast<const std::uint8_t*>(topDown.data()), t.width() * 4));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  EXPECT_TRUE(WebPEncode(&config, &picture));
  std::vector<unsigned char> bytes(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return bytes;
}

// A lossless WebP header alone: the signature byte, then width - 1 and height - 1 in 14 bits each.
std::vector<unsigned char> losslessHeader(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t bits = (w - 1) | (h - 1) << 14 | 1u << 28;
  std::vector<unsigned char> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0, 0x2f};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  b.resize(b.size() + 8, 0);
  const auto riff = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(riff >> (8 * i));
  return b;
}

// Grey: the mask's value in every colour channel, as a decoded grey file has it.
Texture maskOf(int w, int h) {
  Texture t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = (x * 50 + y * 20) & 255;
      t.setPixel(x, y, px(v, v, v));
    }
  return t;
}

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tinto_pictures_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const fs::path file = dir_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  fs::path dir_;
};

TEST_F(PictureFiles, ALosslessWebpReadsBackPixelExactRightWayUp) {
  const Texture original = pattern(37, 5);
  const fs::path file = write("round.webp", webpOf(original));
  const auto loaded = loadPicture(file, "Pics/Round");
  ASSERT_TRUE(loaded) << loaded.error();
  const Texture& t = **loaded;
  EXPECT_EQ(t.width(), 37);
  EXPECT_EQ(t.height(), 5);
  EXPECT_TRUE(t.pixels() == original.pixels()) << "every pixel, the colour under clear ones too, bottom row first";
  EXPECT_EQ(t.getPixel(3, 1), original.getPixel(3, 1));
  EXPECT_EQ(t.resourcePath(), "Pics/Round");
  EXPECT_EQ(t.version(), 1u);
  EXPECT_TRUE(t.pendingDirty().empty());
  const auto size = readPictureSize(file);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 37);
  EXPECT_EQ(size->height, 5);

  // A PNG is still read by the same call, whatever its name says.
  const fs::path png = dir_ / "old.webp";
  ASSERT_TRUE(savePng(png, original));
  const auto old = loadPicture(png);
  ASSERT_TRUE(old) << old.error();
  EXPECT_TRUE((*old)->pixels() == original.pixels());
  EXPECT_TRUE(readPictureSize(png));
}

TEST_F(PictureFiles, BadWebpFilesAreOneErrorNamingTheFile) {
  const std::vector<unsigned char> good = webpOf(pattern(64, 48));
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::string want;  // how the message goes on after the file's name
    bool sized;        // whether its header gives a size
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not a WebP image (bad signature)", false},
      {"wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a WebP image (bad signature)", false},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, "not a WebP image (bad signature)", false},
      {"head only", {good.begin(), good.begin() + 12}, "truncated WebP (file ends after 12 bytes)", false},
      {"half", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)},
       "truncated WebP (file ends after " + std::to_string(good.size() / 2) + " bytes)", true},
      {"last byte gone", {good.begin(), good.end() - 1},
       "truncated WebP (file ends after " + std::to_string(good.size() - 1) + " bytes)", true},
      // The header claims 5000 x 5000 and nothing follows: refused by the header, not as cut short.
      {"too large", losslessHeader(5000, 5000),
       "image too large (5000 x 5000 pixels; a picture has at most 16777216, 4096 x 4096)", false},
      {"one column too many", losslessHeader(4097, 4096),
       "image too large (4097 x 4096 pixels; a picture has at most 16777216, 4096 x 4096)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = write(std::string(c.name) + ".webp", c.bytes);
    const auto r = loadPicture(file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), file.string() + ": " + c.want);
    const auto decoded = decodeWebp(c.bytes, "raw");
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "raw: " + c.want);
    EXPECT_EQ(readPictureSize(file).has_value(), c.sized);
  }
  // Damage inside the image data, the length right: a decode error, not a crash.
  std::vector<unsigned char> scrambled = good;
  for (std::size_t i = 30; i < scrambled.size(); i += 3) scrambled[i] = static_cast<unsigned char>(scrambled[i] ^ 0x5a);
  const auto r = decodeWebp(scrambled, "scrambled");
  if (!r) {
    EXPECT_EQ(r.error().rfind("scrambled: ", 0), 0u) << r.error();
  }
  const auto missing = loadPicture(dir_ / "none.webp");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find((dir_ / "none.webp").string()), std::string::npos) << missing.error();
}

// Prefixes of a real picture of the game, all through its image data: an error naming the image
// each time, never a crash or a read past the end (the sanitizers watch).
TEST_F(PictureFiles, EveryCutOfAGamePictureIsAnError) {
  std::ifstream in(fs::path(TINTO_SOURCE_DIR) / "assets/textures/Shadow/Props/House.webp", std::ios::binary);
  const std::vector<unsigned char> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 1000u);
  ASSERT_TRUE(decodeWebp(whole, "whole"));
  for (std::size_t n = 0; n < whole.size(); n += n < 64 || n + 64 > whole.size() ? 1u : 61u) {
    const auto r = decodeWebp({whole.begin(), whole.begin() + static_cast<long>(n)}, "cut");
    ASSERT_FALSE(r) << n << " bytes";
    ASSERT_EQ(r.error().rfind("cut: ", 0), 0u) << r.error();
  }
}

TEST(GreyLayer, TakesTheTilesColourFromTheTopLeftAndTheMaskAsAlpha) {
  const Texture tile = pattern(3, 2);
  struct Case {
    int w, h;
  };
  // Smaller than the tile, a whole number of tiles, and tiles cut at the right and bottom edges.
  for (const Case c : {Case{2, 1}, Case{6, 4}, Case{7, 5}, Case{1, 9}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const Texture mask = maskOf(c.w, c.h);
    Texture layer = mask;
    composeGreyLayer(layer, tile);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Counted from the top, as the files are drawn.
        const int fromTop = c.h - 1 - y;
        const Color32 t = tile.getPixel(x % 3, tile.height() - 1 - fromTop % 2);
        ASSERT_EQ(layer.getPixel(x, y), px(t.r, t.g, t.b, mask.getPixel(x, y).r)) << "at " << x << ", " << y;
      }
  }
}

TEST_F(PictureFiles, AGreyLayerLoadsFromItsMaskAndTheTileAndNamesTheFileAtFault) {
  const Texture tile = pattern(4, 4), mask = maskOf(10, 6);
  const fs::path tileFile = write("tile.webp", webpOf(tile)), maskFile = write("Top01.mask.webp", webpOf(mask));
  const auto layer = loadGreyLayer(maskFile, tileFile, "Ui/Level_1/Top01");
  ASSERT_TRUE(layer) << layer.error();
  Texture want = mask;
  composeGreyLayer(want, tile);
  EXPECT_TRUE((*layer)->pixels() == want.pixels());
  EXPECT_EQ((*layer)->resourcePath(), "Ui/Level_1/Top01");
  EXPECT_EQ((*layer)->version(), 1u);
  EXPECT_TRUE((*layer)->pendingDirty().empty());

  const fs::path broken = write("Broken.mask.webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
  const auto badMask = loadGreyLayer(broken, tileFile, "x");
  ASSERT_FALSE(badMask);
  EXPECT_EQ(badMask.error().rfind(broken.string() + ": ", 0), 0u) << badMask.error();
  const auto noTile = loadGreyLayer(maskFile, dir_ / "none.webp", "x");
  ASSERT_FALSE(noTile);
  EXPECT_NE(noTile.error().find((dir_ / "none.webp").string()), std::string::npos) << noTile.error();
}

TEST_F(PictureFiles, ResourcesReadWebpThenPngThenAMaskUnderThePicturesOwnName) {
  const fs::path textures = dir_ / "textures";
  const Texture a = pattern(5, 4), b = pattern(6, 3), tile = pattern(4, 4), mask = maskOf(9, 7);
  write("textures/Lvl/A.webp", webpOf(a));
  ASSERT_TRUE(savePng(textures / "Lvl/A.png", b));  // older data beside the newer: the WebP wins
  ASSERT_TRUE(savePng(textures / "Lvl/B.png", b));
  write("textures/Lvl/Top01.mask.webp", webpOf(mask));
  write(std::string("textures/") + kGreyTile + ".webp", webpOf(tile));
  std::ofstream(textures / "Lvl/notes.txt") << "not a picture";

  std::vector<std::string> errors;
  Resources r(dir_, [&](const std::string& e) { errors.push_back(e); }, {std::size_t{1} << 20, 0});
  EXPECT_EQ(r.picturesIn("Lvl"), (std::vector<std::string>{"Lvl/A", "Lvl/B", "Lvl/Top01"}));
  for (const char* name : {"Lvl/A", "Lvl/B", "Lvl/Top01"}) EXPECT_TRUE(r.hasPicture(name)) << name;
  // Texts a scene names that are no pictures: another file's name, a folder not there, a folder
  // itself, and a folder named as a picture would be.
  fs::create_directories(textures / "Lvl/Dir.webp");
  for (const char* name : {"Lvl/notes", "Gone/A", "Gone/Deeper/A", "Lvl", "A", "Lvl/Dir"})
    EXPECT_FALSE(r.hasPicture(name)) << name;

  const auto gotA = r.texture("Lvl/A");
  ASSERT_TRUE(gotA);
  EXPECT_TRUE(gotA->pixels() == a.pixels());
  const auto gotB = r.texture("Lvl/B");
  ASSERT_TRUE(gotB);
  EXPECT_TRUE(gotB->pixels() == b.pixels());

  // Prefetched or asked for plainly, the composed layer is the same picture.
  r.prefetch({"Lvl/Top01"});
  EXPECT_EQ(r.prefetchedBytes(), std::size_t{9 * 7 * 4}) << "sized by the mask's header";
  r.waitForPrefetches();
  const auto layer = r.texture("Lvl/Top01");
  ASSERT_TRUE(layer);
  Texture want = mask;
  composeGreyLayer(want, tile);
  EXPECT_TRUE(layer->pixels() == want.pixels());
  EXPECT_EQ(layer->resourcePath(), "Lvl/Top01");
  EXPECT_TRUE(errors.empty()) << errors.front();

  // Without the tile the layer is reported, naming the tile's file.
  fs::remove(textures / (std::string(kGreyTile) + ".webp"));
  Resources fresh(dir_, [&](const std::string& e) { errors.push_back(e); }, {std::size_t{1} << 20, 0});
  EXPECT_FALSE(fresh.texture("Lvl/Top01"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("GreyTile.webp"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace tinto
