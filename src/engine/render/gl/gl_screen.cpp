// Drawing a recorded frame on the GPU. Every command becomes a few vertices of one stream (a quad
// its box as two triangles, a triangle its own three corners); what the fragment shader needs to
// decide a pixel as the rasteriser does is carried by them:
//   - the mapping's four functions (S, T, W and L) evaluated at each corner in doubles: they are
//     affine in the screen position, so interpolated across the rect they give S·p, T·p, W·p and
//     L·p at each pixel centre without a float mapping's cancellation; the shader divides by W·p;
//   - the picture coordinates likewise (uv folded in), so the picture is sampled at the point the
//     software samples, bilinearly from its premultiplied copy with the edges repeated;
//   - a triangle's corner colours times their weights, and the weights, which the shader divides
//     out: the perspective-correct shading of the software;
//   - per command (the same at every corner): the fill, the clip, the tint (a dot's colour), the
//     dot, the radial sweep, the depth range and what of these to test.
// Consecutive commands that draw into the same place with the same picture, mask and blend are
// one draw call. A cover clears its mask texture over its clip first and writes the coverage,
// unblended; masks are frame-sized R8 textures, one per nesting depth, read with texelFetch at
// the fragment's own pixel. Pictures are textures keyed by serial, brought up to date by the
// rectangle that changed since the generation they hold.
#include "engine/render/gl/gl_screen.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/maths.h"
#include "engine/render/internal/commands.h"

namespace tinto::render {

namespace {

constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aMap;
layout(location = 2) in vec3 aPicture;
layout(location = 3) in vec4 aShade;
layout(location = 4) in vec4 aFill;
layout(location = 5) in vec4 aClip;
layout(location = 6) in vec4 aTint;
layout(location = 7) in vec4 aDot;
layout(location = 8) in vec4 aRadial;
layout(location = 9) in vec4 aExtra;
layout(location = 10) in uint aFlags;
uniform vec2 uSize;
out vec4 vMap;
out vec3 vPicture;
out vec4 vShade;
flat out vec4 vFill, vClip, vTint, vDot, vRadial, vExtra;
flat out uint vFlags;
void main() {
  vMap = aMap;
  vPicture = aPicture;
  vShade = aShade;
  vFill = aFill;
  vClip = aClip;
  vTint = aTint;
  vDot = aDot;
  vRadial = aRadial;
  vExtra = aExtra;
  vFlags = aFlags;
  gl_Position = vec4(aPos / uSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Flags: bits 0-1 the kind (0 quad, 1 dot, 2 shaded triangle), then what to test and read.
constexpr std::uint32_t kDotKind = 1, kShaded = 2, kPicture = 4, kBounds = 8, kDepth = 16, kRadial = 32,
                        kWide = 64, kMasked = 128, kCoverage = 256;

constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
precision highp int;
uniform sampler2D uPicture;
uniform sampler2D uMask;
in vec4 vMap;
in vec3 vPicture;
in vec4 vShade;
flat in vec4 vFill, vClip, vTint, vDot, vRadial, vExtra;
flat in uint vFlags;
out vec4 outColour;
void main() {
  vec2 f = gl_FragCoord.xy;
  if (f.x < vClip.x || f.y < vClip.y || f.x > vClip.z || f.y > vClip.w) discard;
  vec4 src;
  uint kind = vFlags & 3u;
  if (kind == 1u) {
    float cover = clamp((vDot.z - length(f - vDot.xy)) / vDot.w, 0.0, 1.0);
    float a = floor(vTint.a * 255.0 * cover + 0.5) / 255.0;
    if (!(a > 0.0)) discard;
    src = vec4(vTint.rgb * a, a);
  } else {
    float w = vMap.z;
    if (!(w > 0.0)) discard;
    float s = vMap.x / w, t = vMap.y / w;
    if ((vFlags & 8u) != 0u && (s < vFill.x || s >= vFill.y || t < vFill.z || t >= vFill.w)) discard;
    if ((vFlags & 16u) != 0u) {
      float l = vMap.w / w;
      if (l < vExtra.z || l > vExtra.w) discard;
    }
    if ((vFlags & 32u) != 0u) {
      float px = s - 0.5, py = t - 0.5;
      float a = px * vRadial.x + py * vRadial.y, b = px * vRadial.z + py * vRadial.w;
      bool beforeEnd = a * vExtra.y - b * vExtra.x > 0.0;
      if (!((vFlags & 64u) != 0u ? (b >= 0.0 || beforeEnd) : (b >= 0.0 && beforeEnd))) discard;
    }
    src = (vFlags & 4u) != 0u ? textureLod(uPicture, vPicture.xy / w, 0.0) : vec4(1.0);
    if (kind == 2u) {
      vec4 k = vShade / vPicture.z;
      src = vec4(src.rgb * k.rgb * k.a, src.a * k.a);
    }
    src = vec4(src.rgb * vTint.rgb, src.a) * vTint.a;
  }
  if ((vFlags & 128u) != 0u) src *= texelFetch(uMask, ivec2(f), 0).r;
  outColour = (vFlags & 256u) != 0u ? vec4(src.a) : src;
}
)";

struct Vertex {
  float pos[2];
  float map[4];      // S·p, T·p, W·p, L·p
  float picture[3];  // the picture coordinates (0..1) times W·p; the shading weight
  float shade[4];    // the corner's colour times its weight
  float fill[4];     // s0, s1, t0, t1
  float clip[4];     // x0, y0, x1, y1 in pixels
  float tint[4];
  float dot[4];      // centre, outer radius, soft edge
  float radial[4];   // the sweep's start and turn directions
  float extra[4];    // the sweep's end direction, the depth range
  std::uint32_t flags;
};

// Where a run of draws goes and what it reads.
struct Batch {
  int target = -1;  // -1 the screen, else the mask texture it writes
  GLuint picture = 0;
  int mask = -1;
  BlendMode blend = BlendMode::Normal;
  IntRect clear;  // a cover's: the mask is cleared here first
  bool clears = false;
  std::size_t first = 0, count = 0;  // indices
  bool sameAs(const Batch& o) const {
    return target == o.target && picture == o.picture && mask == o.mask && blend == o.blend;
  }
};

float f(double v) { return static_cast<float>(v); }
float unit(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }

GLuint compile(GLenum kind, const char* source, std::string& error) {
  const GLuint sh = glCreateShader(kind);
  glShaderSource(sh, 1, &source, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    error = std::string("a shader did not compile: ") + log;
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

}  // namespace

struct GlScreen::State {
  bool started = false;
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0, noPicture = 0, noMask = 0;
  GLint sizeAt = -1;
  GLint maxTexture = 0;
  struct Picture {
    GLuint name = 0;
    int w = 0, h = 0;
    std::uint64_t generation = 0;
    std::uint64_t lastUsed = 0;
  };
  std::unordered_map<std::uint64_t, Picture> pictures;
  struct MaskTarget {
    GLuint texture = 0, fbo = 0;
    int w = 0, h = 0;
  };
  std::vector<MaskTarget> masks;
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<Batch> batches;
  std::vector<Color32> rows;  // one changed rectangle's pixels on their way up
  std::vector<Command> last;  // the frame drawn last, to tell an unchanged one
  Color32 lastClear{};
  int lastW = 0, lastH = 0;
  bool forceRedraw = true;
  std::uint64_t frames = 0;
  Stats stats;

  GLuint pictureFor(SourceImage& image);
  void maskTarget(int index, int w, int h);
  void add(const Command& c, GLuint picture);
  void addBatch(const Batch& b);
  // The frame's pixels, kept from one frame to the next (the canvas's own are gone once shown).
  GLuint screenTexture = 0, screenFbo = 0;
  int screenW = 0, screenH = 0;

  // The pixels where the frame differs from the last one drawn (all of them when unknown).
  IntRect changed(const Frame& frame) const;
  void screenTarget(int w, int h);
};

GlScreen::GlScreen() : s_(std::make_unique<State>()) {}

GlScreen::~GlScreen() {
  if (!s_->started) return;
  for (auto& [serial, p] : s_->pictures) glDeleteTextures(1, &p.name);
  for (auto& m : s_->masks) {
    glDeleteFramebuffers(1, &m.fbo);
    glDeleteTextures(1, &m.texture);
  }
  const GLuint textures[] = {s_->noPicture, s_->noMask};
  glDeleteTextures(2, textures);
  glDeleteFramebuffers(1, &s_->screenFbo);
  glDeleteTextures(1, &s_->screenTexture);
  glDeleteBuffers(1, &s_->vbo);
  glDeleteBuffers(1, &s_->ibo);
  glDeleteVertexArrays(1, &s_->vao);
  glDeleteProgram(s_->program);
}

bool GlScreen::started() const { return s_->started; }
const GlScreen::Stats& GlScreen::lastStats() const { return s_->stats; }
void GlScreen::redraw() { s_->forceRedraw = true; }

void GlScreen::lost() {
  State& s = *s_;
  s.started = false;
  s.pictures.clear();
  s.masks.clear();
  s.screenTexture = s.screenFbo = 0;
  s.screenW = s.screenH = 0;
  s.last.clear();
  s.forceRedraw = true;
}

bool GlScreen::start(std::string& error) {
  State& s = *s_;
  lost();
  const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, error);
  if (!vs) return false;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  s.program = glCreateProgram();
  glAttachShader(s.program, vs);
  glAttachShader(s.program, fs);
  glLinkProgram(s.program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(s.program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(s.program, sizeof log, nullptr, log);
    error = std::string("the program did not link: ") + log;
    return false;
  }
  glUseProgram(s.program);
  s.sizeAt = glGetUniformLocation(s.program, "uSize");
  glUniform1i(glGetUniformLocation(s.program, "uPicture"), 0);
  glUniform1i(glGetUniformLocation(s.program, "uMask"), 1);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s.maxTexture);

  glGenVertexArrays(1, &s.vao);
  glBindVertexArray(s.vao);
  glGenBuffers(1, &s.vbo);
  glGenBuffers(1, &s.ibo);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  auto attribute = [&](GLuint at, GLint n, std::size_t offset) {
    glEnableVertexAttribArray(at);
    glVertexAttribPointer(at, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  };
  attribute(0, 2, offsetof(Vertex, pos));
  attribute(1, 4, offsetof(Vertex, map));
  attribute(2, 3, offsetof(Vertex, picture));
  attribute(3, 4, offsetof(Vertex, shade));
  attribute(4, 4, offsetof(Vertex, fill));
  attribute(5, 4, offsetof(Vertex, clip));
  attribute(6, 4, offsetof(Vertex, tint));
  attribute(7, 4, offsetof(Vertex, dot));
  attribute(8, 4, offsetof(Vertex, radial));
  attribute(9, 4, offsetof(Vertex, extra));
  glEnableVertexAttribArray(10);
  glVertexAttribIPointer(10, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<const void*>(offsetof(Vertex, flags)));

  // What a draw without a picture or a mask has bound instead (never the texture it draws into).
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &s.noPicture);
  glBindTexture(GL_TEXTURE_2D, s.noPicture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glGenTextures(1, &s.noMask);
  glBindTexture(GL_TEXTURE_2D, s.noMask);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, white);
  for (GLuint t : {s.noPicture, s.noMask}) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  s.started = glGetError() == GL_NO_ERROR;
  if (!s.started) error = "the GPU refused to set up";
  return s.started;
}

// The picture's texture, its pixels brought up to date (0 when it cannot be one).
GLuint GlScreen::State::pictureFor(SourceImage& image) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0 || w > maxTexture || h > maxTexture) return 0;
  Picture& p = pictures[image.serial];
  p.lastUsed = frames;
  IntRect changed;
  if (!p.name || p.w != w || p.h != h) {
    if (!p.name) glGenTextures(1, &p.name);
    glBindTexture(GL_TEXTURE_2D, p.name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    p.w = w;
    p.h = h;
    changed = {0, 0, w, h};
  } else if (p.generation != image.generation()) {
    changed = image.changedSince(p.generation);
  }
  p.generation = image.generation();
  if (changed.empty()) return p.name;
  const Color32* pm = image.premultiplied();
  glBindTexture(GL_TEXTURE_2D, p.name);
  const auto rw = static_cast<std::size_t>(changed.width());
  const Color32* from = pm + static_cast<std::size_t>(changed.y0) * static_cast<std::size_t>(w) + static_cast<std::size_t>(changed.x0);
  if (rw != static_cast<std::size_t>(w)) {
    rows.resize(rw * static_cast<std::size_t>(changed.height()));
    for (int y = 0; y < changed.height(); ++y)
      std::memcpy(rows.data() + static_cast<std::size_t>(y) * rw, from + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                  rw * sizeof(Color32));
    from = rows.data();
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, changed.x0, changed.y0, changed.width(), changed.height(), GL_RGBA, GL_UNSIGNED_BYTE, from);
  stats.uploadedPixels += rw * static_cast<std::size_t>(changed.height());
  return p.name;
}

void GlScreen::State::maskTarget(int index, int w, int h) {
  if (masks.size() <= static_cast<std::size_t>(index)) masks.resize(static_cast<std::size_t>(index) + 1);
  MaskTarget& m = masks[static_cast<std::size_t>(index)];
  if (m.texture && m.w == w && m.h == h) return;
  if (!m.texture) {
    glGenTextures(1, &m.texture);
    glGenFramebuffers(1, &m.fbo);
  }
  glBindTexture(GL_TEXTURE_2D, m.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, m.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m.texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  m.w = w;
  m.h = h;
}

void GlScreen::State::addBatch(const Batch& b) {
  if (!b.clears && !batches.empty() && batches.back().sameAs(b) &&
      batches.back().first + batches.back().count == b.first) {
    batches.back().count += b.count;
    return;
  }
  batches.push_back(b);
}

// The vertices of one command.
void GlScreen::State::add(const Command& c, GLuint picture) {
  // An upright triangle's picture starts on a whole pixel, as the rasteriser samples it.
  Quad q = c.quad;
  if (c.kind == Command::Kind::Triangle && q.image) snapToPixels(q);
  const Mapping& m = q.map;
  Vertex base{};
  base.fill[0] = f(q.fill.s0);
  base.fill[1] = f(q.fill.s1);
  base.fill[2] = f(q.fill.t0);
  base.fill[3] = f(q.fill.t1);
  base.clip[0] = static_cast<float>(c.clip.x0);
  base.clip[1] = static_cast<float>(c.clip.y0);
  base.clip[2] = static_cast<float>(c.clip.x1);
  base.clip[3] = static_cast<float>(c.clip.y1);
  const Color32 tint = c.kind == Command::Kind::Dot ? c.dot.colour : q.tint;
  base.tint[0] = unit(tint.r);
  base.tint[1] = unit(tint.g);
  base.tint[2] = unit(tint.b);
  base.tint[3] = unit(tint.a);
  base.picture[2] = 1;
  for (float& v : base.shade) v = 1;
  std::uint32_t flags = 0;
  if (c.mask >= 0) flags |= kMasked;
  if (c.kind == Command::Kind::Cover) flags |= kCoverage;
  if (c.kind == Command::Kind::Dot) {
    flags |= kDotKind;
    base.dot[0] = f(c.dot.centre.x);
    base.dot[1] = f(c.dot.centre.y);
    base.dot[2] = f(c.dot.radius + 0.5);
    base.dot[3] = f(std::max(std::clamp(c.dot.softness, 0.0, 1.0) * c.dot.radius, 1.0));
  } else {
    if (picture) flags |= kPicture;
    if (c.kind != Command::Kind::Triangle) flags |= kBounds;
    if (m.depth) {
      flags |= kDepth;
      base.extra[2] = f(m.nearClip);
      base.extra[3] = f(m.farClip);
    }
    if (q.fill.radial && q.fill.amount < 1) {
      static constexpr int starts[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
      const auto& st = starts[std::clamp(q.fill.origin, 0, 3)];
      flags |= kRadial | (q.fill.amount > 0.5 ? kWide : 0);
      base.radial[0] = static_cast<float>(st[0]);
      base.radial[1] = static_cast<float>(st[1]);
      base.radial[2] = static_cast<float>(q.fill.clockwise ? st[1] : -st[1]);
      base.radial[3] = static_cast<float>(q.fill.clockwise ? -st[0] : st[0]);
      const double phi = q.fill.amount * 2 * 3.14159265358979323846;
      base.extra[0] = f(math::cos(phi));
      base.extra[1] = f(math::sin(phi));
    }
  }
  const auto first = static_cast<std::uint32_t>(vertices.size());
  auto corner = [&](double x, double y, Color32 colour, double weight) {
    Vertex v = base;
    v.pos[0] = f(x);
    v.pos[1] = f(y);
    const glm::dvec3 p(x, y, 1);
    const double s = glm::dot(m.S, p), t = glm::dot(m.T, p), w = glm::dot(m.W, p);
    v.map[0] = f(s);
    v.map[1] = f(t);
    v.map[2] = f(w);
    v.map[3] = f(glm::dot(m.L, p));
    v.picture[0] = f(q.uv.z * s + q.uv.x * w);
    v.picture[1] = f(q.uv.w * t + q.uv.y * w);
    if (flags & kShaded) {
      v.picture[2] = f(weight);
      v.shade[0] = f(colour.r / 255.0 * weight);
      v.shade[1] = f(colour.g / 255.0 * weight);
      v.shade[2] = f(colour.b / 255.0 * weight);
      v.shade[3] = f(colour.a / 255.0 * weight);
    }
    vertices.push_back(v);
  };
  if (c.kind == Command::Kind::Triangle) {
    const Triangle& tri = c.triangle;
    flags |= kShaded;
    base.flags = flags;
    for (std::size_t i = 0; i < 3; ++i) corner(tri.corners[i].x, tri.corners[i].y, tri.colours[i], tri.weights[i]);
    for (std::uint32_t i = 0; i < 3; ++i) indices.push_back(first + i);
  } else {
    base.flags = flags;
    const IntRect& b = c.box;
    const double x0 = b.x0, y0 = b.y0, x1 = b.x1, y1 = b.y1;
    corner(x0, y0, kWhite, 1);
    corner(x1, y0, kWhite, 1);
    corner(x1, y1, kWhite, 1);
    corner(x0, y1, kWhite, 1);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(first + i);
  }
}

void GlScreen::State::screenTarget(int w, int h) {
  if (screenTexture && screenW == w && screenH == h) return;
  if (!screenTexture) {
    glGenTextures(1, &screenTexture);
    glGenFramebuffers(1, &screenFbo);
  }
  glBindTexture(GL_TEXTURE_2D, screenTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, screenFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screenTexture, 0);
  screenW = w;
  screenH = h;
  forceRedraw = true;
}

namespace {

// The pixels that an update of a command's picture since `generation` may change: the changed
// texels (and the one either side that filtering reaches) through an upright quad's mapping; the
// whole box for anything else.
IntRect updatedPart(const Command& c, std::uint64_t generation) {
  const Quad& q = c.quad;
  const Mapping& m = q.map;
  if (c.kind != Command::Kind::Quad || !q.image || !m.affine || m.depth || m.S.y != 0 || m.T.x != 0 || q.uv.z == 0 ||
      q.uv.w == 0)
    return c.box;
  const IntRect r = q.image->changedSince(generation);
  if (r.empty()) return {};
  const double tw = q.image->width(), th = q.image->height();
  const double s0 = ((r.x0 - 1) / tw - q.uv.x) / q.uv.z, s1 = ((r.x1 + 1) / tw - q.uv.x) / q.uv.z;
  const double t0 = ((r.y0 - 1) / th - q.uv.y) / q.uv.w, t1 = ((r.y1 + 1) / th - q.uv.y) / q.uv.w;
  return mappedBox(m, std::min(s0, s1), std::max(s0, s1), std::min(t0, t1), std::max(t0, t1), c.box);
}

}  // namespace

IntRect GlScreen::State::changed(const Frame& frame) const {
  const IntRect all{0, 0, frame.width(), frame.height()};
  if (forceRedraw || frame.width() != lastW || frame.height() != lastH || !(frame.clear == lastClear)) return all;
  // The commands alike at the start and at the end line the two lists up; what lies between
  // changed, in both lists.
  const std::vector<Command>& now = frame.commands;
  const std::size_t common = std::min(now.size(), last.size());
  std::size_t head = 0, tail = 0;
  while (head < common && now[head].drawsLike(last[head])) ++head;
  while (tail < common - head && now[now.size() - 1 - tail].drawsLike(last[last.size() - 1 - tail])) ++tail;
  IntRect dirty;
  for (std::size_t i = head; i + tail < now.size(); ++i) dirty = dirty.united(now[i].box);
  for (std::size_t i = head; i + tail < last.size(); ++i) dirty = dirty.united(last[i].box);
  // Alike but for their pictures' updates: the part of the picture that changed.
  auto updated = [&](const Command& n, const Command& o) {
    if (n.image && n.generation != o.generation) dirty = dirty.united(updatedPart(n, o.generation));
  };
  for (std::size_t i = 0; i < head; ++i) updated(now[i], last[i]);
  for (std::size_t k = 0; k < tail; ++k) updated(now[now.size() - 1 - k], last[last.size() - 1 - k]);
  return frame.within(dirty);
}

void GlScreen::draw(const Frame& frame, Caches&) {
  State& s = *s_;
  s.stats = {};
  if (!s.started) return;
  ++s.frames;
  const int w = frame.width(), h = frame.height();
  s.screenTarget(w, h);
  const IntRect dirty = s.changed(frame);
  s.vertices.clear();
  s.indices.clear();
  s.batches.clear();
  for (const Command& c : frame.commands) {
    const Quad& q = c.quad;
    // Pictures are kept up to date wherever they are drawn; only what meets the changed pixels
    // is drawn again.
    if (c.kind != Command::Kind::Dot && q.image) s.pictureFor(*q.image);
    const IntRect& box = c.box;
    if (box.x0 >= dirty.x1 || box.x1 <= dirty.x0 || box.y0 >= dirty.y1 || box.y1 <= dirty.y0) continue;
    Batch b;
    b.mask = c.mask;
    b.blend = c.blend;
    if (c.kind == Command::Kind::Cover) {
      s.maskTarget(c.cover, w, h);
      b.target = c.cover;
      b.clears = true;
      b.clear = c.clip;
      b.blend = BlendMode::Normal;
    }
    if (c.mask >= 0) s.maskTarget(c.mask, w, h);
    // What the software rasteriser leaves out altogether.
    bool draws = true;
    if (c.kind == Command::Kind::Quad || c.kind == Command::Kind::Cover) {
      const Fill& fl = q.fill;
      const double det = q.map.S.x * q.map.T.y - q.map.S.y * q.map.T.x;
      draws = fl.s1 > fl.s0 && fl.t1 > fl.t0 && !(fl.radial && fl.amount <= 0) && !(q.map.affine && !(std::abs(det) > 1e-300));
    }
    if (c.kind != Command::Kind::Dot && q.image) {
      b.picture = s.pictureFor(*q.image);
      draws = draws && b.picture != 0;
    }
    b.first = s.indices.size();
    if (draws) s.add(c, b.picture);
    b.count = s.indices.size() - b.first;
    if (b.count > 0 || b.clears) s.addBatch(b);
  }
  // Pictures no longer drawn go after a while (text bitmaps that changed go for good).
  for (auto it = s.pictures.begin(); it != s.pictures.end();) {
    if (it->second.lastUsed + 120 < s.frames) {
      glDeleteTextures(1, &it->second.name);
      it = s.pictures.erase(it);
    } else {
      ++it;
    }
  }

  s.stats.redrawn = dirty;
  s.stats.skipped = dirty.empty();
  if (s.stats.skipped) return;  // (a buffer of no bytes would take the whole wasm memory up)
  glUseProgram(s.program);
  glBindVertexArray(s.vao);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  if (!s.indices.empty()) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.vertices.size() * sizeof(Vertex)), s.vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.indices.size() * sizeof(std::uint32_t)), s.indices.data(),
                 GL_STREAM_DRAW);
  }
  glUniform2f(s.sizeAt, static_cast<float>(w), static_cast<float>(h));
  glViewport(0, 0, w, h);
  if (!dirty.empty()) {
    // Everything is drawn inside the changed pixels only, into the kept frame.
    glBindFramebuffer(GL_FRAMEBUFFER, s.screenFbo);
    glEnable(GL_SCISSOR_TEST);
    glScissor(dirty.x0, dirty.y0, dirty.width(), dirty.height());
    glClearColor(unit(frame.clear.r), unit(frame.clear.g), unit(frame.clear.b), unit(frame.clear.a));
    glClear(GL_COLOR_BUFFER_BIT);
  }
  int target = -1;
  for (const Batch& b : s.batches) {
    if (b.target != target) {
      target = b.target;
      glBindFramebuffer(GL_FRAMEBUFFER, target < 0 ? s.screenFbo : s.masks[static_cast<std::size_t>(target)].fbo);
    }
    if (b.clears) {
      const IntRect r{std::max(b.clear.x0, dirty.x0), std::max(b.clear.y0, dirty.y0), std::min(b.clear.x1, dirty.x1),
                      std::min(b.clear.y1, dirty.y1)};
      glScissor(r.x0, r.y0, std::max(r.width(), 0), std::max(r.height(), 0));
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glScissor(dirty.x0, dirty.y0, dirty.width(), dirty.height());
    }
    if (b.count == 0) continue;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, b.mask >= 0 ? s.masks[static_cast<std::size_t>(b.mask)].texture : s.noMask);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, b.picture ? b.picture : s.noPicture);
    if (b.target >= 0) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      switch (b.blend) {
        case BlendMode::Multiply:
          glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          break;
        case BlendMode::Additive:
          glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          break;
        default:
          glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          break;
      }
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(b.first * sizeof(std::uint32_t)));
    ++s.stats.batches;
  }
  glDisable(GL_SCISSOR_TEST);
  // The canvas shows the kept frame (the canvas's own pixels are undefined once shown).
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s.screenFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  s.last = frame.commands;
  s.lastClear = frame.clear;
  s.lastW = w;
  s.lastH = h;
  s.forceRedraw = false;
}

void GlScreen::read(Framebuffer& out) const {
  GLint view[4] = {};
  glGetIntegerv(GL_VIEWPORT, view);
  out.resize(std::max(view[2], 1), std::max(view[3], 1));
  out.stamp = 0;
  if (!s_->started) return;
  glBindFramebuffer(GL_FRAMEBUFFER, s_->screenFbo);
  glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace tinto::render
