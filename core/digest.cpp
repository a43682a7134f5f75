/*
 * Computes a keyed 64-bit SipHash-2-4 digest incrementally: the constructor mixes the key into
 * four state words, add feeds 8-byte blocks through compress and keeps a trailing partial block in
 * pending_, and value finishes a copy of the state, so adding can go on afterwards.
 */
#include "core/digest.h"

#include <bit>
#include <cstring>
#include <random>

namespace nocturo {

namespace {

Digest::Key processKey() {
  // Drawn on first use; a static's initialiser runs once even when first calls race, so every
  // default Digest in the process shares this key.
  static const Digest::Key key = [] {
    std::random_device source;
    auto word = [&] { return (std::uint64_t(source()) << 32) ^ source(); };
    return Digest::Key{word(), word()};
  }();
  return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void round(std::uint64_t (&v)[4]) {
  v[0] += v[1];
  v[1] = rotl(v[1], 13) ^ v[0];
  v[0] = rotl(v[0], 32);
  v[2] += v[3];
  v[3] = rotl(v[3], 16) ^ v[2];
  v[0] += v[3];
  v[3] = rotl(v[3], 21) ^ v[0];
  v[2] += v[1];
  v[1] = rotl(v[1], 17) ^ v[2];
  v[2] = rotl(v[2], 32);
}

void compress(std::uint64_t (&v)[4], std::uint64_t block) {
  v[3] ^= block;
  round(v);
  round(v);
  v[0] ^= block;
}

} // namespace

Digest::Digest() : Digest(processKey()) {}

Digest::Digest(Key key) {
  v_[0] = key.k0 ^ 0x736f6d6570736575u;
  v_[1] = key.k1 ^ 0x646f72616e646f6du;
  v_[2] = key.k0 ^ 0x6c7967656e657261u;
  v_[3] = key.k1 ^ 0x7465646279746573u;
}

void Digest::add(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  const auto* const end = at + size;
  // Fill the pending block first, then take whole blocks straight from the bytes.
  while (at != end && length_ % 8 != 0) {
    pending_ |= std::uint64_t(*at++) << (8 * (length_ % 8));
    if (++length_ % 8 == 0) {
      compress(v_, pending_);
      pending_ = 0;
    }
  }
  for (; end - at >= 8; at += 8, length_ += 8) {
    std::uint64_t block;
    std::memcpy(&block, at, sizeof block);
    // Blocks are read lowest byte first on any machine, so a stream gives the same digest on
    // either byte order.
    if constexpr (std::endian::native == std::endian::big) block = __builtin_bswap64(block);
    compress(v_, block);
  }
  for (; at != end; ++at, ++length_) pending_ |= std::uint64_t(*at) << (8 * (length_ % 8));
}

void Digest::add(std::uint64_t word) {
  // Aligned: the word is one whole block. Otherwise its bytes go through the byte path; after 3
  // bytes, say, they fill the pending block's last 5 slots.
  if (length_ % 8 == 0) {
    compress(v_, word);
    length_ += 8;
    return;
  }
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
  add(bytes, sizeof bytes);
}

std::uint64_t Digest::value() const {
  std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
  // Only the length's low byte goes in, as the top byte of the last block.
  compress(v, pending_ | (std::uint64_t(length_ & 0xff) << 56));
  v[2] ^= 0xff;
  for (int i = 0; i < 4; ++i) round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

} // namespace nocturo
