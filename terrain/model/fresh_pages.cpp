#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "terrain/model/fresh_pages_p.h"

namespace mdv::terrain {
namespace {

// The whole pages [first, last) inside [begin, begin + bytes); false when there are
// none, or the range is under 1 MB.
bool WholePages(const void* begin, std::size_t bytes, std::uintptr_t& first, std::uintptr_t& last) {
  if (bytes < (std::size_t{1} << 20)) return false;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(begin);
  first = (at + page - 1) & ~(page - 1);
  last = (at + bytes) & ~(page - 1);
  return last > first;
}

}  // namespace

void PopulatePages(const void* begin, std::size_t bytes) {
  std::uintptr_t first = 0, last = 0;
  if (!WholePages(begin, bytes, first, last)) return;
  const auto at = reinterpret_cast<std::uintptr_t>(begin);
#if defined(MADV_HUGEPAGE)
  // Only whole huge pages inside the range: the advice must not reach memory the
  // table does not own.
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t huge_first = (at + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t huge_last = (at + bytes) & ~(kHuge - 1);
  if (huge_last > huge_first) {
    madvise(reinterpret_cast<void*>(huge_first), huge_last - huge_first, MADV_HUGEPAGE);
  }
#endif
#if defined(MADV_POPULATE_WRITE)
  // An older kernel refuses the advice: the pages then come one fault at a time. By
  // parts of two huge pages: the advice holds the address space's lock while it maps,
  // and every allocation or thread start of another thread (a command's beside an undo
  // snapshot's table) waited for the whole of a table of hundreds of megabytes, a
  // second and more; for a part of 32 MB, 50-100 ms each time.
  constexpr std::uintptr_t kPart = std::uintptr_t{4} << 20;
  for (std::uintptr_t lo = first; lo < last; lo += kPart) {
    madvise(reinterpret_cast<void*>(lo), std::min(kPart, last - lo), MADV_POPULATE_WRITE);
  }
#endif
}

}  // namespace mdv::terrain
