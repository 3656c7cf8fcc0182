#pragma once
// Private to the terrain library: how a large table about to be filled takes its
// fresh memory.

#include <cstddef>
#include <vector>

namespace mdv::terrain {

// Maps the pages of [begin, begin + bytes) before they are filled, a part at a time, in
// huge pages where the system offers them. On a virtual machine the first touch of
// each small page is what a large table mostly costs (one at a time, twice as much
// again); huge pages take that cost once per 2 MB. Best effort, contents unchanged;
// ranges under 1 MB are left alone.
void PopulatePages(const void* begin, std::size_t bytes);

// Room for `n` values in `v` (a vector or a table like one), new memory taken as
// PopulatePages takes it.
template <class Table>
void ReserveFresh(Table& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  PopulatePages(v.data(), n * sizeof(*v.data()));
}

}  // namespace mdv::terrain
