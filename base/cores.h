#pragma once

namespace mdv::base {

// The cores this process may run on (its affinity mask), at least 1: a process held to
// one core runs its work as one thread, not as many taking turns.
unsigned ProcessCores();

}  // namespace mdv::base
