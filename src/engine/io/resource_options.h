// How the picture cache is set up: its budget and its prefetch threads (resources.h).
#pragma once

#include <cstddef>

namespace tinto {

/// Prefetch threads by default: one fewer than the machine's cores (the game keeps one), 1 to 3;
/// 0 without threads.
int defaultPrefetchWorkers();

struct ResourceOptions {
  /// Bytes of pictures the cache may hold beyond what the game holds: prefetched pictures not yet
  /// asked for and recently used ones let go. A prefetch alone may exceed it; nothing else does.
  std::size_t keepBytes = std::size_t{48} << 20;
  /// Decoding threads for prefetches; 0 decodes them on the game's thread, a picture a frame at
  /// most, with as many frames left free after it as Resources::kAheadBytesPerFrame asks.
  int workers = defaultPrefetchWorkers();
  /// Pixel bytes of loaded pictures (held, kept or decoded ahead) past which a prefetch waits for
  /// pictures to be let go before it decodes more: the next level's pictures decode while the
  /// last one's are shown as far as this allows, the rest once those are gone. A picture the game
  /// asks for is decoded whatever this says.
  std::size_t aheadBytes = std::size_t{112} << 20;
  /// Pixel bytes of the pictures decoded ahead and not asked for yet past which a prefetch waits
  /// too: only the first pictures of a list are decoded ahead (a small memory's choice), the rest
  /// as they are asked for.
  std::size_t aheadOnlyBytes = static_cast<std::size_t>(-1);
  /// Pixel bytes of all the pictures alive at once: held by the game, kept here or decoded ahead.
  /// A picture that would take them past this (its size read from its file's header) first makes
  /// the cache let go of what nobody holds; if that is not enough it is refused as unreadable, so
  /// that no set of small files can claim more. The game at its fullest holds under half of it
  /// (some 110 MB, while a level is coloured and the next one decoded ahead).
  std::size_t holdBytes = std::size_t{256} << 20;
};

}  // namespace tinto
