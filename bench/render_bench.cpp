// What one frame of the real game costs to draw, screen by screen and size by size.
//
// For each screen size, a game engine is set up as the app sets it up (every game component, a
// fresh data folder, so the progress starts empty) on the real scenes of assets/, and the scripted
// player plays it from the launch through level 1 to its finish panel, on virtual time in frames of
// 1/60 s. The moments measured are found by reading the scene as it plays:
//   launch        every frame of the launch scene (its first frame takes in the game's first pictures)
//   level select  the level select while its cover is clear and parked (the player looks at it for
//                 the length of a window before pressing, so it holds a full window)
//   rubbing       the frames in which the player strokes a step's grey layer (its picture changes)
//   fly-in        the frames in which a step's layers are still moving into place
//   finish        the finish panel from the moment its confetti ribbons fly
// and then two moving pictures on their own (measureMover): one swinging as the finished picture
// does, one scaling in as a step's layers do.
// Only renderScreen is timed, frame after frame, as the game calls it, so caches and changing
// content behave as in the game. Drawing every frame of a play would take too long, so each size is
// played twice: a first play, without drawing, finds the frames of each moment; a second, identical
// play (same input, same frames) draws those frames and the two before each run of them, so the
// renderer has drawn the frame before as it would have in the game.
// A window holds at most --frames frames (120); once a window has --min-frames (20) frames, it also
// closes after --cell-seconds (6) seconds of drawing, which keeps a slow renderer's run to a few
// minutes. Each cell gives the 95th percentile and the median, in milliseconds and as a multiple of
// one plain copy of a 1920x1080 RGBA frame (timed with Google Benchmark in the same run), which
// holds on a busy or slower machine where milliseconds do not. The budget is 5.5 ms at the 95th
// percentile up to 2560x1440, and 16.7 ms (one frame at 60 Hz) at 3840x2160.
//
//   ./tinto bench
// or
//   cmake --preset release -DTINTO_BENCH=ON && cmake --build --preset release --target render_bench
//   build/release/render_bench [--sizes WxH,...] [--threads N (default: as the game)] [--frames N] [--min-frames N] [--cell-seconds S]
//                              [--pieces-only]
// After the table come the shadow mode's pieces (a shadow, the beam, the page curl, the multiply
// and add rows) drawn alone at 2532x1170, each against the same copy; --pieces-only runs just those.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/anim/particles.h"
#include "engine/core/texture.h"
#include "engine/render/internal/render_pixels.h"
#include "engine/render/internal/render_raster.h"
#include "engine/render/render.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/runner/autoplay.h"
#include "game/runner/runner.h"

#ifndef TINTO_SOURCE_DIR
#define TINTO_SOURCE_DIR "."
#endif

namespace {

using namespace tinto;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr Ticks kFrameTicks = kTicksPerSecond / 60;
constexpr int kLeadIn = 2;            // frames drawn, untimed, before each run of measured frames
constexpr double kGiveUpSeconds = 90;  // of game time: a moment not seen by then is not coming

enum class Moment { None, Launch, Select, Rub, FlyIn, Finish };
constexpr std::array kScreens = {Moment::Launch, Moment::Select, Moment::Rub, Moment::FlyIn, Moment::Finish};

const char* nameOf(Moment m) {
  switch (m) {
    case Moment::Launch: return "launch";
    case Moment::Select: return "level select";
    case Moment::Rub: return "rubbing";
    case Moment::FlyIn: return "fly-in";
    case Moment::Finish: return "finish";
    case Moment::None: break;
  }
  return "-";
}

constexpr std::array<glm::ivec2, 5> kSizes = {{{1280, 720}, {1536, 864}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};

double budgetMs(glm::ivec2 size) { return size.y <= 1440 ? 5.5 : 16.7; }

struct Options {
  std::vector<glm::ivec2> sizes{kSizes.begin(), kSizes.end()};
  int threads = 0;  // 0: as many as the game draws on
  bool piecesOnly = false;  // the shadow mode's pieces only, no play of the game
  int frames = 120;
  int minFrames = 20;
  double cellSeconds = 6;
};

// One play of the game at one screen size, in a data folder of its own that goes with it.
class Play {
 public:
  Play(glm::ivec2 size, int lookAtSelect) : lookAtSelect_(lookAtSelect) {
    std::string pattern = (fs::temp_directory_path() / "tinto-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary data folder");
    dir_ = pattern;
    RunOptions o;
    o.assets = fs::path(TINTO_SOURCE_DIR) / "assets";
    o.dataDir = dir_;
    o.size = size;
    engine_ = makeGameEngine(o, std::cerr);
    if (!engine_ || !engine_->loadSceneNow(0)) throw std::runtime_error("the launch scene does not load");
  }
  ~Play() {
    engine_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Play(const Play&) = delete;
  Play& operator=(const Play&) = delete;

  Engine& engine() { return *engine_; }
  int frames() const { return frame_; }

  /// Plays the next frame; what it shows.
  Moment step() {
    // A child looks at the level select a while before pressing; the player would press at once.
    const bool looking = engine_->sceneIndex() == 1 && selectFrames_ < lookAtSelect_;
    if (!looking) player_.beforeFrame(*engine_);
    engine_->frame(static_cast<Ticks>(frame_) * kFrameTicks);
    ++frame_;
    if (engine_->sceneIndex() == 1) ++selectFrames_;
    bool rubbed = false;
    for (; actionsSeen_ < player_.actions().size(); ++actionsSeen_)
      rubbed |= player_.actions()[actionsSeen_].find(" rub ") != std::string::npos;
    if (!engine_->dataErrors().empty()) throw std::runtime_error(engine_->dataErrors().front());
    return shows(rubbed);
  }

 private:
  Moment shows(bool rubbed) const {
    Engine& e = *engine_;
    if (e.sceneIndex() == 0) return Moment::Launch;
    if (e.sceneIndex() == 1) {
      // The cover fades in over the screen when a level is pressed and is parked off it otherwise.
      GameObject* cover = e.find("Canvas/TempObj");
      const Graphic* g = cover ? cover->getComponent<Graphic>() : nullptr;
      const bool parked = cover && std::abs(cover->transform().localPosition().x) >= cover->transform().size().x;
      return g && g->color.a == 0 && parked ? Moment::Select : Moment::None;
    }
    if (e.sceneIndex() != 2) return Moment::None;
    if (finishShowing(e)) return Moment::Finish;
    if (layersFlying(e)) return Moment::FlyIn;
    return rubbed ? Moment::Rub : Moment::None;
  }

  static bool finishShowing(Engine& e) {
    GameObject* panel = e.find("Canvas/FinishPanel");
    if (!panel || panel->transform().lossyScale().x <= 0) return false;
    for (const char* ribbon : {"Canvas/Leftcaidai", "Canvas/Rightcaidai"})
      if (GameObject* o = e.find(ribbon))
        if (auto* ps = o->getComponent<ParticleSystem>(); ps && !ps->particles().empty()) return true;
    return false;
  }

  // A step's layers fly in from the side and settle at the centre of the picture.
  static bool layersFlying(Engine& e) {
    GameObject* top = e.find("Canvas/UIPanel/Top");
    if (!top) return false;
    for (GameObject* layer : top->transform().children())
      if (layer->transform().localScale().x > 0 && layer->transform().localPosition() != glm::vec3(0)) return true;
    return false;
  }

  fs::path dir_;
  std::unique_ptr<Engine> engine_;
  AutoPlayer player_;
  int lookAtSelect_;
  int frame_ = 0;
  int selectFrames_ = 0;
  std::size_t actionsSeen_ = 0;
};

// The first play: what each frame shows, up to the end of the finish window.
std::vector<Moment> findMoments(glm::ivec2 size, const Options& o) {
  Play play(size, o.frames);
  std::vector<Moment> shows;
  int finish = 0;
  while (toSeconds(static_cast<Ticks>(play.frames()) * kFrameTicks) < kGiveUpSeconds) {
    const Moment m = play.step();
    shows.push_back(m);
    if (m == Moment::Finish) ++finish;
    if (finish >= o.frames || (finish > 0 && m != Moment::Finish)) break;
  }
  return shows;
}

struct Window {
  std::vector<double> ms;  // each measured frame's drawing
  double spent = 0;        // seconds of drawing, lead-in frames included
  bool closed = false;
};

// The finish panel's and the fly-in's moving pictures on their own, on an engine with nothing
// else in its scene: over an opaque backdrop, either a 1024x768 opaque picture swinging as the
// finished picture does on its rope (turned up to 3 degrees either way, 4 s a swing, drawn at 1.3
// times its size), or a mostly transparent 1024x768 line drawing scaling in as a step's layers do
// (from half its size to 1.3 times, over a second, then again). Each frame is drawn as the game
// draws it, into the framebuffer that holds the frame before.
enum class Mover { Swing, Scale };
constexpr std::array kMovers = {Mover::Swing, Mover::Scale};

const char* nameOf(Mover m) { return m == Mover::Swing ? "swinging" : "scaling"; }

std::shared_ptr<Texture> benchPicture(int w, int h, bool lineArt) {
  auto t = std::make_shared<Texture>(w, h);
  for (int y = 0; y < h; ++y) {
    Color32* row = t->row(y);
    for (int x = 0; x < w; ++x) {
      const auto r = static_cast<std::uint8_t>((x * 7 + y * 3) & 255), g = static_cast<std::uint8_t>((x ^ y) & 255);
      // Line art: rings two texels wide every 24 texels round the centre, with soft edges.
      const int dx = x - w / 2, dy = y - h / 2;
      const int ring = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) % 24;
      const std::uint8_t a = !lineArt ? 255 : ring < 2 ? 255 : ring < 3 ? 128 : 0;
      row[x] = {r, g, 90, a};
    }
  }
  t->markDirty({0, 0, w, h});
  t->apply();
  return t;
}

Window measureMover(glm::ivec2 size, Mover m, const Options& o) {
  EngineOptions eo;
  eo.screen = size;
  Engine e(eo);
  e.renderer().setThreads(o.threads);
  World& w = e.world();
  GameObject* canvas = w.createObject("Canvas");
  canvas->addComponent<Canvas>()->referenceResolution = {1920, 1080};
  const auto place = [&](const char* name, glm::vec2 rect, std::shared_ptr<Texture> t) {
    GameObject* g = w.createObject(name, canvas);
    g->transform().setHasRect(true);
    g->transform().setSize(rect);
    g->addComponent<RawImage>()->texture = std::move(t);
    return g;
  };
  place("Backdrop", {1920, 1080}, benchPicture(1920, 1080, false));
  GameObject* picture = place("Picture", {1024, 768}, benchPicture(1024, 768, m == Mover::Scale));
  Window win;
  Framebuffer fb;
  for (int f = 0; f < o.frames + kLeadIn && !win.closed; ++f) {
    const double t = static_cast<double>(f) / 60;
    if (m == Mover::Swing) {
      picture->transform().setLocalScale({1.3f, 1.3f, 1});
      picture->transform().setLocalEulerAngles({0, 0, static_cast<float>(3 * std::sin(t * 2 * 3.14159265358979 / 4))});
    } else {
      const float k = static_cast<float>(0.5 + 0.8 * (t - std::floor(t)));
      picture->transform().setLocalScale({k, k, 1});
    }
    e.frame(static_cast<Ticks>(f) * kFrameTicks);
    const Clock::time_point start = Clock::now();
    e.renderer().renderScreen(w, fb);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    benchmark::DoNotOptimize(fb.pixels.data());
    win.spent += ms / 1000;
    if (f < kLeadIn) continue;
    win.ms.push_back(ms);
    const int n = static_cast<int>(win.ms.size());
    win.closed = n >= o.frames || (n >= o.minFrames && win.spent >= o.cellSeconds);
  }
  return win;
}

// The second play: draws the moments' frames and times them.
std::map<Moment, Window> measure(glm::ivec2 size, const Options& o, const std::vector<Moment>& shows) {
  Play play(size, o.frames);
  play.engine().renderer().setThreads(o.threads);
  std::map<Moment, Window> windows;
  Framebuffer fb;
  const auto open = [&](std::size_t f) { return f < shows.size() && shows[f] != Moment::None && !windows[shows[f]].closed; };
  for (std::size_t f = 0; f < shows.size(); ++f) {
    const Moment m = play.step();
    if (m != shows[f])
      throw std::runtime_error("the second play at " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                               " differs from the first at frame " + std::to_string(f));
    const bool timed = open(f);
    std::optional<Moment> leadsInto;
    for (std::size_t d = 1; !timed && !leadsInto && d <= kLeadIn; ++d)
      if (open(f + d)) leadsInto = shows[f + d];
    if (!timed && !leadsInto) continue;
    const Clock::time_point start = Clock::now();
    play.engine().renderer().renderScreen(play.engine().world(), fb);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    benchmark::DoNotOptimize(fb.pixels.data());
    Window& w = windows[timed ? m : *leadsInto];
    w.spent += ms / 1000;
    if (!timed) continue;
    w.ms.push_back(ms);
    const int n = static_cast<int>(w.ms.size());
    w.closed = n >= o.frames || (n >= o.minFrames && w.spent >= o.cellSeconds);
    if (std::all_of(kScreens.begin(), kScreens.end(), [&](Moment s) { return windows[s].closed; })) break;
  }
  return windows;
}

// Nearest rank: the smallest value with at least share `p` of the values at or below it.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The copy that every figure is compared with: one 1920x1080 RGBA frame, from one buffer to another.
void copyFrame(benchmark::State& state) {
  std::vector<Color32> from(std::size_t{1920} * 1080, Color32{1, 2, 3, 255}), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(Color32));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// --- The shadow mode's drawing, piece by piece --------------------------------------------------
// Each case draws what one of the mode's screens draws when its light moves or its page turns,
// into a 2532x1170 frame (a phone lying, 3 pixels a point), straight through the raster: a shadow
// (a soft silhouette scaled up, multiplied), the beam (a cone of shaded triangles and a spot,
// added), the page curl (a grid of shaded, textured triangles) and the bare multiply and add rows.
// The table gives each as ms and as a multiple of the copy above, measured in the same run.

constexpr int kShadeW = 2532, kShadeH = 1170;

// A soft white shape on a clear picture: full inside an ellipse, fading over `soft` texels, with
// a clear margin round it as the silhouettes have.
std::unique_ptr<render::SourceImage> softShape(int w, int h, double soft) {
  Pixels p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5 - w / 2.0) / (w * 0.4), dy = (y + 0.5 - h / 2.0) / (h * 0.4);
      const double r = std::sqrt(dx * dx + dy * dy);
      const double a = std::clamp((1 - r) * std::min(w, h) * 0.4 / soft, 0.0, 1.0);
      p[static_cast<std::size_t>(y * w + x)] = {255, 255, 255, static_cast<std::uint8_t>(a * 255 + 0.5)};
    }
  auto image = std::make_unique<render::SourceImage>(w, h);
  image->update(p.data(), {0, 0, w, h});
  image->premultiplied();
  return image;
}

// A page's picture: every texel opaque, a pattern of colours.
std::unique_ptr<render::SourceImage> paperPicture(int w, int h) {
  Pixels p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[static_cast<std::size_t>(y * w + x)] = {static_cast<std::uint8_t>(200 + x % 50), static_cast<std::uint8_t>(180 + y % 70),
                                                static_cast<std::uint8_t>((x * y) % 256), 255};
  auto image = std::make_unique<render::SourceImage>(w, h);
  image->update(p.data(), {0, 0, w, h});
  image->premultiplied();
  return image;
}

struct ShadeFrame {
  Pixels pixels = Pixels(static_cast<std::size_t>(kShadeW) * kShadeH, Color32{170, 160, 190, 255});
  std::vector<Color32> scratch;
  render::Target target(BlendMode blend) {
    render::Target t;
    t.pixels = pixels.data();
    t.width = kShadeW;
    t.height = kShadeH;
    t.clip = {0, 0, kShadeW, kShadeH};
    t.blend = blend;
    return t;
  }
};

// Draws the triangles (corners and picture points by index) of one mesh, as the collector records it.
void drawMeshTriangles(ShadeFrame& f, BlendMode blend, render::SourceImage* image, Color32 tint,
                       const std::vector<glm::dvec2>& at, const std::vector<glm::dvec2>& uv, const std::vector<Color32>& colours,
                       const std::vector<int>& indices) {
  const render::Target t = f.target(blend);
  for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
    render::Triangle tri;
    std::array<glm::dvec2, 3> uvs;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto v = static_cast<std::size_t>(indices[k + i]);
      tri.corners[i] = at[v];
      tri.colours[i] = colours[v];
      uvs[i] = uv[v];
    }
    render::Quad q;
    q.image = image;
    q.tint = tint;
    if (render::triangleMapping(tri, uvs, q.map)) render::drawTriangle(t, q, tri, f.scratch);
  }
}

// A grid of cells over the corners `at` (columns + 1 by rows + 1, row by row) as two triangles each.
std::vector<int> gridTriangles(int columns, int rows) {
  std::vector<int> out;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int a = j * (columns + 1) + i, b = a + 1, d = a + columns + 1, e = d + 1;
      out.insert(out.end(), {a, b, e, a, e, d});
    }
  return out;
}

// The tree's shadow on the lantern page: a 192x256 silhouette thrown 2.5 times as large, its
// card upright but for the rounding of its float corners.
void shadowMultiply(benchmark::State& state) {
  ShadeFrame f;
  const auto shape = softShape(192, 256, 24);
  const std::vector<glm::dvec2> uv{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const std::vector<Color32> white(4, Color32{255, 255, 255, 255});
  int frame = 0;
  for (auto _ : state) {
    const double dx = (frame++ % 8) * 3.1;  // the light moves: so does the shadow
    const std::vector<glm::dvec2> at{{690.2 + dx, 53.4}, {1181.7 + dx, 53.4 + 1e-7}, {690.2 + dx - 1e-7, 707.9}, {1181.7 + dx, 707.9}};
    drawMeshTriangles(f, BlendMode::Multiply, shape.get(), {77, 56, 107, 140}, at, uv, white, gridTriangles(1, 1));
    benchmark::DoNotOptimize(f.pixels.data());
  }
}

// The lantern's beam: a cone of eight columns of triangles from the lamp to past the spot, its
// colour fading to clear at the far end, the glow's middle row across it; and the spot, an
// ellipse of the glow. Both added.
void beamAdd(benchmark::State& state) {
  ShadeFrame f;
  const auto glow = softShape(128, 128, 40);
  const glm::dvec2 from{1700, 950}, to{1430, 560}, across = glm::normalize(glm::dvec2(to - from).y * glm::dvec2(1, 0) -
                                                                          glm::dvec2(to - from).x * glm::dvec2(0, 1));
  const Color32 near{255, 214, 115, 97}, far{255, 214, 115, 0}, spot{255, 209, 107, 107};
  std::vector<glm::dvec2> at, uv;
  std::vector<Color32> colours;
  std::vector<int> cone;
  constexpr int kColumns = 8;
  const glm::dvec2 end = to + glm::normalize(to - from) * 230.0;
  for (int i = 0; i <= kColumns; ++i) {
    const double u = static_cast<double>(i) / kColumns, s = u * 2 - 1;
    at.insert(at.end(), {from + across * (18 * s), end + across * (150 * s)});
    uv.insert(uv.end(), {{u, 0.5}, {u, 0.5}});
    colours.insert(colours.end(), {near, far});
    if (i == 0) continue;
    const int a = 2 * (i - 1), b = a + 1, c = a + 2, d = a + 3;
    cone.insert(cone.end(), {a, c, d, a, d, b});
  }
  const std::vector<glm::dvec2> spotAt{to + glm::dvec2(-150, -230), to + glm::dvec2(150, -230), to + glm::dvec2(150, 230),
                                       to + glm::dvec2(-150, 230)};
  const std::vector<glm::dvec2> spotUv{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::vector<Color32> spotColours(4, spot);
  for (auto _ : state) {
    drawMeshTriangles(f, BlendMode::Additive, glow.get(), {255, 255, 255, 255}, at, uv, colours, cone);
    drawMeshTriangles(f, BlendMode::Additive, glow.get(), {255, 255, 255, 255}, spotAt, spotUv, spotColours, {0, 1, 2, 0, 2, 3});
    benchmark::DoNotOptimize(f.pixels.data());
  }
}

// The book's turning page half way over: a 16x4 grid bent round a cylinder, greyer where it
// turns away, showing a 680-texel-wide snapshot of the page.
void curlTriangles(benchmark::State& state) {
  ShadeFrame f;
  const auto page = paperPicture(680, 952);
  constexpr int kColumns = 16, kRows = 4;
  const double spine = 1266, width = 1000, bottom = 90, height = 990, axis = spine + 0.5 * width, radius = 120;
  std::vector<glm::dvec2> at, uv;
  std::vector<Color32> colours;
  for (int j = 0; j <= kRows; ++j)
    for (int i = 0; i <= kColumns; ++i) {
      const double u = static_cast<double>(i) / kColumns, x = spine + u * width, past = x - axis;
      double sx = x, shade = 1;
      if (past > 0) {  // round the cylinder, then flat back over the left
        const double angle = std::min(past / radius, 3.14159265358979);
        sx = angle < 3.14159265358979 ? axis + radius * std::sin(angle) : axis - (past - 3.14159265358979 * radius);
        shade = std::clamp(1 - 0.5 * (1 - std::cos(std::min(angle, 1.5707963))), 0.0, 1.0);
      }
      at.emplace_back(sx, bottom + height * j / kRows + 0.25 * i);
      uv.emplace_back(u, static_cast<double>(j) / kRows);
      const auto g = static_cast<std::uint8_t>(255 * shade + 0.5);
      colours.push_back({g, g, g, 255});
    }
  const std::vector<int> tris = gridTriangles(kColumns, kRows);
  for (auto _ : state) {
    drawMeshTriangles(f, BlendMode::Normal, page.get(), {255, 255, 255, 255}, at, uv, colours, tris);
    benchmark::DoNotOptimize(f.pixels.data());
  }
}

// The rows alone: a frame's worth of premultiplied soft samples multiplied in, and added.
template <BlendMode kMode>
void modeRows(benchmark::State& state) {
  ShadeFrame f;
  std::vector<Color32> row(kShadeW);
  for (int x = 0; x < kShadeW; ++x) {
    const auto a = static_cast<std::uint8_t>(x % 300 < 40 ? 0 : std::min(255, (x % 300) * 2));
    row[static_cast<std::size_t>(x)] = {render::mul255(255, a), render::mul255(230, a), render::mul255(180, a), a};
  }
  for (auto _ : state) {
    for (int y = 0; y < kShadeH; ++y)
      render::blendModeRow(kMode, f.pixels.data() + static_cast<std::size_t>(y) * kShadeW, row.data(), kShadeW,
                           {77, 56, 107, 140}, nullptr, true);
    benchmark::DoNotOptimize(f.pixels.data());
  }
}

struct ShadeCase {
  const char* name;
  void (*run)(benchmark::State&);
};
constexpr std::array kShadeCases = {
    ShadeCase{"shadow: a silhouette x2.5, multiplied", shadowMultiply},
    ShadeCase{"beam: cone and spot, added", beamAdd},
    ShadeCase{"page curl: 16x4 shaded grid", curlTriangles},
    ShadeCase{"multiply rows, 2532x1170", modeRows<BlendMode::Multiply>},
    ShadeCase{"add rows, 2532x1170", modeRows<BlendMode::Additive>},
};

void registerShadeCases() {
  for (const ShadeCase& c : kShadeCases)
    benchmark::RegisterBenchmark(c.name, c.run)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

void printShadeCases(const std::map<std::string, double>& medians, double copyMs) {
  std::printf("\nThe shadow mode's drawing at 2532x1170, on one thread (median of 5): ms, and multiples of the copy\n");
  for (const ShadeCase& c : kShadeCases) {
    const auto it = medians.find(c.name);
    if (it == medians.end()) continue;
    std::printf("  %-40s %8.3f ms %8.2fx copy\n", c.name, it->second, it->second / copyMs);
  }
}

// Keeps the median of the copy's repetitions (and of every other case's) and prints nothing: the
// tables are the output.
class CopyTime : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        if (r.run_name.function_name == kCopyName) ms = r.GetAdjustedRealTime();
      }
  }
  static constexpr const char* kCopyName = "copy 1920x1080 RGBA";
  double ms = 0;
  std::map<std::string, double> medians;  // ms, by case
};

bool parseFlags(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--pieces-only") {
      o.piecesOnly = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    const char* value = argv[++i];
    if (flag == "--frames") {
      o.frames = static_cast<int>(std::strtol(value, &end, 10));
      if (*end || o.frames < 1) return false;
    } else if (flag == "--min-frames") {
      o.minFrames = static_cast<int>(std::strtol(value, &end, 10));
      if (*end || o.minFrames < 1) return false;
    } else if (flag == "--threads") {
      o.threads = static_cast<int>(std::strtol(value, &end, 10));
      if (*end || o.threads < 1) return false;
    } else if (flag == "--sizes") {
      o.sizes.clear();
      for (const char* p = value; *p;) {
        glm::ivec2 s{};
        if (std::sscanf(p, "%dx%d", &s.x, &s.y) != 2 || s.x < 1 || s.y < 1) return false;
        o.sizes.push_back(s);
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
      }
      if (o.sizes.empty()) return false;
    } else if (flag == "--cell-seconds") {
      o.cellSeconds = std::strtod(value, &end);
      if (*end || !(o.cellSeconds > 0)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::string msCell(double p95, double mid) {
  char s[64];
  std::snprintf(s, sizeof s, "%.2f (%.2f) ms", p95, mid);
  return s;
}

std::string times(double x) {
  char s[32];
  if (x < 10)
    std::snprintf(s, sizeof s, "%.1fx", x);
  else
    std::snprintf(s, sizeof s, "%.0fx", x);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Options o;
  const bool parsed = parseFlags(argc, argv, o);
  if (o.threads == 0) o.threads = gameDrawThreads();
  if (!parsed) {
    std::cerr << "usage: render_bench [--sizes WxH,...] [--threads N] [--frames N] [--min-frames N] [--cell-seconds S] [--pieces-only] [--benchmark_...]\n";
    return 2;
  }
  const Clock::time_point runStart = Clock::now();

  CopyTime copy;
  benchmark::RegisterBenchmark(CopyTime::kCopyName, copyFrame)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true);
  registerShadeCases();
  benchmark::RunSpecifiedBenchmarks(&copy);
  benchmark::Shutdown();
  if (copy.ms <= 0) {
    std::cerr << "render_bench: the copy was not timed\n";
    return 1;
  }
  if (o.piecesOnly) {
    printShadeCases(copy.medians, copy.ms);
    return 0;
  }

  std::vector<std::map<Moment, Window>> bySize;
  std::vector<std::map<Mover, Window>> moversBySize;
  try {
    for (glm::ivec2 size : o.sizes) {
      std::fprintf(stderr, "render_bench: playing at %dx%d\n", size.x, size.y);
      bySize.push_back(measure(size, o, findMoments(size, o)));
      moversBySize.emplace_back();
      for (Mover m : kMovers) moversBySize.back()[m] = measureMover(size, m, o);
    }
  } catch (const std::exception& e) {
    std::cerr << "render_bench: " << e.what() << "\n";
    return 1;
  }

  constexpr int kCol = 24;
  std::printf("\nOne frame drawn by renderScreen as the game draws it, on the real scenes played by the scripted player.\n");
  std::printf("Drawn on %d thread%s%s.\n", o.threads, o.threads == 1 ? "" : "s",
              o.threads == gameDrawThreads() ? ", as the game draws on this machine" : "");
  std::printf("Each cell: p95 (median) in ms; the same as multiples of one copy; frames timed; within budget?\n");
  std::printf("One copy of a 1920x1080 RGBA frame: %.3f ms (median of 7). Budget at p95: 5.5 ms (%.0fx copy) up to\n"
              "2560x1440, 16.7 ms (%.0fx copy) at 3840x2160.\n\n",
              copy.ms, 5.5 / copy.ms, 16.7 / copy.ms);
  std::printf("%-14s", "screen");
  for (glm::ivec2 s : o.sizes) std::printf("%-*s", kCol, (std::to_string(s.x) + "x" + std::to_string(s.y)).c_str());
  std::printf("\n");
  bool allWithin = true, allSeen = true;
  for (Moment screen : kScreens) {
    std::string ms = "", copies = "";
    for (std::size_t i = 0; i < o.sizes.size(); ++i) {
      const auto it = bySize[i].find(screen);
      std::string a = "not reached", b = "";
      if (it != bySize[i].end() && !it->second.ms.empty()) {
        const std::vector<double>& v = it->second.ms;
        const double p95 = percentile(v, 0.95), mid = median(v);
        const bool within = p95 <= budgetMs(o.sizes[i]);
        allWithin &= within;
        a = msCell(p95, mid);
        b = times(p95 / copy.ms) + " (" + times(mid / copy.ms) + ") n" + std::to_string(v.size()) +
            (within ? " ok" : " OVER");
      } else {
        allSeen = false;
      }
      for (std::string* cell : {&a, &b}) cell->resize(std::max<std::size_t>(kCol, cell->size() + 1), ' ');
      ms += a;
      copies += b;
    }
    std::printf("%-14s%s\n%-14s%s\n", nameOf(screen), ms.c_str(), "", copies.c_str());
  }
  std::printf("\nA picture moving on its own over a backdrop, every frame drawn; same cells:\n");
  for (Mover m : kMovers) {
    std::string ms = "", copies = "";
    for (std::size_t i = 0; i < o.sizes.size(); ++i) {
      const std::vector<double>& v = moversBySize[i][m].ms;
      const double p95 = percentile(v, 0.95), mid = median(v);
      const bool within = p95 <= budgetMs(o.sizes[i]);
      allWithin &= within;
      std::string a = msCell(p95, mid);
      std::string b = times(p95 / copy.ms) + " (" + times(mid / copy.ms) + ") n" + std::to_string(v.size()) + (within ? " ok" : " OVER");
      for (std::string* cell : {&a, &b}) cell->resize(std::max<std::size_t>(kCol, cell->size() + 1), ' ');
      ms += a;
      copies += b;
    }
    std::printf("%-14s%s\n%-14s%s\n", nameOf(m), ms.c_str(), "", copies.c_str());
  }
  std::printf("\nlaunch: every frame of the launch scene, the first of which takes in the game's first pictures;\n"
              "level select: the screen at rest before a level is pressed; rubbing: frames with a stroke on a\n"
              "step's grey layer; fly-in: frames with a step's layers moving into place; finish: the finish\n"
              "panel once its ribbons fly. Frames come from the launch through level 1, in game order.\n"
              "swinging: a 1024x768 opaque picture turned up to 3 degrees either way at 1.3 times its size, as\n"
              "the finished picture swings; scaling: a mostly transparent line drawing growing from 0.5 to 1.3\n"
              "times its size over a second, as a step's layers fly in.\n");
  printShadeCases(copy.medians, copy.ms);
  const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
  std::printf("\n%s; the run took %.0f s.\n",
              !allSeen ? "Some moments were not reached" : allWithin ? "Every screen is within budget" : "Not every screen is within budget",
              seconds);
  return allSeen ? 0 : 1;
}
