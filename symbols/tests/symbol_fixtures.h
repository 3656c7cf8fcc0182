#pragma once
// Helpers of the symbol tests: the shipped table, small tables written on the spot,
// and a canvas stand-in that records what it is asked.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/object.h"
#include "base/text_case.h"
#include "symbols/resource.h"
#include "symbols/symbol_table.h"
#include "mdv_test_paths.h"

namespace mdv::symbols::testing {

inline std::string ShippedPath() { return MDV_SOURCE_DIR "/data/symbols/2dsymbols.bin"; }
inline const std::string& ShippedBytes() {
  static const std::string bytes = base::ReadFileBytes(ShippedPath());
  return bytes;
}

// The error number `f` throws, 0 when it throws none.
template <class F>
int ErrorOf(F&& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.number();
  }
  return 0;
}

// A file in the temporary folder, removed with the object.
class TempFile {
 public:
  TempFile(const std::string& name, std::string_view bytes)
      : path_((std::filesystem::temp_directory_path() /
               (name + "_" + std::to_string(::getpid()) + ".bin"))
                  .string()) {
    base::WriteFileAtomic(path_, bytes);
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes the library load `path` (the shipped table when empty) for one test.
class TableScope {
 public:
  explicit TableScope(std::string path = ShippedPath()) { SetSymbolTableFile(std::move(path)); }
  ~TableScope() { SetSymbolTableFile(ShippedPath()); }
};

// Entities for hand-made tables.
inline SymbolEntity Line(double x1, double y1, double x2, double y2) {
  SymbolEntity e;
  e.type = kSymbolLine;
  e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
  return e;
}
inline SymbolEntity Shape(std::int16_t type, double x1, double y1, double x2, double y2,
                          double arc_end = 0) {
  SymbolEntity e;
  e.type = type;
  e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2, e.ArcEnd = arc_end;
  return e;
}
inline SymbolEntity Polyline(std::vector<SymbolVertex> pts) {
  SymbolEntity e;
  e.type = kSymbolPolyline;
  e.x1 = pts[0].x, e.y1 = pts[0].y;
  e.x2 = pts.back().x, e.y2 = pts.back().y;
  e.has_vertices = true;
  e.vertices.push_back({});
  e.vertices.insert(e.vertices.end(), pts.begin(), pts.end());
  e.VertexCount = static_cast<std::int32_t>(pts.size());
  return e;
}
inline SymbolRecord Record(std::string name, std::vector<SymbolEntity> entities) {
  SymbolRecord r;
  r.Name = std::move(name);
  r.English = "x";
  r.Category = "MISC";
  r.xmin = r.ymin = -1;
  r.xmax = r.ymax = 1;
  r.has_entities = true;
  r.entities.push_back({});
  r.entities.insert(r.entities.end(), entities.begin(), entities.end());
  r.EntityCount = static_cast<std::int32_t>(entities.size());
  return r;
}
inline std::string TableBytes(std::vector<SymbolRecord> records) {
  SymbolTable t;
  t.records.push_back({});
  for (auto& r : records) t.records.push_back(std::move(r));
  return WriteSymbolTable(t);
}

struct Call {
  std::string name;
  std::vector<base::Variant> args;
};

// Answers to every member name (or only to those of `only`), records each call and
// counts the lookups of each name.
class RecordingCanvas : public base::Object {
 public:
  explicit RecordingCanvas(std::vector<std::string> only = {}) : only_(std::move(only)) {}

  int GetMemberId(std::string_view name) const override {
    const std::string folded = base::FoldCase(name);
    ++lookups[folded];
    if (!only_.empty() &&
        std::none_of(only_.begin(), only_.end(),
                     [&](const std::string& n) { return base::FoldCase(n) == folded; })) {
      return base::kNoMember;
    }
    const auto it = std::find(names_.begin(), names_.end(), std::string(name));
    if (it != names_.end()) return static_cast<int>(it - names_.begin());
    names_.emplace_back(name);
    return static_cast<int>(names_.size()) - 1;
  }
  base::Variant Invoke(int id, base::InvokeKind, std::span<base::Variant> args) override {
    calls.push_back({names_.at(static_cast<std::size_t>(id)), {args.begin(), args.end()}});
    return {};
  }

  std::vector<Call> calls;
  mutable std::map<std::string, int> lookups;

 private:
  std::vector<std::string> only_;
  mutable std::vector<std::string> names_;
};

}  // namespace mdv::symbols::testing
