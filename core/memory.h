#pragma once

#include <cstddef>

namespace nocturo {

// Asks for huge pages behind a large buffer that is about to be filled. The first touch of each
// 4 KB page costs a fault, and on some machines (virtual ones above all) filling tens of megabytes
// that way costs several times the work done on the bytes. Buffers under a few megabytes, and
// systems that do not take the advice, are left as they are.
void preferHugePages(const void* data, std::size_t size);

} // namespace nocturo
