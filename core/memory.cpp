/*
 * Rounds a large buffer's start up to a whole page and advises the kernel to back the pages inside
 * it with huge pages.
 */
#include "core/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace nocturo {

void preferHugePages(const void* data, std::size_t size) {
  constexpr std::size_t kWorthIt = std::size_t(4) << 20;
  if (size < kWorthIt) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // First page boundary at or after data: with 4096-byte pages, data at 5000 gives 8192.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + size;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace nocturo
