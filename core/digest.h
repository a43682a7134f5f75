#pragma once

#include <cstddef>
#include <cstdint>

namespace nocturo {

// A 64-bit digest of a stream of bytes (SipHash-2-4) under a key drawn at random once per process: two
// different streams give the same digest only by a chance of about 2^-64, and nobody can choose values
// that collide, since the key is never known outside the process.
class Digest {
public:
  Digest();
  void add(const void* bytes, std::size_t size);
  void add(std::uint64_t word);
  std::uint64_t value() const;

private:
  void compress(std::uint64_t block);
  std::uint64_t v_[4];
  std::uint64_t pending_ = 0;   // bytes not yet in a whole block, lowest first
  std::size_t length_ = 0;      // bytes added so far
};

} // namespace nocturo
