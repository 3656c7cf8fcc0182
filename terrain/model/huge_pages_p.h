#pragma once
// Private to the terrain library: large tables filled once from start to end (the
// triangulator's working tables, a mesh's triangle table) ask for 2 MB pages, so that
// their first touch costs one page fault per 2 MB instead of one per 4 KB. On a
// virtual machine a first-touched page can cost tens of microseconds.

#include <cstddef>

namespace mdv::terrain {

// Advises the kernel to back the whole 2 MB pages inside [data, data + bytes) with huge
// pages when they are first touched. Nothing for small tables, or where the system
// does not offer it.
void AdviseHugePages(const void* data, std::size_t bytes);

}  // namespace mdv::terrain
