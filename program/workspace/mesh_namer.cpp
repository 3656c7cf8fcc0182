/*
 * Gives out free model names from a set of folded names, filled once from the collection. Take
 * steps through numbered candidates, Keep books the one it settles on, and the stop is stored per
 * base so that the next call resumes there. The set and the model count grow together, since the
 * count bounds the walk.
 */
#include "program/workspace/mesh_namer.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "program/workspace/document.h"

namespace mdv::workspace {

MeshNamer::MeshNamer(const Document& d) : models_(d.MeshCollection.size()) {
  taken_.reserve(2 * models_ + 16);
  for (const MeshPtr& m : d.MeshCollection) taken_.insert(base::FoldCase(m->Name));
}

bool MeshNamer::Taken(const std::string& name) const { return taken_.contains(base::FoldCase(name)); }

std::string MeshNamer::Keep(std::string name) {
  taken_.insert(base::FoldCase(name));
  ++models_;
  return name;
}

// The walk of NewMeshName, step for step; only its start differs.
std::string MeshNamer::Take(const std::string& Base) {
  auto [at, fresh] = walks_.try_emplace(Base);
  Walk& w = at->second;
  if (fresh) w.candidate = Base;
  std::string candidate = w.candidate;
  double number = w.number;
  // The pass number is resumed with the candidate, so the bound covers the whole walk from the
  // base. A resumed walk starts at the name it gave last, finds it taken and steps on.
  for (std::size_t pass = w.pass; pass <= models_ + 1; ++pass) {
    if (!Taken(candidate)) {
      w = {candidate, number, pass};
      return Keep(std::move(candidate));
    }
    std::size_t k = 1;
    double value = 0;
    // The numeric tail grows leftwards while it still parses: "Sec #9" splits into "Sec #" and 9,
    // so "Sec #10" is next.
    while (k <= candidate.size() &&
           base::TryParseNumber(std::string_view(candidate).substr(candidate.size() - k), &value)) {
      ++k;
    }
    const std::size_t tail = k - 1;
    if (tail > 0) {
      base::TryParseNumber(std::string_view(candidate).substr(candidate.size() - tail), &value);
      number = std::nearbyint(value);
    }
    const std::string stem = candidate.substr(0, candidate.size() - tail);
    if (!std::isfinite(number) || number + 1 == number || std::fabs(number) >= 1e15) {
      // The counter after the stem starts again from 1 each time: no walk to keep.
      walks_.erase(at);
      for (std::size_t n = 1;; ++n) {
        std::string name = stem + std::to_string(n);
        if (!Taken(name)) return Keep(std::move(name));
      }
    }
    candidate = stem + base::Variant(number + 1).ToString();
  }
  walks_.erase(at);
  for (std::size_t n = 1;; ++n) {
    std::string name = Base + std::to_string(n);
    if (!Taken(name)) return Keep(std::move(name));
  }
}

}  // namespace mdv::workspace
