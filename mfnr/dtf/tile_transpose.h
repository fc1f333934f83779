#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "mfnr/dtf/tile_layout.h"
#include "mfnr/platform/simd.h"

// Transposes between the rows of single tiles and a row of the tile image. Both directions move
// blocks of 16 bytes, the width within which every processor shuffles freely, and leave it to the
// caller where a block comes from and goes to. All offsets count samples.
namespace mfnr {

inline constexpr hn::Full128<uint8_t> kBlockTag;
inline constexpr size_t kBlockBytes = 16;
using Block = hn::Vec128<uint8_t>;

template <typename T, int kChannels>
using PerTile = std::array<T, TileLayout<kChannels>::kTiles>;

// Riffles the pixels of the blocks like a deck of cards, until pixels that were neighbours lie
// kSpread apart, which transposes the deck as a matrix of kSpread rows.
template <int kChannels, size_t kSpread>
HWY_INLINE PerTile<Block, kChannels> riffle(const PerTile<Block, kChannels>& deck) {
  if constexpr (kSpread == 1) {
    return deck;
  } else {
    const hn::Full128<hwy::UnsignedFromSize<kChannels>> pixels;
    PerTile<Block, kChannels> riffled;
    for (size_t i = 0; i < deck.size() / 2; ++i) {
      const auto a = hn::BitCast(pixels, deck[i]);
      const auto b = hn::BitCast(pixels, deck[i + deck.size() / 2]);
      riffled[2 * i] = hn::BitCast(kBlockTag, hn::InterleaveLower(pixels, a, b));
      riffled[2 * i + 1] = hn::BitCast(kBlockTag, hn::InterleaveUpper(pixels, a, b));
    }
    return riffle<kChannels, kSpread / 2>(riffled);
  }
}

// Calls body(offset) for blocks that cover a row of at least one block. The last is moved back to
// end with the row, so some samples may be visited twice.
template <typename Body>
HWY_INLINE void forEachBlock(size_t bytes, const Body& body) {
  for (size_t x = 0; x < bytes; x += kBlockBytes) body(std::min(x, bytes - kBlockBytes));
}

// Interleaves `width` pixels of each tile, from load(tile, offset) into store(block, offset).
template <int kChannels, typename Load, typename Store>
HWY_INLINE void interleaveTiles(size_t width, Load load, Store store) {
  constexpr size_t kTiles = TileLayout<kChannels>::kTiles;
  forEachBlock(width * kChannels, [&](size_t x) {
    PerTile<Block, kChannels> blocks;
    for (size_t tile = 0; tile < kTiles; ++tile) blocks[tile] = load(tile, x);
    blocks = riffle<kChannels, kTiles>(blocks);
    for (size_t i = 0; i < kTiles; ++i) store(blocks[i], x * kTiles + i * kBlockBytes);
  });
}

// The inverse, from load(offset) into store(block, tile, offset).
template <int kChannels, typename Load, typename Store>
HWY_INLINE void deinterleaveTiles(size_t width, Load load, Store store) {
  constexpr size_t kTiles = TileLayout<kChannels>::kTiles;
  forEachBlock(width * kChannels, [&](size_t x) {
    PerTile<Block, kChannels> blocks;
    for (size_t i = 0; i < kTiles; ++i) blocks[i] = load(x * kTiles + i * kBlockBytes);
    blocks = riffle<kChannels, kBlockBytes / kChannels>(blocks);
    for (size_t tile = 0; tile < kTiles; ++tile) store(blocks[tile], tile, x);
  });
}

}  // namespace mfnr
