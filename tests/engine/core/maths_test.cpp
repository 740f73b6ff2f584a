// The game's elementary functions: correctly rounded on hard arguments, within a unit of the C
// library's everywhere, odd and even as they should be, the C-library names of the process are
// they (Box2D's shared library computes its rotations with them), and the game calls no other.
#include "engine/core/maths.h"

#include <dlfcn.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tinto {
namespace {

template <class T>
double ulpsApart(T a, T b) {
  if (a == b) return 0;
  const T gap = std::nextafter(std::fabs(a) < std::fabs(b) ? std::fabs(a) : std::fabs(b), std::numeric_limits<T>::infinity()) -
                (std::fabs(a) < std::fabs(b) ? std::fabs(a) : std::fabs(b));
  return static_cast<double>(std::fabs(a - b) / gap);
}

double unary(const std::string& f, double x) {
  if (f == "sin") return math::sin(x);
  if (f == "cos") return math::cos(x);
  return math::tan(x);
}

float unary(const std::string& f, float x) {
  if (f == "sin") return math::sin(x);
  if (f == "cos") return math::cos(x);
  if (f == "tan") return math::tan(x);
  if (f == "acos") return math::acos(x);
  if (f == "exp") return math::exp(x);
  return math::exp2(x);
}

// The expected values are the exact ones rounded to nearest (computed with 400-bit arithmetic).
TEST(Maths, HardArgumentsAreCorrectlyRounded) {
  struct D {
    const char* f;
    double x, want;
  };
  const D doubles[] = {
      {"sin", 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1},  // 1e22
      {"cos", 0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1},
      {"tan", 0x1.0f0cf064dd592p+73, -0x1.a0f79c1b6b257p+0},
      // The double nearest a multiple of pi/2 relative to its size: 61 bits cancel.
      {"sin", 0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0},
      {"cos", 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
      {"sin", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},
      {"cos", 0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1},
      {"sin", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},  // pi
      {"cos", 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},  // pi/2
      {"tan", 0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53},
      {"sin", 0.5, 0x1.eaee8744b05f0p-2},
      {"cos", 0.5, 0x1.c1528065b7d50p-1},
      {"tan", 0.5, 0x1.17b4f5bf3474ap-1},
      {"sin", 1e-300, 1e-300},
      {"cos", 1e-300, 1},
      {"sin", 100, -0x1.03425b78c4db8p-1},
      {"cos", 1048576, 0x1.e33ada92fe2aep-1},
      {"tan", 3, -0x1.23ef71254b86fp-3},
  };
  for (const D& c : doubles) {
    SCOPED_TRACE(std::string(c.f) + "(" + std::to_string(c.x) + ")");
    EXPECT_EQ(unary(c.f, c.x), c.want);
  }
  struct F {
    const char* f;
    float x, want;
  };
  const F floats[] = {
      {"sin", 0x1.002ab6p-7f, 0x1.002a0ap-7f},  // half a unit and 2^-43 off a tie
      {"sin", 1e7f, 0x1.aea414p-2f},
      {"cos", 0x1.ff933cp+127f, 0x1.f08394p-1f},
      {"sin", 0x1.921fb6p+1f, -0x1.777a5cp-24f},  // the float nearest pi
      {"cos", 0x1.921fb6p+0f, -0x1.777a5cp-25f},
      {"tan", 0x1.921fb6p+0f, -0x1.5d1494p+24f},
      {"sin", 0x1.000008p+20f, 0x1.7c2bb2p-1f},  // past the fast reduction
      {"cos", 0x1.99999ap-4f, 0x1.fd7130p-1f},
      {"tan", 0x1.921fb6p-1f, 1},
      {"acos", -1, 0x1.921fb6p+1f},
      {"acos", 0.5f, 0x1.0c1524p+0f},
      {"acos", 0x1.fffffep-1f, 0x1.6a09e6p-12f},
      {"exp", 1, 0x1.5bf0a8p+1f},
      {"exp", 0x1.62e42ep+6f, 0x1.ffff08p+127f},
      {"exp", -103, 0x1p-149f},  // a subnormal
      {"exp", -0.5f, 0x1.368b30p-1f},
      {"exp", 89, std::numeric_limits<float>::infinity()},
      {"exp2", -149, 0x1p-149f},
      {"exp2", 0.5f, 0x1.6a09e6p+0f},
      {"exp2", -0x1.19999ap+0f, 0x1.ddb680p-2f},
      {"exp2", 10, 1024},
  };
  for (const F& c : floats) {
    SCOPED_TRACE(std::string(c.f) + "f(" + std::to_string(c.x) + ")");
    EXPECT_EQ(unary(c.f, c.x), c.want);
  }
  struct Two {
    double y, x, want;
  };
  const Two atan2s[] = {
      {1, 1, 0x1.921fb54442d18p-1},
      {1, -1, 0x1.2d97c7f3321d2p+1},
      {-3, 4, -0x1.4978fa3269ee1p-1},
      {1e-300, -1e300, 0x1.921fb54442d18p+1},
      {0x1p-1074, 1, 0x1p-1074},
      {1e300, 1e-300, 0x1.921fb54442d18p+0},
      {-2, -7, -0x1.6e8062854db5ep+1},
      {-0.0, -1, -0x1.921fb54442d18p+1},
      {0.0, -0.0, 0x1.921fb54442d18p+1},
      {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), -0x1.2d97c7f3321d2p+1},
  };
  for (const Two& c : atan2s) {
    SCOPED_TRACE("atan2(" + std::to_string(c.y) + ", " + std::to_string(c.x) + ")");
    EXPECT_EQ(math::atan2(c.y, c.x), c.want);
    EXPECT_EQ(math::atan2(static_cast<float>(c.y), static_cast<float>(c.x)), static_cast<float>(c.want)) << "float";
  }
  EXPECT_EQ(math::atan2(-0.3f, -0.7f), -0x1.5e4c36p+1f);
  EXPECT_EQ(math::atan2(1.3f, 0.0011f), 0x1.91e842p+0f);
  const Two hypots[] = {
      {3, 4, 5},
      {1e308, 1e308, 0x1.92c80954c51f5p+1023},
      {0x1p-1074, 0x1p-1074, 0x1p-1074},
      {1e-310, 3e-310, 0x0.03a365ff2ea11p-1022},
      {0x1.fffffffffffffp+1023, 1, 0x1.fffffffffffffp+1023},
      {0.1, 0.2, 0x1.c9f25c5bfeddap-3},
      {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
  };
  for (const Two& c : hypots) {
    SCOPED_TRACE("hypot(" + std::to_string(c.y) + ", " + std::to_string(c.x) + ")");
    EXPECT_EQ(math::hypot(c.y, c.x), c.want);
  }
  for (const float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(math::sin(bad)));
    EXPECT_TRUE(std::isnan(math::cos(static_cast<double>(bad))));
  }
  EXPECT_TRUE(std::isnan(math::acos(1.0000001f)));
  EXPECT_TRUE(std::signbit(math::sin(-0.0f)) && std::signbit(math::tan(-0.0)));
}

// The C library's own function, not the process's (which is ours): the one libm defines.
template <class Fn>
Fn libmsOwn(const char* name) {
  void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(libm, nullptr);
  return libm ? reinterpret_cast<Fn>(dlsym(libm, name)) : nullptr;
}

// Over arguments spread from 2^-20 to 2^40, both signs: within a unit of glibc's (itself within a
// unit of the exact value), and exactly odd or even.
TEST(Maths, AgreeWithTheCLibraryWithinAUnitAndKeepTheirSymmetry) {
  const auto sinD = libmsOwn<double (*)(double)>("sin"), cosD = libmsOwn<double (*)(double)>("cos"),
             tanD = libmsOwn<double (*)(double)>("tan");
  const auto atan2D = libmsOwn<double (*)(double, double)>("atan2"), hypotD = libmsOwn<double (*)(double, double)>("hypot");
  const auto sinF = libmsOwn<float (*)(float)>("sinf"), cosF = libmsOwn<float (*)(float)>("cosf"),
             tanF = libmsOwn<float (*)(float)>("tanf"), acosF = libmsOwn<float (*)(float)>("acosf"),
             expF = libmsOwn<float (*)(float)>("expf"), exp2F = libmsOwn<float (*)(float)>("exp2f");
  const auto atan2F = libmsOwn<float (*)(float, float)>("atan2f");
  ASSERT_TRUE(sinD && cosD && tanD && atan2D && hypotD && sinF && cosF && tanF && acosF && expF && exp2F && atan2F);
  double worst = 0;
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  const auto next01 = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  // In units of the type's last place.
  const auto check = [&](const char* what, auto got, decltype(got) want) {
    const double apart = ulpsApart(got, want);
    worst = std::max(worst, apart);
    if (!(apart <= 1)) ADD_FAILURE() << what << ": " << std::hexfloat << got << " against " << want;
  };
  for (int i = 0; i < 20000; ++i) {
    const double x = std::ldexp(1 + next01(), static_cast<int>(next01() * 60) - 20);
    const double y = std::ldexp(1 + next01(), static_cast<int>(next01() * 60) - 20) * (next01() < 0.5 ? -1 : 1);
    const float xf = static_cast<float>(x), yf = static_cast<float>(y);
    check("sin", math::sin(x), sinD(x));
    check("cos", math::cos(x), cosD(x));
    check("tan", math::tan(x), tanD(x));
    check("atan2", math::atan2(y, x), atan2D(y, x));
    check("atan2 -x", math::atan2(y, -x), atan2D(y, -x));
    check("hypot", math::hypot(x, y), hypotD(x, y));
    check("sinf", math::sin(xf), sinF(xf));
    check("cosf", math::cos(xf), cosF(xf));
    check("tanf", math::tan(xf), tanF(xf));
    check("atan2f", math::atan2(yf, xf), atan2F(yf, xf));
    const float unit = static_cast<float>(2 * next01() - 1), power = static_cast<float>(200 * next01() - 100);
    check("acosf", math::acos(unit), acosF(unit));
    check("expf", math::exp(power * 0.85f), expF(power * 0.85f));
    check("exp2f", math::exp2(power * 1.25f), exp2F(power * 1.25f));
    ASSERT_EQ(math::sin(-x), -math::sin(x));
    ASSERT_EQ(math::cos(-x), math::cos(x));
    ASSERT_EQ(math::tan(-x), -math::tan(x));
    ASSERT_EQ(math::atan2(-y, x), -math::atan2(y, x));
    ASSERT_EQ(math::sin(-xf), -math::sin(xf));
    ASSERT_EQ(math::cos(-xf), math::cos(xf));
    ASSERT_EQ(math::tan(-xf), -math::tan(xf));
  }
  EXPECT_LE(worst, 1);
}

// The program's sinf, cosf and atan2f are ours, for a shared library's calls too: Box2D (Debian's
// libbox2d, linked dynamically) turns a body with them. At this angle glibc's sinf rounds the
// other way, so the body's rotation says whose sine it took.
TEST(Maths, TheProgramsCLibraryNamesAreOursForBox2DToo) {
  const float angle = 0x1.002ab6p-7f;
  const auto glibcSinf = libmsOwn<float (*)(float)>("sinf");
  ASSERT_NE(glibcSinf, nullptr);
  ASSERT_NE(glibcSinf(angle), math::sin(angle)) << "glibc's sinf no longer differs here: pick another angle";
  b2World world(b2Vec2(0, 0));
  b2BodyDef def;
  def.type = b2_dynamicBody;
  b2Body* body = world.CreateBody(&def);
  body->SetTransform(b2Vec2(1, 2), angle);  // in the library: m_xf.q.Set(angle)
  EXPECT_EQ(body->GetTransform().q.s, math::sin(angle));
  EXPECT_EQ(body->GetTransform().q.c, math::cos(angle));
  for (const float a : {0.3f, 1.7f, -2.9f, 100.25f}) {
    body->SetTransform(b2Vec2(0, 0), a);
    EXPECT_EQ(body->GetTransform().q.s, math::sin(a)) << a;
    EXPECT_EQ(body->GetTransform().q.c, math::cos(a)) << a;
  }
  // And every C name Box2D's library calls, as the dynamic linker finds it for the library.
  for (const char* name : {"sinf", "cosf", "sincosf", "atan2f", "expf"}) {
    void* process = dlsym(RTLD_DEFAULT, name);
    void* library = dlsym(dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL), name);
    EXPECT_NE(process, library) << name << " is still the C library's";
  }
}

// A std::sin (or glm's trigonometry) would be the C library's, folded by the compiler for
// constants, and joined with a cosine into sincos: the game calls math:: instead.
TEST(Maths, TheGameCallsNoOtherElementaryFunctions) {
  const std::regex call(
      R"((std::|glm::)(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log2|log10|log1p|pow|cbrt|hypot|erf|angleAxis|eulerAngles|rotate|perspective|slerp|angle)f?\s*\()");
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(TINTO_SOURCE_DIR) / "src")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      if (std::regex_search(line, call) && line.find("//") > line.find('('))
        found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
  }
  std::ostringstream all;
  for (const std::string& f : found) all << "\n  " << f;
  EXPECT_TRUE(found.empty()) << "use engine/core/maths.h (add the function there if it is missing):" << all.str();
}

}  // namespace
}  // namespace tinto
