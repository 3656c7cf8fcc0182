#pragma once
// The symbol table: the built-in point symbols as small vector drawings, in the binary
// layout the library ships (data/symbols/2dsymbols.bin, built by
// tools/build_symbol_table.py). Every array keeps the all-zero element 0 of the file,
// so entity and vertex numbers are the file's 1-based ones.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::symbols {

// Entity types.
enum SymbolEntityType : std::int16_t {
  kSymbolLine = 1,
  kSymbolCircle = 3,    // centre (x1, y1), radius x2
  kSymbolArc = 4,       // centre (x1, y1), radius x2, from y2 to ArcEnd (radians, ccw)
  kSymbolPoint = 5,
  kSymbolClosedPolyline = 7,
  kSymbolPolyline = 8,  // from (x1, y1) through the vertices
};

struct SymbolVertex {
  double x = 0, y = 0, z = 0;
};

struct SymbolEntity {
  double x1 = 0, y1 = 0, z1 = 0;
  double x2 = 0, y2 = 0, z2 = 0;
  std::int16_t type = 0;
  std::int16_t reserved = 0;
  double ArcEnd = 0;
  // Absent (no array in the file) or elements 0..vertex count.
  bool has_vertices = false;
  std::vector<SymbolVertex> vertices;
  std::int32_t VertexCount = 0;
};

struct SymbolRecord {
  std::string Name;      // Italian: the key of lookups and lists
  std::string English;
  std::string Category;  // "TREE", "CAR", "ARC", "PEO", "TOPO", "MISC"
  double xmin = 0, ymin = 0, zmin = 0;
  double xmax = 0, ymax = 0, zmax = 0;
  std::int16_t reserved = 0;
  bool has_entities = false;
  std::vector<SymbolEntity> entities;  // elements 0..EntityCount
  std::int32_t EntityCount = 0;
};

struct SymbolTable {
  // Records 0..count; record 0 is the empty placeholder.
  std::vector<SymbolRecord> records;
  std::int32_t Count() const { return records.empty() ? 0 : static_cast<std::int32_t>(records.size()) - 1; }
};

// Reads the table. Bytes after the last record (the file's padding) are ignored.
// A damaged table throws base::Error (62 when it ends early, 5 when a count or array
// does not fit the layout) and gives nothing.
SymbolTable ReadSymbolTable(std::string_view bytes);
// The bytes of the table, three zero bytes of padding included.
std::string WriteSymbolTable(const SymbolTable& table);

// The shipped file's name inside the data folder.
inline constexpr std::string_view kSymbolTableFile = "symbols/2dsymbols.bin";

}  // namespace mdv::symbols
