/*
 * Turns the bytes of a symbol table into records and back. Reading goes from the table to its
 * records, their entities and their vertices, each level taking its fields in file order and
 * checking its counts before they are used as indices. The writer repeats the same field order, so
 * a change to one side needs the same change on the other.
 */
#include "symbols/symbol_table.h"

#include "base/binary_io.h"
#include "base/error.h"

namespace mdv::symbols {

namespace {

// Six doubles, two 16-bit fields and ArcEnd take 60 bytes; the absent array's header takes 2 and
// the vertex count 4.
constexpr std::size_t kMinEntityBytes = 66;   // a line: no vertex array
// The fixed fields, absent array and count take 56 bytes, which leaves 6 for the three empty
// texts.
constexpr std::size_t kMinRecordBytes = 62;   // the empty record
constexpr std::size_t kVertexBytes = 24;

// LoadSymbolTable keeps this error number and puts the file's path before the text.
[[noreturn]] void Damaged(const std::string& what) {
  throw base::Error(base::kErrInvalidCall, "The symbol table is damaged: " + what);
}

// An array header that must be absent or one dimension from 0; the element count, or
// -1 when absent.
std::int32_t ReadArrayHeader(base::BinaryReader& in, std::size_t min_element_bytes) {
  const std::vector<base::ArrayBound> dims = in.ArrayDescriptor();
  if (dims.empty()) return -1;
  if (dims.size() != 1 || dims[0].lower_bound != 0 || dims[0].count < 1) {
    Damaged("an array is not laid out from element 0");
  }
  in.CheckCount(dims[0].count, min_element_bytes);
  return dims[0].count;
}

SymbolEntity ReadEntity(base::BinaryReader& in) {
  SymbolEntity e;
  e.x1 = in.F64();
  e.y1 = in.F64();
  e.z1 = in.F64();
  e.x2 = in.F64();
  e.y2 = in.F64();
  e.z2 = in.F64();
  e.type = in.I16();
  e.reserved = in.I16();
  e.ArcEnd = in.F64();
  const std::int32_t n = ReadArrayHeader(in, kVertexBytes);
  if (n >= 0) {
    e.has_vertices = true;
    e.vertices.resize(static_cast<std::size_t>(n));
    for (SymbolVertex& v : e.vertices) {
      v.x = in.F64();
      v.y = in.F64();
      v.z = in.F64();
    }
  }
  e.VertexCount = in.I32();
  // Element 0 is a placeholder, so an array of 4 elements allows counts 0 to 3, and an absent one
  // only 0. DrawSymbol relies on this when it indexes up to the count.
  if (e.VertexCount < 0 || e.VertexCount > (n > 0 ? n - 1 : 0)) {
    Damaged("a vertex count exceeds its array");
  }
  return e;
}

SymbolRecord ReadRecord(base::BinaryReader& in) {
  SymbolRecord r;
  r.Name = in.Text();
  r.English = in.Text();
  r.Category = in.Text();
  r.xmin = in.F64();
  r.ymin = in.F64();
  r.zmin = in.F64();
  r.xmax = in.F64();
  r.ymax = in.F64();
  r.zmax = in.F64();
  r.reserved = in.I16();
  const std::int32_t n = ReadArrayHeader(in, kMinEntityBytes);
  if (n >= 0) {
    r.has_entities = true;
    r.entities.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) r.entities.push_back(ReadEntity(in));
  }
  r.EntityCount = in.I32();
  if (r.EntityCount < 0 || r.EntityCount > (n > 0 ? n - 1 : 0)) {
    Damaged("an entity count exceeds its array");
  }
  return r;
}

// The callers write the elements whatever `present` says, so an absent array must go with an empty
// vector.
void WriteArrayHeader(base::BinaryWriter& out, bool present, std::size_t count) {
  if (!present) {
    out.AbsentArray();
    return;
  }
  out.ArrayDescriptor(static_cast<std::int32_t>(count), 0);
}

}  // namespace

SymbolTable ReadSymbolTable(std::string_view bytes) {
  base::BinaryReader in(bytes);
  const std::int32_t count = in.I32();
  if (count < 0) Damaged("the symbol count is negative");
  // Record 0 is stored as well, hence the extra one, added in 64 bits because the largest 32-bit
  // count would overflow. The check comes before the reserve, so a damaged count is not used to
  // size memory.
  in.CheckCount(static_cast<std::int64_t>(count) + 1, kMinRecordBytes);
  SymbolTable table;
  table.records.reserve(static_cast<std::size_t>(count) + 1);
  for (std::int32_t i = 0; i <= count; ++i) table.records.push_back(ReadRecord(in));
  return table;
}

std::string WriteSymbolTable(const SymbolTable& table) {
  base::BinaryWriter out;
  out.I32(table.Count());
  for (const SymbolRecord& r : table.records) {
    out.Text(r.Name);
    out.Text(r.English);
    out.Text(r.Category);
    for (double v : {r.xmin, r.ymin, r.zmin, r.xmax, r.ymax, r.zmax}) out.F64(v);
    out.I16(r.reserved);
    WriteArrayHeader(out, r.has_entities, r.entities.size());
    for (const SymbolEntity& e : r.entities) {
      for (double v : {e.x1, e.y1, e.z1, e.x2, e.y2, e.z2}) out.F64(v);
      out.I16(e.type);
      out.I16(e.reserved);
      out.F64(e.ArcEnd);
      WriteArrayHeader(out, e.has_vertices, e.vertices.size());
      for (const SymbolVertex& v : e.vertices) {
        out.F64(v.x);
        out.F64(v.y);
        out.F64(v.z);
      }
      out.I32(e.VertexCount);
    }
    out.I32(r.EntityCount);
  }
  out.Zeros(3);
  return out.Take();
}

}  // namespace mdv::symbols
