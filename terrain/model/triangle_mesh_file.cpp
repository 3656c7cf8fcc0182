// The triangle-mesh binary file and the property file of a mesh.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/variant.h"
#include "terrain/model/model_file_p.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

// A triangle as the file holds it: the point numbers of V1, V2, V3, then Color and Group.
struct TriangleRecord {
  std::int32_t I1;
  std::int32_t I2;
  std::int32_t I3;
  std::int32_t Color;
  std::int32_t Group;
};
constexpr std::size_t kTriangleRecordBytes = 20;
static_assert(sizeof(TriangleRecord) == kTriangleRecordBytes);
static_assert(std::is_trivially_copyable_v<TriangleRecord>);

constexpr std::size_t kLabelRecordBytes = 44;

// Triangle records are converted through a buffer of this many records, so that a
// large mesh needs neither a record-by-record write nor a file-sized copy.
constexpr std::size_t kTriangleChunk = 4096;

// The point number a vertex's T stands for, rounded half to even. Indexed meshes hold
// whole numbers, which convert exactly without the rounding routine.
std::int32_t PointNumber(double t) {
  if (t >= -2147483648.0 && t <= 2147483647.0) {
    const auto whole = static_cast<std::int32_t>(t);
    if (whole == t) return whole;
  }
  return base::CLng(t);  // Error 6 when it does not fit
}

void WriteRecords(std::ostream& out, const TriangleRecord* records, std::size_t count) {
  out.write(reinterpret_cast<const char*>(records),
            static_cast<std::streamsize>(count * kTriangleRecordBytes));
}

// A triangle record's point number, checked against the point table. The vertex it
// stands for is a copy of that point whose T is the number (the compact triangle):
// the point's own T may be anything (a triangulation keeps the survey numbers
// there), while a save numbers the vertices by their T, so a copied T would scramble
// the mesh at the next save.
std::int32_t CheckedNumber(const std::vector<TerrainPoint>& points, std::int32_t number,
                           std::size_t triangle) {
  // Number 0 is slot 0, the zero point, no vertex: the reader leaves such triangles
  // out before they come here (taking it for one would put a corner at (0, 0, 0)).
  if (number < 1 || static_cast<std::size_t>(number) >= points.size()) {
    throw base::Error(base::kErrSubscript, "Triangle " + std::to_string(triangle) +
                                               " names point " + std::to_string(number) + " of " +
                                               std::to_string(points.size() - 1));
  }
  return number;
}

}  // namespace

void TriangleMesh::SaveToBinary(const std::string& File) {
  // Written beside the target and renamed over it: the old file survives any failure,
  // a vertex number beyond a Long included, and an unindexed mesh keeps it too.
  if (!Indexed()) {
    last_error_code_ = ecMissingData;
    return;
  }
  base::WriteFileAtomic(File, [&](std::ostream& out) { SaveToStream(out); });
}

bool TriangleMesh::Indexed() const {
  if (TriangleCount() == 0) return true;
  const MeshTriangle first = triangles_.reader()[1];
  return !(first.V1.T == 0 && first.V2.T == 0 && first.V3.T == 0);
}

bool TriangleMesh::SaveToStream(std::ostream& out, bool copy_repeated) { return SaveToStream(out, copy_repeated, {}); }

bool TriangleMesh::SaveToStream(std::ostream& out, bool copy_repeated,
                                const std::function<void(std::uint64_t)>& sized) {
  if (!Indexed()) {
    // Nothing to number the vertices by.
    last_error_code_ = ecMissingData;
    return false;
  }
  const MeshTriangleReader triangles = triangles_.reader();
  const std::int32_t t = TriangleCount();

  // A corner whose number an earlier corner of its triangle has (a re-index merges
  // corners within 0.001) is written as a copy of its vertex of its own, appended to
  // the point table: a stored triangle naming one point twice is damage to a reader.
  std::vector<std::pair<std::size_t, TriangleRecord>> split;
  std::vector<TerrainPoint> copies;
  const std::int32_t n = PointCount();
  const std::span<const CompactTriangle> compact = triangles_.compact_triangles();
  for (std::size_t i = 1; copy_repeated && i <= static_cast<std::size_t>(t); ++i) {
    if (!compact.empty()) {
      // A compact triangle's corners are its numbers.
      const CompactTriangle& c = compact[i];
      if (c.I1 != c.I2 && c.I2 != c.I3 && c.I1 != c.I3) continue;
    }
    const MeshTriangle tri = triangles[i];
    TriangleRecord r{PointNumber(tri.V1.T), PointNumber(tri.V2.T), PointNumber(tri.V3.T),
                     tri.Color, tri.Group};
    // Point 0 is no point: a reader leaves such a triangle out whatever its corners.
    if ((r.I1 != r.I2 && r.I2 != r.I3 && r.I1 != r.I3) || r.I1 == 0 || r.I2 == 0 || r.I3 == 0) continue;
    const auto copy = [&](const TerrainPoint& v) {
      if (n + static_cast<std::int64_t>(copies.size()) >= 2147483647) {
        throw base::Error(base::kErrOverflow, "Too many points to save");
      }
      copies.push_back(TerrainPoint{v.X, v.Y, v.Z, 0});
      copies.back().T = static_cast<double>(n) + static_cast<double>(copies.size());
      return static_cast<std::int32_t>(n + static_cast<std::int32_t>(copies.size()));
    };
    if (r.I2 == r.I1) r.I2 = copy(tri.V2);
    if (r.I3 == r.I1 || r.I3 == r.I2) r.I3 = copy(tri.V3);
    split.emplace_back(i, r);
  }

  // Everything but the point and triangle tables is built in memory first, so a value
  // that cannot be saved (an object in Tag or a property) fails before a byte is
  // written. The big tables are streamed: the points straight from memory, the
  // triangles through a small buffer.
  const std::int32_t labels = LabelCount();
  base::BinaryWriter head;
  head.I32(model_);
  head.VariantValue(tag_);
  head.I32(edge_color_);
  head.I32(fill_color_);
  head.I32(group_count_);
  head.I32(t);
  head.I32(n + static_cast<std::int32_t>(copies.size()));
  head.I32(props_.SetCount());
  head.I32(props_.ClassCount());
  head.I32(labels);
  WriteExtents(head, bounds_);

  base::BinaryWriter tail;
  if (props_.SetCount() > 0) WritePropertySets(tail, props_);
  if (props_.ClassCount() > 0) WritePropertyEntries(tail, props_.ClassEntries());
  if (labels > 0) {
    tail.Zeros(kLabelRecordBytes);
    for (std::size_t i = 1; i < labels_.size(); ++i) {
      const ContourLabel& label = labels_[i];
      tail.F64(label.Elevation);
      tail.F64(label.Position.X);
      tail.F64(label.Position.Y);
      tail.F64(label.Position.Z);
      tail.F64(label.Position.T);
      tail.F32(label.Angle);
    }
  }

  {
    if (sized) {
      sized(head.Buffer().size() + kPointRecordBytes * (static_cast<std::uint64_t>(n) + 1 + copies.size()) +
            kTriangleRecordBytes * (static_cast<std::uint64_t>(t) + 1) + tail.Buffer().size());
    }
    WriteBytes(out, head.Buffer());
    WritePointTable(out, points());
    if (!copies.empty()) {
      base::BinaryWriter more;
      for (const TerrainPoint& p : copies) {
        more.F64(p.X);
        more.F64(p.Y);
        more.F64(p.Z);
        more.F64(p.T);
      }
      WriteBytes(out, more.Buffer());
    }
    std::vector<TriangleRecord> chunk(
        std::min<std::size_t>(static_cast<std::size_t>(t) + 1, kTriangleChunk));
    chunk[0] = TriangleRecord{};  // slot 0
    std::size_t filled = 1;
    auto next_split = split.begin();
    for (std::size_t i = 1; i <= static_cast<std::size_t>(t); ++i) {
      if (next_split != split.end() && next_split->first == i) {
        chunk[filled++] = next_split->second;
        ++next_split;
      } else {
        const MeshTriangle tri = triangles[i];
        chunk[filled++] = TriangleRecord{PointNumber(tri.V1.T), PointNumber(tri.V2.T),
                                         PointNumber(tri.V3.T), tri.Color, tri.Group};
      }
      if (filled == chunk.size()) {
        WriteRecords(out, chunk.data(), filled);
        filled = 0;
      }
    }
    WriteRecords(out, chunk.data(), filled);
    WriteBytes(out, tail.Buffer());
  }
  return true;
}

std::int32_t TriangleMesh::UnusedPointCount() const {
  const std::int32_t n = PointCount();
  if (n <= 0) return 0;
  std::vector<std::uint8_t> used(static_cast<std::size_t>(n) + 1, 0);
  const auto use = [&](double v) {
    if (v >= 1 && v <= n) used[static_cast<std::size_t>(v)] = 1;
  };
  const std::size_t t = static_cast<std::size_t>(std::max(TriangleCount(), 0));
  if (const std::span<const CompactTriangle> compact = triangles_.compact_triangles(); !compact.empty()) {
    for (std::size_t i = 1; i <= t; ++i) {
      use(compact[i].I1);
      use(compact[i].I2);
      use(compact[i].I3);
    }
  } else {
    const MeshTriangleReader triangles = triangles_.reader();
    for (std::size_t i = 1; i <= t; ++i) {
      const MeshTriangle tri = triangles[i];
      use(tri.V1.T);
      use(tri.V2.T);
      use(tri.V3.T);
    }
  }
  return static_cast<std::int32_t>(std::count(used.begin() + 1, used.end(), std::uint8_t{0}));
}

// On a read error the mesh keeps the parts it has read whole, in file order: nothing
// when the header (the fields up to Bounds) fails; else the header's fields, then the
// point table, the triangle table, the property bags (sets and entries together) and the
// labels, each replaced only once read and checked in full. The part that failed and
// all later ones are left empty, so every count matches its table and every vertex is
// a copy of the point it names. The edge list is never touched.
bool TriangleMesh::LoadFromBinary(const std::string& File) {
  std::string bytes;
  try {
    bytes = base::ReadFileBytes(File);
  } catch (const std::exception&) {
    last_error_code_ = ecWrongFormat;
    return false;
  }
  return LoadFromBytes(bytes);
}

bool TriangleMesh::LoadFromBytes(std::string_view bytes) {
  base::BinaryReader in(bytes);
  return LoadFromReader(in);
}

bool TriangleMesh::LoadFromReader(base::BinaryReader& in, bool leave_out_repeated) {
  dropped_triangles_ = 0;
  findings_ = ReadFindings{};
  try {

    const std::int32_t model = in.I32();
    base::Variant tag = in.VariantValue();
    const std::int32_t edge_color = in.I32();
    const std::int32_t fill_color = in.I32();
    const std::int32_t group_count = in.I32();
    const std::int32_t t = in.I32();
    const std::int32_t n = in.I32();
    const std::int32_t set_count = in.I32();
    const std::int32_t entry_count = in.I32();
    const std::int32_t label_count = in.I32();
    const Extents bounds = ReadExtents(in);
    for (const std::int32_t count : {t, n, set_count, entry_count, label_count}) {
      in.CheckCount(count, 0);  // Error 9 for a negative count
    }

    model_ = model;
    tag_ = std::move(tag);
    edge_color_ = edge_color;
    fill_color_ = fill_color;
    group_count_ = group_count;
    bounds_ = bounds;
    triangles_.Assign({}, {});
    props_.Clear();
    labels_ = std::vector<ContourLabel>(1);

    const std::size_t points_at = in.Position();
    std::vector<TerrainPoint> table = ReadPointTable(in, n);
    // A vertex without a position cannot be filed by a re-index: it would lose its
    // triangles or be moved. Such a mesh is refused whole.
    for (std::size_t i = 1; i < table.size(); ++i) {
      const TerrainPoint& p = table[i];
      if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) {
        throw base::Error(base::kErrTypeMismatch, "Point " + std::to_string(i) + " is not a number");
      }
    }
    triangles_.Assign(std::move(table), {});
    const std::vector<TerrainPoint>& points = this->points();

    TriangleBuffer tris;
    // By triangle, its group: none held while every group read is 0.
    std::vector<std::int32_t> groups;
    // By stored number, the triangles left out (sized at the first): for naming point 0,
    // and when asked, for naming one point twice.
    std::vector<bool> dropped;
    std::int32_t dropped_count = 0;
    // By point, whether a triangle names it.
    std::vector<std::uint8_t> used(points.size(), 0);
    ReadFindings findings;
    if (t == 0) {
      ZeroFillScope zeros(in);
      in.Skip(kTriangleRecordBytes);
      tris.resize(1);
    } else {
      in.CheckCount(std::int64_t{t} + 1, kTriangleRecordBytes);
      const base::BinaryReader table_start = in;
      const std::size_t table_at = in.Position();
      in.Skip(kTriangleRecordBytes);  // slot 0
      tris.reserve(static_cast<std::size_t>(t) + 1);
      PopulatePages(tris.data(), tris.capacity() * sizeof(CompactTriangle));
      tris.emplace_back();
      // Each vertex is a copy of the point its record names, numbered by it.
      const std::size_t total = static_cast<std::size_t>(t);
      std::vector<TriangleRecord> chunk(std::min(kTriangleChunk, total));
      for (std::size_t done = 0; done < total;) {
        const std::size_t k = std::min(chunk.size(), total - done);
        in.PodsInto(chunk.data(), k);
        for (std::size_t j = 0; j < k; ++j) {
          const TriangleRecord& r = chunk[j];
          const std::size_t number = done + j + 1;
          // Where corner c (0, 1, 2) of this record lies.
          const auto corner_at = [&](int c) {
            return table_at + number * kTriangleRecordBytes + 4 * static_cast<std::size_t>(c);
          };
          const std::int32_t corners[3] = {r.I1, r.I2, r.I3};
          const auto leave_out = [&] {
            if (dropped.empty()) dropped.assign(total + 1, false);
            dropped[number] = true;
          };
          if (r.I1 == 0 || r.I2 == 0 || r.I3 == 0) {
            for (const std::int32_t k : corners) {
              if (k > 0 && static_cast<std::size_t>(k) < used.size()) used[static_cast<std::size_t>(k)] = 1;
            }
            leave_out();
            if (dropped_count++ == 0) findings.dropped_at = corner_at(r.I1 == 0 ? 0 : r.I2 == 0 ? 1 : 2);
            continue;
          }
          int beyond = -1;  // the first corner naming a point beyond the table
          for (int c = 0; c < 3 && beyond < 0; ++c) {
            const std::int32_t k = corners[c];
            if (k >= 1 && static_cast<std::size_t>(k) < points.size()) continue;
            if (!leave_out_repeated) {
              // The failure names the corner that holds the number.
              in = table_start;
              in.Skip(corner_at(c) - table_at);
              CheckedNumber(points, k, number);
            }
            beyond = c;
          }
          for (const std::int32_t k : corners) {
            if (k > 0 && static_cast<std::size_t>(k) < used.size()) used[static_cast<std::size_t>(k)] = 1;
          }
          if (beyond >= 0) {
            // The rest of the TIN reads: the triangle goes, its corner named.
            if (findings.beyond++ == 0) findings.beyond_at = corner_at(beyond);
            leave_out();
            continue;
          }
          if (r.I1 == r.I2 || r.I2 == r.I3 || r.I1 == r.I3) {
            // The corner that names a point an earlier one names.
            if (findings.repeated++ == 0) findings.repeated_at = corner_at(r.I1 == r.I2 ? 1 : 2);
            if (leave_out_repeated) {
              leave_out();
              continue;
            }
          }
          tris.push_back(CompactTriangle{r.I1, r.I2, r.I3, r.Color});
          if (r.Group != 0 || !groups.empty()) {
            if (groups.empty()) groups.assign(tris.size() - 1, 0);
            groups.push_back(r.Group);
          }
        }
        done += k;
      }
    }
    std::vector<TerrainPoint> kept;
    kept.swap(triangles_.EditPoints());  // no triangles yet: nothing to expand
    triangles_.Assign(std::move(kept), std::move(tris), std::move(groups));

    for (std::size_t k = 1; k < used.size(); ++k) {
      if (used[k] == 0 && findings.unused++ == 0) findings.unused_at = points_at + k * kPointRecordBytes;
    }

    StoredSets stored;
    if (set_count > 0) stored = ReadPropertySets(in, set_count);
    std::vector<PropertySet>& sets = stored.sets;
    std::vector<std::int16_t>& deleted = stored.deleted;
    if (!dropped.empty()) {
      // Set i belongs to stored triangle i: the sets of the triangles left out go too,
      // and their marks.
      std::size_t kept_sets = 0;
      for (std::size_t i = 0; i < sets.size(); ++i) {
        if (i + 1 < dropped.size() && dropped[i + 1]) continue;
        if (kept_sets != i) {
          sets[kept_sets] = std::move(sets[i]);
          if (!deleted.empty()) deleted[kept_sets] = deleted[i];
        }
        ++kept_sets;
      }
      sets.resize(kept_sets);
      if (!deleted.empty()) deleted.resize(kept_sets);
    }
    std::vector<PropertyEntry> entries;
    if (entry_count > 0) entries = ReadPropertyEntries(in, entry_count);
    props_.Assign(std::move(sets), std::move(entries), std::move(deleted));

    if (label_count > 0) {
      in.CheckCount(std::int64_t{label_count} + 1, kLabelRecordBytes);
      in.Skip(kLabelRecordBytes);  // slot 0
      std::vector<ContourLabel> labels(static_cast<std::size_t>(label_count) + 1);
      for (std::size_t i = 1; i < labels.size(); ++i) {
        ContourLabel& label = labels[i];
        label.Elevation = in.F64();
        label.Position.X = in.F64();
        label.Position.Y = in.F64();
        label.Position.Z = in.F64();
        label.Position.T = in.F64();
        label.Angle = in.F32();
      }
      labels_ = std::move(labels);
    }
    dropped_triangles_ = dropped_count;
    findings_ = findings;
    return true;
  } catch (const std::exception&) {
    // Every failure is one code: a missing file, bytes ending early, junk, memory.
    last_error_code_ = ecWrongFormat;
    return false;
  }
}

void TriangleMesh::WriteProperties(const std::string& File) const {
  WritePropertyFile(File, props_);
}

void TriangleMesh::ReadProperties(const std::string& File) { ReadPropertyFile(File, props_); }

}  // namespace mdv::terrain
