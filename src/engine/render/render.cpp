// The renderer's front: the public calls, and a render as its four jobs in order (commands.h):
// record the frame (collect), take the pictures' new pixels in (caches), plan the tiles to draw
// from the last frame (tiles), draw them (draw); then keep the frame to compare the next one with,
// and let the caches forget what is no longer drawn.
#include "engine/render/render.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/core/parallel.h"
#include "engine/core/world.h"
#include "engine/graphics/camera.h"
#include "engine/render/internal/caches.h"
#include "engine/render/internal/collect.h"
#include "engine/render/internal/commands.h"
#include "engine/render/internal/draw.h"
#include "engine/render/internal/tiles.h"

namespace tinto {

struct Renderer::State {
  // The threads that draw a frame's rows (and take pictures in); the caches keep a scratch row
  // for each.
  std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>(1);
  render::Caches caches;
  render::Collector collector;
  render::TilePlan tiles;
  render::Drawer drawer;
  render::Frame frame;
  bool changesOnly = true;
  bool drawsPixels = false;  // some render drew into pixels here (not only through a backend)
  Stats stats;

  // The frame: background, the world through `camera`, then the canvases (on the screen, all of
  // them; into a camera's target, those that face it). Into a framebuffer that still holds the
  // last frame, only what changed is drawn.
  // With a `backend`, it draws the recorded frame instead (pixels and screen are null).
  void renderFrame(World& w, Camera* camera, glm::ivec2 size, Color32* pixels, Framebuffer* screen,
                   render::Backend* backend = nullptr);
};

Renderer::Renderer() : state_(std::make_unique<State>()) {}
Renderer::~Renderer() = default;

void Renderer::setFont(std::shared_ptr<Font> font) { state_->caches.setFont(std::move(font)); }

void Renderer::setRedrawChangesOnly(bool on) { state_->changesOnly = on; }

void Renderer::setThreads(int threads) {
  threads = std::max(threads, 1);
  if (threads == state_->pool->lanes()) return;
  state_->pool = std::make_unique<WorkerPool>(threads);
  state_->caches.setLanes(state_->pool->lanes());
}

void Renderer::prepare(const TexturePtr& texture, bool filtered) {
  // A renderer that draws no frames (a run without pictures) would keep what it took in until it
  // next draws; one that draws through a backend has its own copies.
  if (!texture || !state_->drawsPixels) return;
  render::SourceImage* image = state_->caches.image(texture);
  state_->caches.takeUpdates(*state_->pool);
  if (filtered) {
    state_->caches.readFiltered(image);
    state_->caches.premultiplyAll(*state_->pool);
  }
}

void Renderer::letGoOfGone() { state_->caches.letGoOfGone(); }

int Renderer::threads() const { return state_->pool->lanes(); }

const Renderer::Stats& Renderer::lastStats() const { return state_->stats; }

Renderer::Memory Renderer::memory() const {
  const render::Caches::Bytes b = state_->caches.bytes();
  return {b.copies, b.shared, b.premultiplied, b.scaled, b.texts, b.buffers};
}

void Renderer::renderScreen(World& world, Framebuffer& out) {
  const glm::ivec2 size = glm::max(world.frame().screen, glm::ivec2(1));
  const std::size_t n = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y);
  if (out.width != size.x || out.height != size.y || out.pixels.size() != n) {
    // Every pixel is drawn next, so the new buffer is left untouched (its pages are first written
    // by the threads that draw them) rather than filled first.
    out.width = size.x;
    out.height = size.y;
    out.pixels = Pixels(n);
    out.stamp = 0;
  }
  state_->renderFrame(world, Camera::main(world), size, out.pixels.data(), &out);
}

void Renderer::renderScreen(World& world, render::Backend& backend) {
  state_->renderFrame(world, Camera::main(world), glm::max(world.frame().screen, glm::ivec2(1)), nullptr, nullptr, &backend);
}

void Renderer::renderCamera(World& world, Camera& camera, Texture& target) {
  const glm::ivec2 size(target.width(), target.height());
  state_->renderFrame(world, &camera, size, target.pixels().data(), nullptr);
  target.markDirty({0, 0, size.x, size.y});
  target.apply();
}

void Renderer::State::renderFrame(World& w, Camera* camera, glm::ivec2 size, Color32* pixels, Framebuffer* screen,
                                  render::Backend* backend) {
  caches.begin();
  if (pixels) drawsPixels = true;
  render::Target& tg = frame.target;
  tg = {};
  tg.pixels = pixels;
  tg.width = size.x;
  tg.height = size.y;
  tg.clip = {0, 0, size.x, size.y};
  collector.collect(w, camera, screen != nullptr || backend != nullptr, frame, caches);
  caches.takeUpdates(*pool);
  stats = {};
  stats.convertedPixels = caches.convertedPixels;
  stats.quads = collector.quads();
  if (backend) {
    backend->draw(frame, caches);
    stats.redrawnPixels = frame.pixelCount();
    stats.changed = tg.clip;
  } else {
    tiles.plan(frame, screen, changesOnly);
    drawer.draw(frame, tiles.rows(), tiles.underlay(), caches, *pool);
    stats.redrawnPixels = tiles.redrawnPixels();
    stats.changed = tiles.changed();
  }
  if (screen) tiles.remember(frame, *screen);
  frame.commands.clear();
  caches.forget();
}

}  // namespace tinto
