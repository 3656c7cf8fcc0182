#pragma once
// Property bags: free-form named values carried by point lists and triangle meshes.
// One bag holds a set of entries per element (point or triangle index) and one
// class-wide list of entries. Keys are unique within a set; entries keep the order in
// which their keys were first written. Point lists compare keys without regard to
// case ("Name", "NAME" and "name" are one key), meshes compare them exactly.
//
// Bags are small (a handful of keys per element): lookups are linear scans from the
// first entry, new keys are appended.
//
// Tables are numbered from 1 in the interface; in memory they hold no slot 0 (the
// files write one ahead of each table).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/variant.h"

namespace mdv::terrain {

struct PropertyEntry {
  std::string Key;
  base::Variant Value;  // an object value is shared, not copied
};

// A whole number as the String value of its decimal text ("17", "-3"), as
// std::to_string writes it. A bulk append keeps a column of them that counts up by one
// from row to row as its first number, and writes the texts only when one is read.
struct DecimalText {
  std::int64_t Number = 0;
};

// Either of a bulk append's values, for a column whose rows may be of both kinds (a
// reader's names: numbers counting up, or texts).
using CellValue = std::variant<base::Variant, DecimalText>;

// The value a bulk append's fill stands for.
inline base::Variant AsValue(base::Variant v) { return v; }
inline base::Variant AsValue(DecimalText t) { return base::Variant(std::to_string(t.Number)); }
inline base::Variant AsValue(CellValue v) {
  return std::visit([](auto& x) { return AsValue(std::move(x)); }, v);
}

// The keys of a run of sets appended together, stored once, and their values by
// column: a column whose rows all hold one value keeps it once. Complete when the
// append returns and never changed after: a set written to takes its own copy of its
// entries first.
struct SharedEntries {
  struct Column {
    struct Counting;

    Column();
    Column(Column&&) noexcept;
    Column& operator=(Column&&) noexcept;
    ~Column();

    bool Same = true;  // Values holds the one value of every row
    // Appends row `row`'s value (rows arrive in order from 0).
    void Add(std::size_t row, base::Variant value, std::size_t rows);
    void Add(std::size_t row, DecimalText value, std::size_t rows);
    void Add(std::size_t row, CellValue value, std::size_t rows) {
      std::visit([&](auto& x) { Add(row, std::move(x), rows); }, value);
    }
    // Row `row`'s value; a counting column writes out its texts at the first call.
    const base::Variant& At(std::size_t row) const {
      if (counting_) Build();
      return Values[Same ? 0 : row];
    }
    // A copy of row `row`'s value, written out alone.
    base::Variant Copy(std::size_t row) const;
    // The column holds `rows` rows, fewer than its Add calls were told: a counting column
    // writes out only those, and room kept for more is given back.
    void Close(std::size_t rows);
    // Row `row`'s value as At gives it; a counting column's text is written into `spare`
    // alone and the column keeps counting (a save reads each row once).
    const base::Variant& AtOnce(std::size_t row, base::Variant& spare) const {
      if (counting_ && Values.empty()) return spare = Copy(row);
      return At(row);
    }

    // Every row's value is the decimal text of a whole number, kept as the number.
    bool Counts() const { return counting_ != nullptr; }
    // The number row `row`'s text spells, while the column Counts.
    std::int64_t Number(std::size_t row) const;

    // Filled by Add; a counting column's texts only once read (At).
    mutable std::vector<base::Variant> Values;

   private:
    void Build() const;
    // Rows 0..upto-1 as their texts (room for `rows`), and the column no longer counting.
    void Spell(std::size_t upto, std::size_t rows);
    // Set while the column counts: row r holds the text of its first number + r.
    std::unique_ptr<Counting> counting_;
  };
  std::vector<std::string> Keys;
  std::vector<Column> Columns;
  // The sets that share these entries; the last one to go deletes them.
  mutable std::atomic<std::int64_t> Users{0};
};

class SetRunReader;

class PropertySet {
 public:
  PropertySet() noexcept { Point(nullptr); }
  explicit PropertySet(std::vector<PropertyEntry> entries) {
    Point(entries.empty() ? nullptr : new std::vector<PropertyEntry>(std::move(entries)));
  }
  PropertySet(const PropertySet& other);
  PropertySet(PropertySet&& other) noexcept;
  PropertySet& operator=(const PropertySet& other);
  PropertySet& operator=(PropertySet&& other) noexcept;
  ~PropertySet() { Release(); }

  std::int32_t Count() const {
    if (Shared()) return static_cast<std::int32_t>(Run()->Keys.size());
    const std::vector<PropertyEntry>* own = Mine();
    return own != nullptr ? static_cast<std::int32_t>(own->size()) : 0;
  }
  // Entry k, from 0 (entry k + 1 of the interface), in the order its key came.
  const std::string& Key(std::size_t k) const {
    return Shared() ? Run()->Keys[k] : (*Mine())[k].Key;
  }
  const base::Variant& Value(std::size_t k) const {
    if (!Shared()) return (*Mine())[k].Value;
    return Run()->Columns[k].At(static_cast<std::size_t>(row_));
  }
  // Value(k), leaving names kept as numbers so: a counting value is spelled into
  // `spare` alone.
  const base::Variant& ValueOnce(std::size_t k, base::Variant& spare) const {
    if (!Shared()) return (*Mine())[k].Value;
    return Run()->Columns[k].AtOnce(static_cast<std::size_t>(row_), spare);
  }
  // Whether Value(k) is a String, the decimal text of a whole number its run keeps as
  // the number (names counting up): known without spelling it.
  bool KeptAsNumber(std::size_t k) const { return Shared() && Run()->Columns[k].Counts(); }
  // The number whose text Value(k) is, for a value KeptAsNumber: a save writes its
  // digits without a text made first.
  std::int64_t KeptNumber(std::size_t k) const { return Run()->Columns[k].Number(static_cast<std::size_t>(row_)); }
  // The run of sets appended together that this one is a row of; nullptr for a set of
  // its own.
  const SharedEntries* SharedRun() const { return Shared() ? Run() : nullptr; }

 private:
  friend class PropertyBag;
  friend class PropertyLookup;
  friend class SetRunReader;
  // A set of its own has no row: a negative row_.
  static constexpr std::int32_t kOwn = -1;

  bool Shared() const { return row_ >= 0; }
  // The pointer's bytes (a pointer to const and to non-const share their form).
  void* Pointer() const {
    void* p;
    std::memcpy(&p, at_, sizeof p);
    return p;
  }
  // The set's pointer becomes p.
  void Point(const void* p) noexcept { std::memcpy(at_, &p, sizeof p); }
  const SharedEntries* Run() const { return static_cast<const SharedEntries*>(Pointer()); }
  std::vector<PropertyEntry>* Mine() const {
    return static_cast<std::vector<PropertyEntry>*>(Pointer());
  }
  // An empty set becomes row `row` of `entries`, taking over one of its Users.
  void Adopt(const SharedEntries* entries, std::int32_t row) noexcept {
    delete Mine();
    Point(entries);
    row_ = row;
  }
  // The set's own entries, a shared run's turned into own ones first.
  std::vector<PropertyEntry>& Own();
  void Release() noexcept {
    if (Shared()) {
      Leave();
    } else {
      delete Mine();
    }
    Point(nullptr);
    row_ = kOwn;
  }
  // Gives up the set's row; the run's last user deletes it.
  void Leave() noexcept;
  // Over storage released (or never built): takes other's entries or row, leaving it
  // an empty set of its own.
  void TakeFrom(PropertySet& other) noexcept;

  // With row_ < 0 the set's own entries (none while null), else its row of a run of
  // sets appended together, whose SharedEntries the pointer names. The pointer is held
  // as bytes so that the set packs to 4-byte alignment: 12 bytes a set, a survey
  // holding one a point. Entries of its own are written one by one, for few points.
  // Deleted marks live in the bag (PropertyBag::Deleted), not here.
  unsigned char at_[sizeof(void*)];
  std::int32_t row_ = kOwn;
};

// Sets read one at a time (a file's table) kept as AppendSets keeps a run of sets: a run
// of sets with the same keys in the same order holds the keys once, a column of one
// value once and names that count up ("1", "2", ...) as their first number, so that a
// survey read from a file holds what the import that made it held.
class SetRunReader {
 public:
  SetRunReader() = default;
  ~SetRunReader();
  SetRunReader(const SetRunReader&) = delete;
  SetRunReader& operator=(const SetRunReader&) = delete;

  // Appends a set of `entries` (their values taken) to `sets`; `rows_left`: the sets
  // still to come, this one included, as room to keep.
  void Add(std::span<PropertyEntry> entries, std::vector<PropertySet>& sets, std::size_t rows_left);
  // Ends the run: its sets in `sets` take their rows. Call once all are added.
  void Finish(std::vector<PropertySet>& sets);

 private:
  bool SameKeys(std::span<const PropertyEntry> entries) const;

  SharedEntries* shared_ = nullptr;
  std::size_t first_ = 0;  // the run's first set in `sets`
  std::size_t rows_ = 0;
  std::size_t room_ = 0;
  bool first_run_ = true;
  // Row 0's values until row 1 shows which columns count up.
  std::vector<base::Variant> row0_;
  std::vector<bool> counts_;
};

enum class KeyCompare { kIgnoreCase, kExact };

// One key looked up in set after set (a redraw's pass over the points): the first
// match, as the bag's lookups find it, searched once per run of sets that share their
// keys. Valid while the sets it reads are not written to.
class PropertyLookup {
 public:
  PropertyLookup(std::string_view key, KeyCompare compare) : key_(key), compare_(compare) {}
  // The value of the key in `set`, or nullptr (also for a null set). Inline for the run's
  // sets after its first: a redraw asks once or twice per point.
  const base::Variant* In(const PropertySet* set) {
    if (set != nullptr && set->Shared() && set->Run() == shared_) {
      return at_ < 0 ? nullptr : &set->Value(static_cast<std::size_t>(at_));
    }
    return Search(set);
  }

 private:
  // In for a set of another run, or one with entries of its own.
  const base::Variant* Search(const PropertySet* set);

  std::string key_;
  KeyCompare compare_;
  const SharedEntries* shared_ = nullptr;  // the keys last searched, when shared
  std::ptrdiff_t at_ = -1;                 // the key's position there
};

class PropertyBag {
 public:
  explicit PropertyBag(KeyCompare compare) : compare_(compare) {}

  KeyCompare compare() const { return compare_; }

  // --- Per-element sets, numbered 1..SetCount() -------------------------------------
  // SetCount grows to the highest index ever written and shrinks only by removals, so
  // it is independent of the number of elements of the owner.
  std::int32_t SetCount() const { return static_cast<std::int32_t>(sets_.size()); }
  // The value of `key` in set `index`; Empty when the index is outside 1..SetCount()
  // or no key matches.
  base::Variant ElementProperty(std::int32_t index, std::string_view key) const;
  // Stores a copy of `value` under `key` in set `index`, growing the table with empty
  // sets up to `index` when needed. An index of 0 or below stores nothing.
  void SetElementProperty(std::int32_t index, std::string_view key, const base::Variant& value);
  // Set `index`, or nullptr outside 1..SetCount().
  PropertySet* ElementSet(std::int32_t index);
  const PropertySet* ElementSet(std::int32_t index) const;
  // Appends sets first..first+rows-1 (first above SetCount(); empty sets fill any gap),
  // each holding `keys` in order with the values fill(row, column), row from 0: what
  // SetElementProperty key by key would store there, without the key lookups, the keys
  // stored once and values repeated down a column stored once. The keys must be
  // distinct under the bag's comparison. The last same.size() columns hold same's
  // values in every row; fill is asked for the others only. fill gives base::Variant,
  // DecimalText or CellValue values.
  template <class Fill>
  void AppendSets(std::int32_t first, std::int32_t rows, std::span<const std::string_view> keys,
                  Fill&& fill, std::span<const base::Variant> same = {}) {
    if (first <= SetCount() || rows <= 0 || keys.empty() || same.size() > keys.size()) return;
    SharedEntries* shared = StartShared(first, rows, keys, same);
    // The sets made so far are its users, counted once at the end (or at a throw).
    struct Users {
      SharedEntries* shared;
      std::int64_t made = 0;
      ~Users() {
        if (made == 0) {
          delete shared;
        } else {
          shared->Users.store(made, std::memory_order_release);
        }
      }
    } users{shared};
    const auto n = static_cast<std::size_t>(rows);
    const std::size_t filled = keys.size() - same.size();
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = 0; c < filled; ++c) {
        shared->Columns[c].Add(r, fill(static_cast<std::int32_t>(r), c), n);
      }
      sets_.emplace_back().Adopt(shared, static_cast<std::int32_t>(r));
      ++users.made;
    }
  }
  // Room for `n` sets in all, so that appending up to them moves no set.
  void ReserveSets(std::int32_t n) {
    if (n > 0) sets_.reserve(static_cast<std::size_t>(n));
  }
  // Removes set `index`; later sets move down by one. Outside 1..SetCount(): nothing.
  void RemoveSet(std::int32_t index);
  // The Deleted mark of set `index`: non-zero marks the set for removal by the next
  // compaction (RemoveDeletedSets). 0 for a set never marked and outside 1..SetCount().
  std::int16_t Deleted(std::int32_t index) const {
    const auto i = static_cast<std::size_t>(index) - 1;
    return index > 0 && i < deleted_.size() ? deleted_[i] : std::int16_t{0};
  }
  // Sets the Deleted mark of set `index`; outside 1..SetCount() nothing.
  void SetDeleted(std::int32_t index, std::int16_t mark);
  // Removes every set whose Deleted mark is set, later sets moving down.
  void RemoveDeletedSets();
  // Removes entry k (from 0, in stored order) of set `index`, or of the class-wide
  // entries for index 0; nothing outside the tables.
  void RemoveEntry(std::int32_t index, std::size_t k);

  // --- Class-wide entries, numbered 1..ClassCount() ----------------------------------
  std::int32_t ClassCount() const { return static_cast<std::int32_t>(class_entries_.size()); }
  // The value of `key`, Empty when no key matches.
  base::Variant ClassProperty(std::string_view key) const;
  // Replaces the value of `key`, or appends (key, value).
  void SetClassProperty(std::string_view key, const base::Variant& value);
  // Entry `index` into key and value; "" and Empty outside 1..ClassCount().
  void ClassEntry(std::int32_t index, std::string& key, base::Variant& value) const;

  // --- Whole tables, for the files and for copies --------------------------------------
  const std::vector<PropertySet>& Sets() const { return sets_; }
  const std::vector<PropertyEntry>& ClassEntries() const { return class_entries_; }
  // Replaces both tables (the key comparison is kept); deleted holds the Deleted marks
  // of the first deleted.size() sets (the others 0).
  void Assign(std::vector<PropertySet> sets, std::vector<PropertyEntry> class_entries,
              std::vector<std::int16_t> deleted = {});
  void Clear();

 private:
  bool Matches(const std::string& stored, std::string_view key) const;
  // The position of the first entry whose key matches, or -1.
  std::ptrdiff_t FindIndex(const std::vector<PropertyEntry>& entries, std::string_view key) const;
  const base::Variant* Find(const PropertySet& set, std::string_view key) const;
  void Store(std::vector<PropertyEntry>& entries, std::string_view key, const base::Variant& value);
  // The shared entries of sets first..first+rows-1 with the table grown to hold them.
  SharedEntries* StartShared(std::int32_t first, std::int32_t rows,
                             std::span<const std::string_view> keys,
                             std::span<const base::Variant> same);

  KeyCompare compare_;
  std::vector<PropertySet> sets_;
  // The Deleted marks of sets 1..deleted_.size(), the sets past it unmarked: none until
  // the first mark (an imported survey's sets never hold one), dropped by compaction.
  std::vector<std::int16_t> deleted_;
  std::vector<PropertyEntry> class_entries_;
};

}  // namespace mdv::terrain
