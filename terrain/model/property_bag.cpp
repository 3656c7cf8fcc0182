#include "terrain/model/property_bag.h"

#include <algorithm>
#include <utility>

#include "base/text_case.h"

namespace mdv::terrain {

base::Variant PropertyBag::ElementProperty(std::int32_t index, std::string_view key) const {
  const PropertySet* set = ElementSet(index);
  if (set == nullptr) return {};
  const PropertyEntry* entry = Find(set->Entries, key);
  return entry != nullptr ? entry->Value : base::Variant();
}

void PropertyBag::SetElementProperty(std::int32_t index, std::string_view key,
                                     const base::Variant& value) {
  if (index <= 0) return;
  // New sets start empty, also where a removal left the table longer than its count
  // (a stale copy there would resurrect the entries of a removed set).
  if (SetCount() < index) sets_.resize(static_cast<std::size_t>(index));
  Store(sets_[static_cast<std::size_t>(index) - 1].Entries, key, value);
}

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
}

void PropertyBag::RemoveDeletedSets() {
  std::erase_if(sets_, [](const PropertySet& set) { return set.Deleted != 0; });
}

base::Variant PropertyBag::ClassProperty(std::string_view key) const {
  const PropertyEntry* entry = Find(class_entries_, key);
  return entry != nullptr ? entry->Value : base::Variant();
}

void PropertyBag::SetClassProperty(std::string_view key, const base::Variant& value) {
  Store(class_entries_, key, value);
}

void PropertyBag::ClassEntry(std::int32_t index, std::string& key, base::Variant& value) const {
  key.clear();
  value = base::Variant();
  if (index <= 0 || index > ClassCount()) return;
  const PropertyEntry& entry = class_entries_[static_cast<std::size_t>(index) - 1];
  key = entry.Key;
  value = entry.Value;
}

void PropertyBag::Assign(std::vector<PropertySet> sets, std::vector<PropertyEntry> class_entries) {
  sets_ = std::move(sets);
  class_entries_ = std::move(class_entries);
}

void PropertyBag::Clear() {
  sets_.clear();
  class_entries_.clear();
}

std::ptrdiff_t PropertyBag::FindIndex(const std::vector<PropertyEntry>& entries,
                                      std::string_view key) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& k = entries[i].Key;
    if (compare_ == KeyCompare::kExact ? k == key : base::EqualsNoCase(k, key)) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

const PropertyEntry* PropertyBag::Find(const std::vector<PropertyEntry>& entries,
                                       std::string_view key) const {
  const std::ptrdiff_t i = FindIndex(entries, key);
  return i < 0 ? nullptr : &entries[static_cast<std::size_t>(i)];
}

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
