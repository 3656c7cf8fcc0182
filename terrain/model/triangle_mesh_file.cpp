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

bool TriangleMesh::SaveToStream(std::ostream& out) {
  if (!Indexed()) {
    // Nothing to number the vertices by.
    last_error_code_ = ecMissingData;
    return false;
  }
  const MeshTriangleReader triangles = triangles_.reader();
  const std::int32_t t = TriangleCount();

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
  head.I32(PointCount());
  head.I32(props_.SetCount());
  head.I32(props_.ClassCount());
  head.I32(labels);
  WriteExtents(head, bounds_);

  base::BinaryWriter tail;
  if (props_.SetCount() > 0) WritePropertySets(tail, props_.Sets());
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
    WriteBytes(out, head.Buffer());
    WritePointTable(out, points());
    std::vector<TriangleRecord> chunk(
        std::min<std::size_t>(static_cast<std::size_t>(t) + 1, kTriangleChunk));
    chunk[0] = TriangleRecord{};  // slot 0
    std::size_t filled = 1;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(t); ++i) {
      const MeshTriangle tri = triangles[i];
      chunk[filled++] = TriangleRecord{PointNumber(tri.V1.T), PointNumber(tri.V2.T),
                                       PointNumber(tri.V3.T), tri.Color, tri.Group};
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

bool TriangleMesh::LoadFromReader(base::BinaryReader& in) {
  dropped_triangles_ = 0;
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

    std::vector<CompactTriangle> tris;
    // By stored number, the triangles left out for naming point 0 (sized at the first).
    std::vector<bool> dropped;
    std::int32_t dropped_count = 0;
    if (t == 0) {
      ZeroFillScope zeros(in);
      in.Skip(kTriangleRecordBytes);
      tris.resize(1);
    } else {
      in.CheckCount(std::int64_t{t} + 1, kTriangleRecordBytes);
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
          if (r.I1 == 0 || r.I2 == 0 || r.I3 == 0) {
            if (dropped.empty()) dropped.assign(total + 1, false);
            dropped[number] = true;
            ++dropped_count;
            continue;
          }
          tris.push_back(CompactTriangle{
              CheckedNumber(points, r.I1, number), CheckedNumber(points, r.I2, number),
              CheckedNumber(points, r.I3, number), r.Color, r.Group, false});
        }
        done += k;
      }
    }
    std::vector<TerrainPoint> kept;
    kept.swap(triangles_.EditPoints());  // no triangles yet: nothing to expand
    triangles_.Assign(std::move(kept), std::move(tris));

    std::vector<PropertySet> sets;
    if (set_count > 0) sets = ReadPropertySets(in, set_count);
    if (dropped_count > 0) {
      // Set i belongs to stored triangle i: the sets of the triangles left out go too.
      std::size_t kept_sets = 0;
      for (std::size_t i = 0; i < sets.size(); ++i) {
        if (i + 1 < dropped.size() && dropped[i + 1]) continue;
        if (kept_sets != i) sets[kept_sets] = std::move(sets[i]);
        ++kept_sets;
      }
      sets.resize(kept_sets);
    }
    std::vector<PropertyEntry> entries;
    if (entry_count > 0) entries = ReadPropertyEntries(in, entry_count);
    props_.Assign(std::move(sets), std::move(entries));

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
