// The point-list binary file and the property file of a point list, and the point
// tables and extents that the mesh file shares.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "base/words.h"
#include "base/variant.h"
#include "terrain/model/geometry.h"
#include "terrain/model/model_file_p.h"
#include "terrain/model/point_list.h"

namespace mdv::terrain {
namespace {

// The point tables go to and from the files in one copy: a TerrainPoint in memory is
// the 32-byte record.
static_assert(sizeof(TerrainPoint) == kPointRecordBytes);
static_assert(std::is_trivially_copyable_v<TerrainPoint>);
constexpr std::size_t kPointChunk = 4096;

}  // namespace

void WriteBytes(std::ostream& out, std::string_view bytes) {
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteExtents(base::BinaryWriter& out, const Extents& e) {
  for (const TerrainPoint* p : {&e.Min, &e.Max}) {
    out.F64(p->X);
    out.F64(p->Y);
    out.F64(p->Z);
    out.F64(p->T);
  }
}

Extents ReadExtents(base::BinaryReader& in) {
  Extents e;
  for (TerrainPoint* p : {&e.Min, &e.Max}) {
    p->X = in.F64();
    p->Y = in.F64();
    p->Z = in.F64();
    p->T = in.F64();
  }
  return e;
}

void WritePointTable(std::ostream& out, std::span<const TerrainPoint> points) {
  // Slot 0 carries no data: zeros, whatever the slot in memory holds.
  static constexpr char kZeros[kPointRecordBytes] = {};
  out.write(kZeros, kPointRecordBytes);
  if (points.size() > 1) {
    out.write(reinterpret_cast<const char*>(points.data() + 1),
              static_cast<std::streamsize>((points.size() - 1) * kPointRecordBytes));
  }
}

void WritePointTable(std::ostream& out, const PointTable& points) {
  static constexpr char kZeros[kPointRecordBytes] = {};
  out.write(kZeros, kPointRecordBytes);
  // The records are put together piece by piece: X, Y, Z from the table, T from its
  // table or the index.
  std::vector<TerrainPoint> part(std::min(kPointChunk, points.size()));
  for (std::size_t done = 1; done < points.size();) {
    const std::size_t k = std::min(part.size(), points.size() - done);
    for (std::size_t j = 0; j < k; ++j) part[j] = points[done + j];
    out.write(reinterpret_cast<const char*>(part.data()),
              static_cast<std::streamsize>(k * kPointRecordBytes));
    done += k;
  }
}

template <class Table>
Table ReadPointTable(base::BinaryReader& in, std::int32_t count) {
  in.CheckCount(count, 0);  // Error 9 for a negative count
  if (count == 0) {
    ZeroFillScope zeros(in);
    in.Skip(kPointRecordBytes);
    return Table(1);
  }
  in.CheckCount(std::int64_t{count} + 1, kPointRecordBytes);
  const std::size_t n = static_cast<std::size_t>(count) + 1;
  Table points;
  points.reserve(n);
  if constexpr (std::is_same_v<Table, PointTable>) {
    PopulatePages(points.XyzData(), n * sizeof(PointXyz));
  } else {
    PopulatePages(points.data(), n * sizeof(TerrainPoint));
  }
  // Appended piece by piece through one small buffer: the table's memory is written
  // once, never cleared first.
  std::vector<TerrainPoint> part(std::min(kPointChunk, n));
  in.Skip(kPointRecordBytes);
  points.push_back(TerrainPoint{});  // slot 0
  for (std::size_t done = 1; done < n;) {
    const std::size_t k = std::min(part.size(), n - done);
    in.PodsInto(part.data(), k);
    if constexpr (std::is_same_v<Table, PointTable>) {
      // A T that is not its index makes the T table.
      for (std::size_t j = 0; j < k; ++j) points.push_back(part[j]);
    } else {
      points.insert(points.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(k));
    }
    done += k;
  }
  return points;
}

template std::vector<TerrainPoint> ReadPointTable(base::BinaryReader&, std::int32_t);
template PointTable ReadPointTable(base::BinaryReader&, std::int32_t);

namespace {

// The extents of points 1.. (slot 0 is none).
template <class Table>
Extents PointExtents(const Table& points) {
  Extents e;
  ResetBounds(e);
  for (std::size_t i = 1; i < points.size(); ++i) ExtendBounds(e, points[i]);
  return e;
}

}  // namespace

void PointList::SaveToBinary(const std::string& File) const {
  // Written beside the target and renamed over it: the old file survives any failure,
  // a value that cannot be saved included.
  base::WriteFileAtomic(File, [&](std::ostream& out) { SaveToStream(out); });
}

void PointList::SaveToStream(std::ostream& out) const { SaveToStream(out, {}); }

void PointList::SaveToStream(std::ostream& out, const std::function<void(std::uint64_t)>& sized) const {
  // Everything but the tables is built in memory first, and the property sets are
  // reckoned before a byte is written, so a value that cannot be saved (a Tag or a
  // property holding an object) fails before. The extents are the points' own,
  // whatever a removal left in Bounds: the reader takes them from the points, so a list
  // saves as it opens.
  base::BinaryWriter head;
  head.I32(Model);
  Extents extents = PointExtents(points_);
  extents.Min.T = bounds_.Min.T;
  extents.Max.T = bounds_.Max.T;
  WriteExtents(head, extents);
  head.VariantValue(Tag);
  head.I32(Color);
  head.F64(Elevation);
  head.I32(Count());
  const PropertyBag& bags = props();
  head.I32(bags.SetCount());
  head.I32(bags.ClassCount());
  const std::uint64_t set_bytes = bags.SetCount() > 0 ? PropertySetsBytes(bags) : 0;
  base::BinaryWriter entries;
  if (bags.ClassCount() > 0) WritePropertyEntries(entries, bags.ClassEntries());

  if (sized) sized(head.Buffer().size() + std::uint64_t{kPointRecordBytes} * points_.size() + set_bytes + entries.Size());
  WriteBytes(out, head.Buffer());
  WritePointTable(out, points_);
  if (bags.SetCount() > 0) StreamPropertySets(out, bags);
  WriteBytes(out, entries.Buffer());
}

void PointList::LoadFromBinary(const std::string& File) {
  const std::string bytes = base::ReadFileBytes(File);
  try {
    LoadFromBytes(bytes);
  } catch (const base::Error& e) {
    throw base::Error(e.number(), e.description() + " in " + File);
  }
}

void PointList::LoadFromBytes(std::string_view bytes) {
  base::BinaryReader in(bytes);
  LoadFromReader(in);
}

void PointList::LoadFromReader(base::BinaryReader& in, SetFindings* found) {
  try {
    const std::int32_t model = in.I32();
    const Extents bounds = ReadExtents(in);
    base::Variant tag = in.VariantValue();
    const std::int32_t color = in.I32();
    const double elevation = in.F64();
    const std::int32_t count = in.I32();
    const std::int32_t set_count = in.I32();
    const std::int32_t entry_count = in.I32();
    // A negative count of an optional table is junk, not an absent table.
    in.CheckCount(set_count, 0);
    in.CheckCount(entry_count, 0);
    PointTable points = ReadPointTable<PointTable>(in, count);
    StoredSets sets;
    if (set_count > 0) sets = ReadPropertySets(in, set_count);
    std::vector<PropertyEntry> entries;
    if (entry_count > 0) entries = ReadPropertyEntries(in, entry_count);

    // Everything read: the list changes only now, so a failed read leaves it whole.
    // The stored X, Y and Z extents are not taken: one damaged byte in them (a Max X
    // of 6.8e7 round points up to 1,040) opened whole and framed the survey as a dot.
    // They are the points' own, as the writer writes them; T is no extent of a place
    // and stays as stored.
    Model = static_cast<cEnumModel>(model);
    bounds_ = PointExtents(points);
    bounds_.Min.T = bounds.Min.T;
    bounds_.Max.T = bounds.Max.T;
    Tag = std::move(tag);
    Color = color;
    Elevation = elevation;
    points_ = std::move(points);
    if (rare_ || !sets.sets.empty() || !entries.empty()) {
      Props().Assign(std::move(sets.sets), std::move(entries), std::move(sets.deleted));
    }
    InvalidateIndex();
    if (found != nullptr) *found = {sets.count_off_at, sets.first_mark_at};
  } catch (const base::Error& e) {
    throw FileReadError(e, base::Say(base::Word::kPointList), in.FileByte(in.Position()));
  }
}

void PointList::WriteProperties(const std::string& File) const { WritePropertyFile(File, props()); }

void PointList::ReadProperties(const std::string& File) { ReadPropertyFile(File, Props()); }

}  // namespace mdv::terrain
