#pragma once
// The automation Collection: items numbered from 1, each with an optional text key
// compared without regard to case (FoldCase). Collections are objects, shared by
// reference: pass CollectionPtr, or a Variant holding one. Late-bound callers reach
// the members "Add", "Item", "Count" and "Remove".
//
// Key lookup is a hash on the folded key, O(1) on average; adding at the end is
// O(1); inserting before/after an item and removing are O(n).

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/object.h"
#include "base/variant.h"

namespace mdv::base {

class Collection : public Dispatch<Collection> {
 public:
  Collection() = default;

  // Adds `item` with `key` ("" for none) at the end, or just before item `before`,
  // or just after item `after`. Error 5 when the key is taken or when both positions
  // are given; Error 9 when a position is not an item number.
  void Add(Variant item, std::string_view key = {}, std::optional<int32_t> before = {},
           std::optional<int32_t> after = {});

  // Item number `index` (1..Count) or the item with `key`; Error 9 when missing.
  // The references stay valid until the collection changes.
  Variant& Item(int32_t index);
  const Variant& Item(int32_t index) const;
  Variant& Item(std::string_view key);
  const Variant& Item(std::string_view key) const;
  // A Variant: a String selects by key, any other value by number (as CLng). A
  // template so that texts and numbers never convert to Variant implicitly here.
  template <std::same_as<Variant> V>
  Variant& Item(const V& index_or_key) {
    return items_[Position(index_or_key)];
  }

  // Removes an item; Error 9 when missing.
  void Remove(int32_t index);
  void Remove(std::string_view key);
  template <std::same_as<Variant> V>
  void Remove(const V& index_or_key) {
    Remove(static_cast<int32_t>(Position(index_or_key) + 1));
  }

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Room for `n` items in all, for a caller about to add many.
  void Reserve(size_t n);
  bool Exists(std::string_view key) const;
  // The number of the item with `key`, 0 when none.
  int32_t IndexOf(std::string_view key) const;
  void Clear();

  std::vector<Variant>::iterator begin() { return items_.begin(); }
  std::vector<Variant>::iterator end() { return items_.end(); }
  std::vector<Variant>::const_iterator begin() const { return items_.begin(); }
  std::vector<Variant>::const_iterator end() const { return items_.end(); }

  // Late-bound members: Add(item, [key], [before], [after]) where before/after may be
  // a number or a key; Item(index or key), also as property get; Count; Remove.
  static std::vector<DispatchMember<Collection>> Members();

 private:
  size_t Position(int32_t index) const;  // Error 9 unless 1..Count
  size_t Position(std::string_view key) const;
  size_t Position(const Variant& index_or_key) const;
  void Renumber(size_t from);

  std::vector<Variant> items_;
  std::vector<std::string> keys_;                  // folded, "" for none; parallel to items_
  std::unordered_map<std::string, size_t> index_;  // folded key -> position in items_
};

using CollectionPtr = std::shared_ptr<Collection>;

}  // namespace mdv::base
