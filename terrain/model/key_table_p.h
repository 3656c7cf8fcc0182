#pragma once
// Private to the terrain library: a flat open-addressing table from 64-bit keys (edge
// and vertex-pair keys, never ~0) to small values. Linear probing from the key's
// multiplicative hash, removal by moving later entries of the run back into the hole
// (no tombstones, so a table that enters and leaves millions of keys stays short).
// A node-based map spent most of its time allocating and hashing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mdv::terrain {

template <class Value>
class KeyTable {
 public:
  explicit KeyTable(std::size_t expected = 0) { Reset(2 * expected); }

  Value* Find(std::uint64_t key) {
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return &values_[i];
      if (keys_[i] == kEmpty) return nullptr;
    }
  }
  const Value* Find(std::uint64_t key) const { return const_cast<KeyTable*>(this)->Find(key); }
  // The key's value; a new key starts with Value{}.
  Value& Insert(std::uint64_t key) {
    if (2 * (size_ + 1) > keys_.size()) Rehash();
    std::size_t i = Home(key);
    while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask_;
    if (keys_[i] == kEmpty) {
      ++size_;
      keys_[i] = key;
      values_[i] = Value{};
    }
    return values_[i];
  }
  void Erase(std::uint64_t key) {
    std::size_t i = Home(key);
    while (keys_[i] != key) {
      if (keys_[i] == kEmpty) return;
      i = (i + 1) & mask_;
    }
    // Entries further along that may sit in the hole move back into it.
    for (std::size_t j = (i + 1) & mask_; keys_[j] != kEmpty; j = (j + 1) & mask_) {
      const std::size_t home = Home(keys_[j]);
      if (((i - home) & mask_) < ((j - home) & mask_)) {
        keys_[i] = keys_[j];
        values_[i] = values_[j];
        i = j;
      }
    }
    keys_[i] = kEmpty;
    --size_;
  }
  // Empty, its memory given back.
  void Clear() {
    std::vector<std::uint64_t>().swap(keys_);
    std::vector<Value>().swap(values_);
    Reset(0);
  }
  std::size_t Size() const { return size_; }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Reset(std::size_t want) {
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < want) capacity <<= 1, ++bits;
    keys_.assign(capacity, kEmpty);
    values_.assign(capacity, Value{});
    mask_ = capacity - 1;
    shift_ = 64 - bits;
    size_ = 0;
  }
  void Rehash() {
    std::vector<std::uint64_t> keys;
    std::vector<Value> values;
    keys.swap(keys_);
    values.swap(values_);
    Reset(2 * keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k] != kEmpty) Insert(keys[k]) = values[k];
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<Value> values_;
  std::size_t mask_ = 0, size_ = 0;
  int shift_ = 60;
};

}  // namespace mdv::terrain
