#pragma once

#include <cstddef>
#include <cstdint>

namespace nocturo {

// A 64-bit digest of a stream of bytes (SipHash-2-4). By default under a key drawn at random once per
// process: two different streams give the same digest only by a chance of about 2^-64, and nobody can
// choose values that collide, since the key is never known outside the process.
class Digest {
public:
  // The 16 key bytes as two words, each read from 8 bytes lowest first.
  struct Key {
    std::uint64_t k0, k1;
  };

  Digest();                  // under the process's random key
  explicit Digest(Key key);  // under the given key
  void add(const void* bytes, std::size_t size);
  void add(std::uint64_t word);  // its 8 bytes, lowest first
  std::uint64_t value() const;

private:
  std::uint64_t v_[4];
  std::uint64_t pending_ = 0;   // bytes not yet in a whole block, lowest first
  std::size_t length_ = 0;      // bytes added so far
};

} // namespace nocturo
