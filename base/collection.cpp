/*
 * Keeps items in one vector and finds them by number or by folded key. Item and Remove go through
 * a Position overload, which turns a 1-based number or a key into a 0-based index or throws. keys_
 * is either empty or as long as items_, and index_ maps each non-empty key to its place. Add and
 * Remove keep all three in step and call Renumber when later keyed items shift. Members wraps the
 * same methods for late-bound callers.
 */
#include "base/collection.h"

#include <utility>

#include "base/error.h"
#include "base/text_case.h"

namespace mdv::base {

namespace {

[[noreturn]] void Missing() { throw Error(kErrSubscript); }

bool IsKey(const Variant& v) { return !v.IsArray() && v.kind() == VarKind::String; }

}  // namespace

void Collection::Add(Variant item, std::string_view key, std::optional<int32_t> before,
                     std::optional<int32_t> after) {
  if (before && after) throw Error(kErrInvalidCall);
  std::string folded = FoldCase(key);
  if (!folded.empty() && index_.contains(folded)) throw Error(kErrInvalidCall);
  size_t pos = items_.size();
  // Positions resolve against the list before insertion, so a bad one throws with nothing changed.
  // Before 1 gives index 0; after 3 of 3 gives 3, the end.
  if (before) pos = Position(*before);
  if (after) pos = Position(*after) + 1;

  // Until the first key, keys_ stays empty: a collection of a million unkeyed items
  // (a Voronoi diagram's cells) would hold a million empty strings.
  const bool keyed = !keys_.empty() || !folded.empty();
  // Earlier unkeyed items get empty slots before items_ grows, so both inserts below use the same
  // pos.
  if (keyed && keys_.empty()) keys_.resize(items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
  if (keyed) keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(pos), folded);
  if (!folded.empty()) index_.emplace(std::move(folded), pos);
  // With keys a, b, c, adding x after 1 puts x at 1; Renumber(2) then sets b to 2 and c to 3. An
  // append shifts nothing.
  if (pos + 1 < items_.size()) Renumber(pos + 1);
}

void Collection::Reserve(size_t n) {
  items_.reserve(n);
  if (!keys_.empty()) keys_.reserve(n);
}

Variant& Collection::Item(int32_t index) { return items_[Position(index)]; }
const Variant& Collection::Item(int32_t index) const { return items_[Position(index)]; }
Variant& Collection::Item(std::string_view key) { return items_[Position(key)]; }
const Variant& Collection::Item(std::string_view key) const { return items_[Position(key)]; }

void Collection::Remove(int32_t index) {
  const size_t pos = Position(index);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
  if (keys_.empty()) return;
  // The index_ entry is found through keys_[pos], so it must go before that slot is erased.
  if (!keys_[pos].empty()) index_.erase(keys_[pos]);
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(pos));
  Renumber(pos);
}

void Collection::Remove(std::string_view key) { Remove(static_cast<int32_t>(Position(key) + 1)); }

bool Collection::Exists(std::string_view key) const { return IndexOf(key) != 0; }

int32_t Collection::IndexOf(std::string_view key) const {
  // Unkeyed items have no index_ entry, so an empty key finds none of them.
  if (key.empty()) return 0;
  const auto it = index_.find(FoldCase(key));
  return it == index_.end() ? 0 : static_cast<int32_t>(it->second + 1);
}

void Collection::Clear() {
  items_.clear();
  keys_.clear();
  index_.clear();
}

size_t Collection::Position(int32_t index) const {
  if (index < 1 || index > Count()) Missing();
  return static_cast<size_t>(index - 1);
}

size_t Collection::Position(std::string_view key) const {
  const int32_t index = IndexOf(key);
  if (index == 0) Missing();
  return static_cast<size_t>(index - 1);
}

size_t Collection::Position(const Variant& index_or_key) const {
  // A String is looked up as a key even when it holds digits: "2" means the key "2", not item 2.
  if (IsKey(index_or_key)) return Position(std::string_view(index_or_key.StringValue()));
  return Position(index_or_key.ToLong());
}

// Positions after `from` moved by one: their keys point at new places.
void Collection::Renumber(size_t from) {
  for (size_t i = from; i < keys_.size(); ++i) {
    if (!keys_[i].empty()) index_[keys_[i]] = i;
  }
}

std::vector<DispatchMember<Collection>> Collection::Members() {
  using Args = std::span<Variant>;
  // A position argument of the late-bound Add: an item number or a key.
  auto position = [](Collection& c, const Variant& v) -> std::optional<int32_t> {
    if (v.IsMissing()) return std::nullopt;
    return static_cast<int32_t>(c.Position(v) + 1);
  };
  return {
      {"Add", InvokeKind::Method,
       [position](Collection& c, Args a) {
         Variant& item = RequiredArg(a, 0);
         const std::string key = HasArg(a, 1) ? a[1].ToString() : std::string();
         const std::optional<int32_t> before = HasArg(a, 2) ? position(c, a[2]) : std::nullopt;
         const std::optional<int32_t> after = HasArg(a, 3) ? position(c, a[3]) : std::nullopt;
         // Both positions are resolved by now, so an unknown one throws Error 9 before Add can
         // reject the pair with Error 5.
         c.Add(item, key, before, after);
         return Variant();
       }},
      {"Item", InvokeKind::Method, [](Collection& c, Args a) { return c.Item(RequiredArg(a, 0)); }},
      {"Count", InvokeKind::PropertyGet, [](Collection& c, Args) { return Variant(c.Count()); }},
      {"Remove", InvokeKind::Method,
       [](Collection& c, Args a) {
         c.Remove(RequiredArg(a, 0));
         return Variant();
       }},
  };
}

}  // namespace mdv::base
