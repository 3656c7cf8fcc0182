#pragma once
// Random keys: the key of a new terrain model and a random triangle group.

#include <string>

namespace mdv::terrain {
class TriangleMesh;
}

namespace mdv::program {

// "{H1-H2}": H1 and H2 the upper-case hexadecimal digits of round(r x 640000 + 1) for
// two draws r in [0, 1), so each lies in 1..640001. The generator is seeded once per
// process: two keys made in the same clock tick still differ.
std::string RandomName();
// One number, round(r x 6000000) + 1, written to the Group of every triangle.
void RandomGroupAll(terrain::TriangleMesh& mesh);

}  // namespace mdv::program
