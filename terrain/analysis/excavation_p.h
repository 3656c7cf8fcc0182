#pragma once
// For the tests: a fault of the excavation's site triangulation, which no outline at
// hand provokes (a folded case was seen once in 2,500 random outlines).

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// A code other than ecNoErrors is taken as the site triangulation's report.
extern cExitCodes site_triangulation_fault_for_tests;

}  // namespace mdv::terrain
