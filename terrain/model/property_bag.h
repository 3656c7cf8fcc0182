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

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"

namespace mdv::terrain {

struct PropertyEntry {
  std::string Key;
  base::Variant Value;  // an object value is shared, not copied
};

struct PropertySet {
  std::vector<PropertyEntry> Entries;  // entry i (1-based) is Entries[i - 1]
  // Non-zero marks the set for removal by the next compaction (RemoveDeletedSets).
  std::int16_t Deleted = 0;

  std::int32_t Count() const { return static_cast<std::int32_t>(Entries.size()); }
};

enum class KeyCompare { kIgnoreCase, kExact };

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
  // SetElementProperty key by key would store there, without the key lookups and with
  // one allocation per set. The keys must be distinct under the bag's comparison.
  template <class Fill>
  void AppendSets(std::int32_t first, std::int32_t rows, std::span<const std::string_view> keys,
                  Fill&& fill) {
    if (first <= SetCount() || rows <= 0 || keys.empty()) return;
    const std::size_t total = static_cast<std::size_t>(first - 1) + static_cast<std::size_t>(rows);
    if (sets_.capacity() < total) {
      sets_.reserve(total > 2 * sets_.capacity() ? total : 2 * sets_.capacity());
    }
    sets_.resize(static_cast<std::size_t>(first - 1));
    for (std::int32_t r = 0; r < rows; ++r) {
      std::vector<PropertyEntry>& entries = sets_.emplace_back().Entries;
      entries.reserve(keys.size());
      for (std::size_t c = 0; c < keys.size(); ++c) {
        entries.push_back(PropertyEntry{std::string(keys[c]), fill(r, c)});
      }
    }
  }
  // Removes set `index`; later sets move down by one. Outside 1..SetCount(): nothing.
  void RemoveSet(std::int32_t index);
  // Removes every set whose Deleted flag is set, later sets moving down.
  void RemoveDeletedSets();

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
  // Replaces both tables (the key comparison is kept).
  void Assign(std::vector<PropertySet> sets, std::vector<PropertyEntry> class_entries);
  void Clear();

 private:
  // The position of the first entry whose key matches, or -1.
  std::ptrdiff_t FindIndex(const std::vector<PropertyEntry>& entries, std::string_view key) const;
  const PropertyEntry* Find(const std::vector<PropertyEntry>& entries, std::string_view key) const;
  void Store(std::vector<PropertyEntry>& entries, std::string_view key, const base::Variant& value);

  KeyCompare compare_;
  std::vector<PropertySet> sets_;
  std::vector<PropertyEntry> class_entries_;
};

}  // namespace mdv::terrain
