#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <ostream>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "base/words.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/model_file_p.h"
#include "terrain/model/property_bag.h"
#include "terrain/model/status.h"

// The property tables of the list, mesh and property files, and the property file.

namespace mdv::terrain {
namespace {

// The fewest bytes a record takes: the empty entry (u16 0, u16 0) and the empty set
// (u16 0, i32 0, i16 0). They bound the counts read from a file by the bytes left.
constexpr std::size_t kMinEntryBytes = 4;
constexpr std::size_t kMinSetBytes = 8;
// The sets a survey's room for its names is reckoned from.
constexpr std::size_t kEstimateSets = 4096;

void WriteSet(base::BinaryWriter& out, const PropertySet& set, std::int16_t deleted) {
  const std::int32_t count = set.Count();
  out.TableDescriptor(count);
  if (count > 0) {
    out.EmptyPropertyEntry();
    // Names an import keeps as numbers stay so: the texts are made one at a time.
    base::Variant spare;
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
      out.PropertyEntry(set.Key(k), set.ValueOnce(k, spare));
    }
  }
  out.I32(count);
  out.I16(deleted);
}

// Reads a set's record into `records` and gives its entries 1..Count among them. `off_at`,
// while 0, takes where the record is not as the writer writes it (a table from subscript
// 0 with one slot more than its count, none for a count of 0); `mark_at` where its
// Deleted mark lies.
std::span<PropertyEntry> ReadSet(base::BinaryReader& in, std::int16_t& deleted, std::vector<PropertyEntry>& records,
                                 std::size_t& off_at, std::size_t& mark_at) {
  const std::size_t at = in.Position();
  const base::ArrayBound table = in.TableDescriptor();
  if (off_at == 0 && table.lower_bound != 0) off_at = at + 2 + 4;
  in.CheckCount(table.count, kMinEntryBytes);
  records.resize(static_cast<std::size_t>(table.count));
  for (PropertyEntry& e : records) in.PropertyEntry(e.Key, e.Value);
  const std::size_t count_at = in.Position();
  const std::int32_t count = in.I32();
  if (off_at == 0 && count != std::max(table.count - 1, 0)) off_at = count_at;
  mark_at = in.Position();
  deleted = in.I16();

  // The set's entries are 1..Count, taken from the table's subscripts lower_bound
  // onwards; a Count the table cannot serve would fail at the first lookup, so it
  // fails here instead.
  const std::int64_t lower = table.lower_bound;
  const std::int64_t upper = lower + table.count - 1;
  if (count < 0 || (count > 0 && (lower > 1 || count > upper))) {
    throw base::Error(base::kErrSubscript,
                      "Property set at byte " + std::to_string(in.FileByte(at)) + " counts " +
                          std::to_string(count) + " entries, its table holds subscripts " +
                          std::to_string(lower) + " to " + std::to_string(upper));
  }
  if (count == 0) return {};
  return std::span<PropertyEntry>(records).subspan(static_cast<std::size_t>(1 - lower), static_cast<std::size_t>(count));
}

// The decimal texts of names kept as numbers, as std::to_string writes them. A survey's
// names count up: the next is the last with its digits carried, not spelled anew.
class DecimalSpeller {
 public:
  std::string_view Spell(std::int64_t n) {
    if (length_ > 0 && n > 0 && n - 1 == last_) {
      std::size_t i = length_;
      while (i > 0 && digits_[i - 1] == '9') digits_[--i] = '0';
      if (i == 0) {
        std::memmove(digits_ + 1, digits_, length_++);
        digits_[0] = '1';
      } else {
        ++digits_[i - 1];
      }
    } else {
      length_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, n).ptr - digits_);
    }
    last_ = n;
    return {digits_, length_};
  }

 private:
  char digits_[24];
  std::size_t length_ = 0;
  std::int64_t last_ = 0;
};

// A name kept as a number, as the Variant writer writes its text: the String type code,
// the length, the digits (ASCII, their own code page text).
constexpr std::uint64_t kTextValueHead = 4;
void PutDecimalText(base::BinaryWriter& out, std::string_view digits) {
  out.U16(static_cast<std::uint16_t>(base::VarKind::String));
  out.U16(static_cast<std::uint16_t>(digits.size()));
  out.Bytes(digits);
}

// The bytes a run of shared sets has in common, put together once a run: the table's
// descriptor and slot 0, per column the whole entry where every row holds one value,
// else the key, and the count; a row then adds its own values between them and its
// Deleted mark. A survey's layer and flags are put together once a run instead of once
// a point.
class RunBytes {
 public:
  void Write(base::BinaryWriter& out, const PropertySet& set, std::int16_t deleted) {
    const SharedEntries* run = set.SharedRun();
    if (run == nullptr) {
      WriteSet(out, set, deleted);
      return;
    }
    if (run != run_) Take(*run, set);
    base::Variant spare;
    for (std::size_t j = 0; j < varying_.size(); ++j) {
      const std::size_t k = varying_[j];
      out.Bytes(pieces_[j]);
      if (run->Columns[k].Counts()) {
        PutDecimalText(out, speller_.Spell(set.KeptNumber(k)));
      } else {
        out.VariantValue(set.ValueOnce(k, spare));
      }
    }
    out.Bytes(pieces_.back());
    out.I16(deleted);
  }

  // The bytes Write appends for `set`, without them: a run's common part once, a name
  // kept as a number by its digits; any other value through `scratch`, which also
  // throws where Write would.
  std::uint64_t Bytes(const PropertySet& set, std::int16_t deleted, base::BinaryWriter& scratch) {
    const SharedEntries* run = set.SharedRun();
    scratch.Clear();
    if (run == nullptr) {
      WriteSet(scratch, set, deleted);
      return scratch.Size();
    }
    if (run != run_) Take(*run, set);
    std::uint64_t bytes = common_;
    base::Variant spare;
    for (const std::size_t k : varying_) {
      if (run->Columns[k].Counts()) {
        bytes += kTextValueHead + speller_.Spell(set.KeptNumber(k)).size();
      } else {
        scratch.VariantValue(set.ValueOnce(k, spare));
      }
    }
    return bytes + scratch.Size();
  }

 private:
  void Take(const SharedEntries& run, const PropertySet& set) {
    run_ = nullptr;
    const std::int32_t count = set.Count();
    base::BinaryWriter piece;
    piece.TableDescriptor(count);
    if (count > 0) piece.EmptyPropertyEntry();
    pieces_.clear();
    varying_.clear();
    base::Variant spare;
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
      if (run.Columns[k].Same) {
        piece.PropertyEntry(set.Key(k), set.ValueOnce(k, spare));
      } else {
        piece.Text(set.Key(k));
        pieces_.emplace_back(piece.Buffer());
        piece.Clear();
        varying_.push_back(k);
      }
    }
    piece.I32(count);
    pieces_.emplace_back(piece.Buffer());
    common_ = sizeof(std::int16_t);
    for (const std::string& p : pieces_) common_ += p.size();
    run_ = &run;
  }

  const SharedEntries* run_ = nullptr;
  // The run's bytes before each column whose value is a row's own, and after the last.
  std::vector<std::string> pieces_;
  std::vector<std::size_t> varying_;  // those columns
  std::uint64_t common_ = 0;          // the bytes of a row but its own values
  DecimalSpeller speller_;
};

// A survey's names report as they are put together; a small table keeps no bar alive.
void ReportSets(std::size_t i, std::size_t n) {
  if (n >= static_cast<std::size_t>(kQuietItems) && (i & 0x3FFF) == 0x3FFF) {
    ReportQuietly(static_cast<double>(i + 1) / static_cast<double>(n));
  }
}

// The window a streamed set table goes out through.
constexpr std::size_t kSetWindowBytes = std::size_t{256} << 10;

}  // namespace

void WritePropertySets(base::BinaryWriter& out, const PropertyBag& bag) {
  out.EmptyPropertySet();
  const std::vector<PropertySet>& sets = bag.Sets();
  RunBytes runs;
  // A survey's names take seconds to put together, before any byte goes out.
  const bool report = sets.size() >= static_cast<std::size_t>(kQuietItems);
  const std::size_t start = out.Size();
  for (std::size_t i = 0; i < sets.size(); ++i) {
    runs.Write(out, sets[i], bag.Deleted(static_cast<std::int32_t>(i) + 1));
    ReportSets(i, sets.size());
    // Room for the rest at once, half as much again as the first sets take: grown as it
    // filled, a survey's names were copied at each doubling. Room never written takes
    // no memory.
    if (report && i + 1 == kEstimateSets) {
      const std::size_t each = (out.Size() - start) / kEstimateSets;
      out.Reserve((sets.size() - kEstimateSets) * (each + each / 2));
      // The room the estimate fills is mapped at once, the half more kept for longer
      // names is not.
      PopulatePages(out.Buffer().data() + out.Size(), (sets.size() - kEstimateSets) * each);
    }
  }
}

std::uint64_t PropertySetsBytes(const PropertyBag& bag) {
  const std::vector<PropertySet>& sets = bag.Sets();
  RunBytes runs;
  base::BinaryWriter scratch;
  std::uint64_t bytes = kMinSetBytes;  // slot 0
  for (std::size_t i = 0; i < sets.size(); ++i) {
    bytes += runs.Bytes(sets[i], bag.Deleted(static_cast<std::int32_t>(i) + 1), scratch);
    ReportSets(i, sets.size());
  }
  return bytes;
}

void StreamPropertySets(std::ostream& out, const PropertyBag& bag) {
  const std::vector<PropertySet>& sets = bag.Sets();
  RunBytes runs;
  base::BinaryWriter window;
  window.Reserve(kSetWindowBytes + 4096);
  window.EmptyPropertySet();
  for (std::size_t i = 0; i < sets.size(); ++i) {
    runs.Write(window, sets[i], bag.Deleted(static_cast<std::int32_t>(i) + 1));
    if (window.Size() >= kSetWindowBytes) {
      WriteBytes(out, window.Buffer());
      window.Clear();
    }
  }
  WriteBytes(out, window.Buffer());
}

void WritePropertyEntries(base::BinaryWriter& out, const std::vector<PropertyEntry>& entries) {
  out.EmptyPropertyEntry();
  for (const PropertyEntry& e : entries) out.PropertyEntry(e.Key, e.Value);
}

StoredSets ReadPropertySets(base::BinaryReader& in, std::int32_t count) {
  in.CheckCount(count, 0);  // Error 9 for a negative count
  std::int16_t deleted = 0;
  std::vector<PropertyEntry> records;
  StoredSets stored;
  std::size_t mark_at = 0;
  if (count == 0) {
    ZeroFillScope zeros(in);
    ReadSet(in, deleted, records, stored.count_off_at, mark_at);
    return {};
  }
  in.CheckCount(std::int64_t{count} + 1, kMinSetBytes);
  ReadSet(in, deleted, records, stored.count_off_at, mark_at);  // slot 0
  if (deleted != 0) stored.first_mark_at = mark_at;
  // A set a point: filled as read, its first touches had been most of a survey's sets.
  ReserveFresh(stored.sets, static_cast<std::size_t>(count));
  SetRunReader runs;
  for (std::int32_t i = 0; i < count; ++i) {
    runs.Add(ReadSet(in, deleted, records, stored.count_off_at, mark_at), stored.sets, static_cast<std::size_t>(count - i));
    // The marks' table only from the first mark on: most files hold none.
    if (deleted != 0 && stored.deleted.empty()) stored.deleted.resize(static_cast<std::size_t>(count));
    if (!stored.deleted.empty()) stored.deleted[static_cast<std::size_t>(i)] = deleted;
  }
  runs.Finish(stored.sets);
  return stored;
}

std::vector<PropertyEntry> ReadPropertyEntries(base::BinaryReader& in, std::int32_t count) {
  in.CheckCount(count, 0);
  PropertyEntry slot0;
  if (count == 0) {
    ZeroFillScope zeros(in);
    in.PropertyEntry(slot0.Key, slot0.Value);
    return {};
  }
  in.CheckCount(std::int64_t{count} + 1, kMinEntryBytes);
  in.PropertyEntry(slot0.Key, slot0.Value);
  std::vector<PropertyEntry> entries(static_cast<std::size_t>(count));
  for (PropertyEntry& e : entries) in.PropertyEntry(e.Key, e.Value);
  return entries;
}

void WritePropertyFile(const std::string& path, const PropertyBag& bag) {
  base::BinaryWriter out;
  out.I32(bag.SetCount());
  out.I32(bag.ClassCount());
  WritePropertySets(out, bag);
  WritePropertyEntries(out, bag.ClassEntries());
  out.SaveToFile(path);
}

void ReadPropertyFile(const std::string& path, PropertyBag& bag) {
  const std::string bytes = base::ReadFileBytes(path);
  base::BinaryReader in(bytes);
  try {
    const std::int32_t sets_count = in.I32();
    const std::int32_t entries_count = in.I32();
    StoredSets sets = ReadPropertySets(in, sets_count);
    std::vector<PropertyEntry> entries = ReadPropertyEntries(in, entries_count);
    bag.Assign(std::move(sets.sets), std::move(entries), std::move(sets.deleted));
  } catch (const base::Error& e) {
    throw FileReadError(e, path, in.Position());
  }
}

base::Error FileReadError(const base::Error& e, const std::string& path, std::size_t at) {
  return base::Error(e.number(), base::Say(base::Word::kCannotRead) + " " + path + " " +
                                     base::Say(base::Word::kAtByte) + " " + std::to_string(at) + ": " +
                                     e.description());
}

}  // namespace mdv::terrain
