#pragma once
// Private to the terrain library: the records that the point-list file, the mesh file
// and the property file share (point tables, extents, property tables), written and
// read by one implementation for PointList and TriangleMesh.
//
// Every table is written with its empty slot 0 first (zero bytes, the empty set, the
// empty entry) and read back with slot 0 parsed and dropped. A set's own entry table
// carries an array descriptor (u16 0 for a set without entries).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/binary_io.h"
#include "base/error.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/point_table.h"
#include "terrain/model/property_bag.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

// A point record in the files: X, Y, Z, T as f64.
constexpr std::size_t kPointRecordBytes = 32;

// Bytes as they stand, for the streamed writes.
void WriteBytes(std::ostream& out, std::string_view bytes);

// Bounds as eight f64: Min X, Y, Z, T, then Max X, Y, Z, T.
void WriteExtents(base::BinaryWriter& out, const Extents& e);
Extents ReadExtents(base::BinaryReader& in);

// A point table in memory (slot 0, then points 1..n) as n + 1 records of 32 bytes,
// slot 0 written as zeros, streamed straight from the table without a copy.
void WritePointTable(std::ostream& out, std::span<const TerrainPoint> points);
// The same bytes from a list's table.
void WritePointTable(std::ostream& out, const PointTable& points);
// Reads `count` + 1 point records; slot 0 comes back zero. A table of count 0 may be cut
// short by the end of the bytes. Throws base::Error for a negative count and for bytes
// that end inside the table.
// Table: std::vector<TerrainPoint> or PointTable.
template <class Table = std::vector<TerrainPoint>>
Table ReadPointTable(base::BinaryReader& in, std::int32_t count);

// Writes slot 0 and then every set / entry. Throws base::Error (5) for a value holding
// an object, as the Variant writer does; the writer may then hold a partial table.
void WritePropertySets(base::BinaryWriter& out, const PropertyBag& bag);
// The same table streamed into `out` through a small window, and before it the bytes it
// will take, reckoned without them (reporting quietly: 0 to 1). A survey's names are
// hundreds of MB: put together whole first, they were the largest fresh memory of a
// save. PropertySetsBytes throws where WritePropertySets would, so a value that cannot
// be saved fails before a byte goes out.
std::uint64_t PropertySetsBytes(const PropertyBag& bag);
void StreamPropertySets(std::ostream& out, const PropertyBag& bag);
void WritePropertyEntries(base::BinaryWriter& out, const std::vector<PropertyEntry>& entries);

// Reads `count` + 1 records and returns records 1..count. A table of count 0 may be
// cut short by the end of the bytes (its slot 0 read as zeros). Throws base::Error for
// a negative count, a set whose Count names entries its table does not hold, junk
// values, and bytes that end inside a record.
struct StoredSets {
  std::vector<PropertySet> sets;
  std::vector<std::int16_t> deleted;  // their Deleted marks; empty when none is set
  // What the writer never writes, where `in` read it (0: nowhere): the first set whose
  // table does not begin at subscript 0 or counts other entries than it holds; the
  // Deleted mark of slot 0 (which the reader passes over) when it is not 0.
  std::size_t count_off_at = 0;
  std::size_t first_mark_at = 0;
};
StoredSets ReadPropertySets(base::BinaryReader& in, std::int32_t count);
std::vector<PropertyEntry> ReadPropertyEntries(base::BinaryReader& in, std::int32_t count);

// The property file of a bag: set count, entry count, then both tables, empty ones
// included. Writing replaces the file through a temporary file beside it; nothing is
// replaced when a value cannot be saved. Reading replaces both tables of `bag` only
// when the whole file reads; errors (base::Error) reach the caller.
void WritePropertyFile(const std::string& path, const PropertyBag& bag);
void ReadPropertyFile(const std::string& path, PropertyBag& bag);

// The error `e` of a reader, with the file and the byte where reading stopped.
base::Error FileReadError(const base::Error& e, const std::string& path, std::size_t at);

// While alive, reads past the end of `in` take the missing bytes as zeros: for the
// slot 0 of a table without records, which a file may leave out altogether.
class ZeroFillScope {
 public:
  explicit ZeroFillScope(base::BinaryReader& in) : in_(in), was_(in.ZeroFillPastEnd()) {
    in_.SetZeroFillPastEnd(true);
  }
  ~ZeroFillScope() { in_.SetZeroFillPastEnd(was_); }
  ZeroFillScope(const ZeroFillScope&) = delete;
  ZeroFillScope& operator=(const ZeroFillScope&) = delete;

 private:
  base::BinaryReader& in_;
  bool was_;
};

}  // namespace mdv::terrain
