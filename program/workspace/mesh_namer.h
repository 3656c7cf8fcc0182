#pragma once
// Names for many new models made in one run (a section per perpendicular, a model per
// elevation band): the names Document::NewMeshName gives one at a time, without a pass
// over every model for every candidate. NewMeshName walks "Sec #1", "Sec #2" ... and
// asks the whole collection about each; ten thousand sections cost it hours.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace mdv::workspace {

class Document;

class MeshNamer {
 public:
  // Starts from the collection's names as they are now.
  explicit MeshNamer(const Document& d);

  // What NewMeshName(Base) answers once every name taken so far is the name of a model
  // added to the collection. The caller adds a model under the name; the namer counts
  // it as added. Valid while the collection changes only by such additions.
  std::string Take(const std::string& Base);

 private:
  bool Taken(const std::string& name) const;
  std::string Keep(std::string name);

  // Where the walk of candidates from a base stopped last: every candidate before it is
  // taken and stays taken, so the next name for that base is found from here on.
  struct Walk {
    std::string candidate;
    double number = 0;
    std::size_t pass = 0;
  };
  std::unordered_set<std::string> taken_;  // folded names
  std::unordered_map<std::string, Walk> walks_;
  std::size_t models_ = 0;
};

}  // namespace mdv::workspace
