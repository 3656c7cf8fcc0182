#pragma once
// Names of new survey points: numbers no point of the survey holds, so that one name
// never stands for two places.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::terrain {
class PointList;
}

namespace mdv::workspace {

// The first number of a run of new names: one above the point count and above every
// name of the survey that is a whole number (digits only).
std::int64_t FirstFreeNumber(const terrain::PointList& pt);

// Whether a point of the survey other than `except` is named `name` (compared exactly,
// as the link texts and the data browser show names, apart from blanks around).
bool NameHeld(const terrain::PointList& pt, const std::string& name, std::int32_t except = 0);

// The name to propose for a point: `wanted` when it is not empty and no point but
// `except` holds it, else the first free number.
std::string FreeName(const terrain::PointList& pt, const std::string& wanted, std::int32_t except = 0);

// A name typed for point `except` (0 for a new one) that another point holds: a box
// says so, naming it (and `survey`, when the survey is not the one being edited), and
// the result is true.
bool RefuseHeldName(const terrain::PointList& pt, const std::string& name, std::int32_t except = 0,
                    const std::string& survey = {});
// The box RefuseHeldName shows.
void SayHeldName(const std::string& name, const std::string& survey = {});

// A set of texts held in one block, for the millions of names of an import. A slot
// holds the upper half of its text's hash beside the text's entry, so that a probe
// reads the text only when the hashes agree.
class TextSet {
 public:
  // False when `s` was held already.
  bool Insert(std::string_view s);
  // The memory its texts take, as they grow with the texts held.
  std::size_t Bytes() const {
    return texts_.size() + entries_.size() * sizeof(Entry) + slots_.size() * sizeof(std::uint64_t);
  }

 private:
  struct Entry {
    std::uint64_t at;
    std::size_t size;
  };
  void Grow();

  std::string texts_;
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> slots_;  // hash << 32 | entry + 1; 0 for none
};

// The names of the points an import appends, given one at a time in the file's order.
// A name no point holds (the survey's points that stay beside the import's, and the
// import's own so far) is kept; a held one gives way to the first free number, and so
// does a point without a name whose count (its place in the import) is held. Names
// compare as NameHeld compares them.
class ImportNames {
 public:
  // The first `kept` points of `pt` stay beside the imported ones and hold their names.
  ImportNames(const terrain::PointList& pt, std::int32_t kept);

  struct Given {
    bool kept = false;        // the point keeps the name it came with
    std::int64_t number = 0;  // else its name, a number
    bool renamed = false;     // it came with a name that another point holds
  };
  // The name of the next point, which came with `wanted` (empty: none) as the import's
  // `count`-th point.
  Given Give(std::string_view wanted, std::int64_t count);
  // The memory the names held take.
  std::size_t Bytes() const { return small_.size() / 8 + others_.Bytes(); }

 private:
  // False when `name` (trimmed) was held already.
  bool Hold(std::string_view name);
  bool HoldNumber(std::int64_t n);

  std::int64_t top_ = 0;     // the largest name of digits only held
  std::int64_t points_ = 0;  // points named so far, the kept ones included
  std::vector<bool> small_;  // the whole numbers 0 .. kSmall written plainly, held
  TextSet others_;
};

}  // namespace mdv::workspace
