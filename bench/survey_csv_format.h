#pragma once
// The import format of the benches' survey files: "name;east;north;elevation" lines.

#include "program/commands/import_formats.h"

namespace mdv::bench {

inline commands::ImportFormat SurveyCsvFormat() {
  commands::ImportFormat f;
  f.FormatName = "CSV";
  f.Extension = "CSV";
  f.Separator = ";";
  f.Columns = {{"NAME", 0, 0}, {"EST", 0, 0}, {"NORD", 0, 0}, {"QUOTA", 0, 0}};
  f.ColumnCount = 4;
  f.CrFlag = -1;
  return f;
}

}  // namespace mdv::bench
