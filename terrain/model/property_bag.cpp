/*
 * Stores keyed values for numbered elements and for the class as a whole, sharing storage between
 * neighbouring elements with the same keys. SetRunReader gathers such rows into one SharedEntries,
 * held by column, and Finish then points the sets at it. A PropertySet holds either a run and its
 * row, with Users counting the holders, or entries of its own. Lookups read both forms; changing
 * an entry goes through Own, which first copies the row out so that the run's other rows keep
 * their values.
 */
#include "terrain/model/property_bag.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/text_case.h"

namespace mdv::terrain {

namespace {

// Values that may stand for a whole column: == is their exact identity. Floating
// kinds are left out (0 and -0 compare equal but are stored apart), and so are
// objects and arrays.
bool Shareable(const base::Variant& v) {
  if (v.IsArray()) return false;
  switch (v.kind()) {
    case base::VarKind::Empty:
    case base::VarKind::Null:
    case base::VarKind::Integer:
    case base::VarKind::Long:
    case base::VarKind::Currency:
    case base::VarKind::String:
    case base::VarKind::Boolean:
    case base::VarKind::Byte:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Stands for a column of consecutive decimal texts without storing them: row r is First + r, so
// with First = 17 row 3 reads "20". Kept behind a pointer because a once_flag cannot be moved,
// while a Column must be.
struct SharedEntries::Column::Counting {
  std::int64_t First = 0;
  std::size_t Rows = 0;
  std::once_flag Built;  // a column read from several threads is written out once
};

// These are defined here because the unique_ptr to Counting needs the complete type to destroy it.
SharedEntries::Column::Column() = default;
SharedEntries::Column::Column(Column&&) noexcept = default;
SharedEntries::Column& SharedEntries::Column::operator=(Column&&) noexcept = default;
SharedEntries::Column::~Column() = default;

// Row 0 starts a count when the last expected number, First + rows - 1, still fits in 64 bits.
// Later rows only have to match the count and store nothing. The first mismatch spells out the
// rows before it: after 17, 18, 19 a 25 at row 3 leaves three texts, and the 25 is then added as
// an ordinary value.
void SharedEntries::Column::Add(std::size_t row, DecimalText value, std::size_t rows) {
  if (row == 0 && rows > 0 &&
      value.Number <= std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(rows - 1)) {
    Same = false;
    counting_ = std::make_unique<Counting>();
    counting_->First = value.Number;
    counting_->Rows = rows;
    return;
  }
  if (counting_) {
    if (value.Number == counting_->First + static_cast<std::int64_t>(row)) return;
    Spell(row, rows);
  }
  Add(row, AsValue(value), rows);
}

// Turns a counting column into a plain one holding rows 0..upto-1. Same is already false from the
// start of the count, so the next Add appends at index upto.
void SharedEntries::Column::Spell(std::size_t upto, std::size_t rows) {
  Values.reserve(rows);
  for (std::size_t r = 0; r < upto; ++r) {
    Values.emplace_back(std::to_string(counting_->First + static_cast<std::int64_t>(r)));
  }
  counting_.reset();
}

// Fills Values of a counting column on demand. counting_ stays in place afterwards, since it holds
// the flag that other threads may be waiting on. Needs the row count that Close sets.
void SharedEntries::Column::Build() const {
  std::call_once(counting_->Built, [this] {
    Values.reserve(counting_->Rows);
    for (std::size_t r = 0; r < counting_->Rows; ++r) {
      Values.emplace_back(std::to_string(counting_->First + static_cast<std::int64_t>(r)));
    }
  });
}

// Replaces the expected row count with the real one. A plain column gives back spare room above
// one eighth: 1000 values in a capacity of 1200 are shrunk, in a capacity of 1100 they are left
// alone.
void SharedEntries::Column::Close(std::size_t rows) {
  if (counting_) {
    counting_->Rows = rows;
  } else if (!Same && Values.capacity() > Values.size() + Values.size() / 8) {
    Values.shrink_to_fit();
  }
}

// For counting columns only: counting_ is dereferenced unchecked.
std::int64_t SharedEntries::Column::Number(std::size_t row) const {
  return counting_->First + static_cast<std::int64_t>(row);
}

base::Variant SharedEntries::Column::Copy(std::size_t row) const {
  if (counting_) return AsValue(DecimalText{counting_->First + static_cast<std::int64_t>(row)});
  // A column with Same set stores a single value at index 0, whatever the row.
  return Values[Same ? 0 : row];
}

void SharedEntries::Column::Add(std::size_t row, base::Variant value, std::size_t rows) {
  // A text after numbers that counted: the rows before it are written out first.
  if (counting_) Spell(row, rows);
  if (row == 0) {
    Same = Shareable(value);
    if (!Same) Values.reserve(rows);
    Values.push_back(std::move(value));
    return;
  }
  // While Same holds, equal values are dropped and Values has one entry. The first different value
  // expands it: after five rows of "A", a "B" at row 5 gives five copies of "A" and then the "B".
  if (Same) {
    if (Shareable(value) && value == Values.front()) return;
    Same = false;
    // A copy, because reserve and assign would invalidate a reference into Values.
    const base::Variant first = Values.front();
    Values.reserve(rows);
    Values.assign(row, first);
  }
  Values.push_back(std::move(value));
}

namespace {

// The number whose decimal text `v` is, as std::to_string writes it ("17", "-3"; not
// "017", "+3" or "-0"), or nothing.
std::optional<std::int64_t> DecimalNumber(const base::Variant& v) {
  if (v.IsArray() || v.kind() != base::VarKind::String) return std::nullopt;
  const std::string& s = v.StringValue();
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be consumed, so "17a" is refused, as is a number outside 64 bits.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  // As std::to_string writes it: no leading zero, no "-0" (from_chars takes no "+").
  if (s[s[0] == '-' ? 1 : 0] == '0' && s.size() > 1) return std::nullopt;
  return n;
}

}  // namespace

// Only a run that was never finished is still owned here; its sets were never pointed at it and
// stay empty.
SetRunReader::~SetRunReader() { delete shared_; }

// Keys must agree in order as well as in text, because a run finds a value by its column number.
bool SetRunReader::SameKeys(std::span<const PropertyEntry> entries) const {
  if (entries.size() != shared_->Keys.size()) return false;
  for (std::size_t c = 0; c < entries.size(); ++c) {
    if (entries[c].Key != shared_->Keys[c]) return false;
  }
  return true;
}

// Appends one empty set per call and moves the values into the current run. The run's sets must
// stay adjacent in `sets`, since Finish finds them as first_ + r, and Finish has to be called
// after the last row. A set without entries ends the run and belongs to none.
void SetRunReader::Add(std::span<PropertyEntry> entries, std::vector<PropertySet>& sets, std::size_t rows_left) {
  if (shared_ != nullptr && !SameKeys(entries)) Finish(sets);
  if (entries.empty()) {
    sets.emplace_back();
    return;
  }
  const std::size_t n = entries.size();
  if (shared_ == nullptr) {
    shared_ = new SharedEntries;
    for (const PropertyEntry& e : entries) shared_->Keys.push_back(e.Key);
    shared_->Columns.resize(n);
    first_ = sets.size();
    rows_ = 0;
    // A table is most often one run (a survey's names): room for all of it. Runs after
    // the first grow as they go.
    room_ = first_run_ ? rows_left : std::min<std::size_t>(rows_left, 1024);
    first_run_ = false;
    // Row 0 is held back until row 1 shows which columns count.
    row0_.clear();
    for (PropertyEntry& e : entries) row0_.push_back(std::move(e.Value));
  } else if (rows_ == 1) {
    counts_.assign(n, false);
    for (std::size_t c = 0; c < n; ++c) {
      SharedEntries::Column& column = shared_->Columns[c];
      const std::optional<std::int64_t> a = DecimalNumber(row0_[c]), b = DecimalNumber(entries[c].Value);
      // The test against the maximum comes first so that *a + 1 cannot overflow. "17" followed by
      // "18" counts; "17" followed by "19" is stored as given.
      counts_[c] = a && b && *a < std::numeric_limits<std::int64_t>::max() && *b == *a + 1;
      if (counts_[c]) {
        column.Add(0, DecimalText{*a}, room_);
        column.Add(1, DecimalText{*b}, room_);
      } else {
        column.Add(0, std::move(row0_[c]), room_);
        column.Add(1, std::move(entries[c].Value), room_);
      }
    }
    row0_.clear();
  } else {
    for (std::size_t c = 0; c < n; ++c) {
      SharedEntries::Column& column = shared_->Columns[c];
      // counts_ stays set after a count has broken; Column::Add then stores the number as a value.
      const std::optional<std::int64_t> v = counts_[c] ? DecimalNumber(entries[c].Value) : std::nullopt;
      if (v) {
        column.Add(rows_, DecimalText{*v}, room_);
      } else {
        column.Add(rows_, std::move(entries[c].Value), room_);
      }
    }
  }
  sets.emplace_back();
  ++rows_;
}

void SetRunReader::Finish(std::vector<PropertySet>& sets) {
  if (shared_ == nullptr) return;
  // A run of one row never reached the step that stores row 0, so it is stored now.
  if (rows_ == 1) {
    for (std::size_t c = 0; c < row0_.size(); ++c) shared_->Columns[c].Add(0, std::move(row0_[c]), 1);
    row0_.clear();
  }
  for (SharedEntries::Column& column : shared_->Columns) column.Close(rows_);
  // The count covers all the rows before the first set adopts the run, as each set later gives up
  // one use.
  shared_->Users.store(static_cast<std::int64_t>(rows_), std::memory_order_release);
  for (std::size_t r = 0; r < rows_; ++r) sets[first_ + r].Adopt(shared_, static_cast<std::int32_t>(r));
  // The sets own the run from here on; the destructor must not delete it.
  shared_ = nullptr;
}

// A survey holds one set a point: a pointer and a row, packed.
static_assert(sizeof(PropertySet) == 12 && alignof(PropertySet) == 4);

PropertySet::PropertySet(const PropertySet& other) : row_(other.row_) {
  if (other.Shared()) {
    Point(other.Run());
    // Relaxed is enough: `other` holds a use throughout, so the count cannot fall to zero
    // meanwhile.
    other.Run()->Users.fetch_add(1, std::memory_order_relaxed);
  } else {
    const std::vector<PropertyEntry>* own = other.Mine();
    Point(own != nullptr ? new std::vector<PropertyEntry>(*own) : nullptr);
  }
}

PropertySet::PropertySet(PropertySet&& other) noexcept { TakeFrom(other); }

void PropertySet::TakeFrom(PropertySet& other) noexcept {
  // The pointer is kept as bytes because the class is aligned to 4, less than a 64-bit pointer
  // needs.
  std::memcpy(at_, other.at_, sizeof at_);
  row_ = other.row_;
  other.Point(nullptr);
  other.row_ = kOwn;
}

PropertySet& PropertySet::operator=(const PropertySet& other) {
  // The copy is made before the old entries go, so a failed allocation leaves this set unchanged.
  if (this != &other) *this = PropertySet(other);
  return *this;
}

PropertySet& PropertySet::operator=(PropertySet&& other) noexcept {
  // Without this test a self-move would release the very entries it is about to take.
  if (this == &other) return *this;
  Release();
  TakeFrom(other);
  return *this;
}

// Gives up this set's use of its run; valid only while Shared(). The set that takes Users from 1
// to 0 deletes the run, and acq_rel makes the other holders' earlier accesses complete before
// that.
void PropertySet::Leave() noexcept {
  const SharedEntries* entries = Run();
  Point(nullptr);
  row_ = kOwn;
  if (entries->Users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete entries;
}

std::vector<PropertyEntry>& PropertySet::Own() {
  if (!Shared()) {
    if (Mine() == nullptr) Point(new std::vector<PropertyEntry>());
    return *Mine();
  }
  const SharedEntries* run = Run();
  const std::size_t n = run->Keys.size();
  auto entries = std::make_unique<std::vector<PropertyEntry>>();
  // One place more than the row has, for a key that the caller may add.
  entries->reserve(n + 1);
  for (std::size_t k = 0; k < n; ++k) {
    // A counting column stays unwritten for the one row taken out of it.
    entries->push_back(
        PropertyEntry{run->Keys[k], run->Columns[k].Copy(static_cast<std::size_t>(row_))});
  }
  // Only now, with the row copied, may the run be let go; this set could be its last user.
  Release();
  Point(entries.release());
  return *Mine();
}

const base::Variant* PropertyLookup::Search(const PropertySet* set) {
  if (set == nullptr) return nullptr;
  const SharedEntries* shared = set->Shared() ? set->Run() : nullptr;
  // Sets of one run share their key order, so the position found for the first one, or the -1 for
  // a missing key, serves the following ones without a search. A set with its own entries is
  // searched every time.
  if (shared == nullptr || shared != shared_) {
    at_ = -1;
    const auto n = static_cast<std::size_t>(set->Count());
    for (std::size_t k = 0; k < n; ++k) {
      const std::string& stored = set->Key(k);
      if (compare_ == KeyCompare::kExact ? stored == key_ : base::EqualsNoCase(stored, key_)) {
        at_ = static_cast<std::ptrdiff_t>(k);
        break;
      }
    }
    shared_ = shared;
  }
  return at_ < 0 ? nullptr : &set->Value(static_cast<std::size_t>(at_));
}

base::Variant PropertyBag::ElementProperty(std::int32_t index, std::string_view key) const {
  const PropertySet* set = ElementSet(index);
  if (set == nullptr) return {};
  const base::Variant* value = Find(*set, key);
  return value != nullptr ? *value : base::Variant();
}

void PropertyBag::SetElementProperty(std::int32_t index, std::string_view key,
                                     const base::Variant& value) {
  if (index <= 0) return;
  // New sets start empty, also where a removal left the table longer than its count
  // (a stale copy there would resurrect the entries of a removed set).
  if (SetCount() < index) sets_.resize(static_cast<std::size_t>(index));
  // Own detaches this element from its run before the write.
  Store(sets_[static_cast<std::size_t>(index) - 1].Own(), key, value);
}

// Prepares a run for the elements from `first` (at least 1) on, dropping any sets already there.
// The values in `same` belong to the last keys: with 5 keys and 2 values they fill columns 3 and
// 4, and the columns before them are left empty for the caller. The caller receives ownership and
// still has to add the sets.
SharedEntries* PropertyBag::StartShared(std::int32_t first, std::int32_t rows,
                                        std::span<const std::string_view> keys,
                                        std::span<const base::Variant> same) {
  auto shared = std::make_unique<SharedEntries>();
  shared->Keys.assign(keys.begin(), keys.end());
  shared->Columns.resize(keys.size());
  // Every row holds a copy of the one value: kept once whatever its kind.
  for (std::size_t j = 0; j < same.size(); ++j) {
    shared->Columns[keys.size() - same.size() + j].Values.push_back(same[j]);
  }
  const std::size_t total = static_cast<std::size_t>(first - 1) + static_cast<std::size_t>(rows);
  if (sets_.capacity() < total) {
    // At least doubles, so that adding many small runs does not reallocate each time: from a
    // capacity of 100, a total of 120 reserves 200 and a total of 500 reserves 500.
    sets_.reserve(total > 2 * sets_.capacity() ? total : 2 * sets_.capacity());
  }
  sets_.resize(static_cast<std::size_t>(first - 1));
  // The marks never reach past the sets.
  if (deleted_.size() > sets_.size()) deleted_.resize(sets_.size());
  return shared.release();
}

// Indexes count from 1. The pointer holds only until sets_ grows or is rearranged.
PropertySet* PropertyBag::ElementSet(std::int32_t index) {
  if (index <= 0 || index > SetCount()) return nullptr;
  return &sets_[static_cast<std::size_t>(index) - 1];
}

const PropertySet* PropertyBag::ElementSet(std::int32_t index) const {
  if (index <= 0 || index > SetCount()) return nullptr;
  return &sets_[static_cast<std::size_t>(index) - 1];
}

void PropertyBag::RemoveSet(std::int32_t index) {
  if (index <= 0 || index > SetCount()) return;
  sets_.erase(sets_.begin() + (index - 1));
  // deleted_ may be shorter than sets_; where it covers this set, its mark goes too, so later
  // marks stay with their sets.
  if (static_cast<std::size_t>(index) <= deleted_.size()) {
    deleted_.erase(deleted_.begin() + (index - 1));
  }
}

void PropertyBag::SetDeleted(std::int32_t index, std::int16_t mark) {
  if (index <= 0 || index > SetCount()) return;
  const auto i = static_cast<std::size_t>(index) - 1;
  if (i >= deleted_.size()) {
    // A set beyond the marks already counts as not deleted.
    if (mark == 0) return;
    // Made at the first mark, for every set there is: a thinning marks many.
    deleted_.resize(sets_.size());
  }
  deleted_[i] = mark;
}

// Closes the gaps in one pass, keeping the order. With sets A to E and marks 0, 1, 0, C moves to
// slot 1 and kept becomes 2; then D and E follow into slots 2 and 3, and the last slot is erased.
void PropertyBag::RemoveDeletedSets() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < deleted_.size(); ++i) {
    if (deleted_[i] != 0) continue;
    if (kept != i) sets_[kept] = std::move(sets_[i]);
    ++kept;
  }
  // The sets past the marks are all kept.
  if (kept != deleted_.size()) {
    const auto from = sets_.begin() + static_cast<std::ptrdiff_t>(deleted_.size());
    const auto end = std::move(from, sets_.end(), sets_.begin() + static_cast<std::ptrdiff_t>(kept));
    sets_.erase(end, sets_.end());
  }
  // Swapping with an empty vector also frees the memory, which clear() would keep.
  std::vector<std::int16_t>().swap(deleted_);
}

// Index 0 means the class entries. Unlike index, k counts from 0, and a k past the end removes
// nothing.
void PropertyBag::RemoveEntry(std::int32_t index, std::size_t k) {
  if (index < 0 || index > SetCount()) return;
  std::vector<PropertyEntry>& entries =
      index == 0 ? class_entries_ : sets_[static_cast<std::size_t>(index) - 1].Own();
  if (k < entries.size()) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
}

base::Variant PropertyBag::ClassProperty(std::string_view key) const {
  const std::ptrdiff_t i = FindIndex(class_entries_, key);
  return i >= 0 ? class_entries_[static_cast<std::size_t>(i)].Value : base::Variant();
}

void PropertyBag::SetClassProperty(std::string_view key, const base::Variant& value) {
  Store(class_entries_, key, value);
}

void PropertyBag::ClassEntry(std::int32_t index, std::string& key, base::Variant& value) const {
  // Both outputs are reset first, so an index out of range yields an empty key and an Empty value.
  key.clear();
  value = base::Variant();
  if (index <= 0 || index > ClassCount()) return;
  const PropertyEntry& entry = class_entries_[static_cast<std::size_t>(index) - 1];
  key = entry.Key;
  value = entry.Value;
}

void PropertyBag::Assign(std::vector<PropertySet> sets, std::vector<PropertyEntry> class_entries,
                         std::vector<std::int16_t> deleted) {
  sets_ = std::move(sets);
  class_entries_ = std::move(class_entries);
  deleted_ = std::move(deleted);
  if (deleted_.size() > sets_.size()) deleted_.resize(sets_.size());
}

void PropertyBag::Clear() {
  sets_.clear();
  deleted_.clear();
  class_entries_.clear();
}

bool PropertyBag::Matches(const std::string& stored, std::string_view key) const {
  return compare_ == KeyCompare::kExact ? stored == key : base::EqualsNoCase(stored, key);
}

std::ptrdiff_t PropertyBag::FindIndex(const std::vector<PropertyEntry>& entries,
                                      std::string_view key) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (Matches(entries[i].Key, key)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

const base::Variant* PropertyBag::Find(const PropertySet& set, std::string_view key) const {
  const auto n = static_cast<std::size_t>(set.Count());
  for (std::size_t k = 0; k < n; ++k) {
    if (Matches(set.Key(k), key)) return &set.Value(k);
  }
  return nullptr;
}

// A matching entry keeps its place and its stored spelling: without case sensitivity, storing
// under "NAME" updates "Name" and leaves that key as it is. A new key goes to the end.
void PropertyBag::Store(std::vector<PropertyEntry>& entries, std::string_view key,
                        const base::Variant& value) {
  const std::ptrdiff_t i = FindIndex(entries, key);
  if (i >= 0) {
    entries[static_cast<std::size_t>(i)].Value = value;
    return;
  }
  entries.push_back(PropertyEntry{std::string(key), value});
}

}  // namespace mdv::terrain
