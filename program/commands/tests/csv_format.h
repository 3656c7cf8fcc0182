#pragma once
// The survey file layout most command tests import: NAME;EST;NORD;QUOTA, one point a line.

#include <string>
#include <utility>

#include "program/commands/import_formats.h"

namespace mdv::test {

inline commands::ImportFormat CsvFormat(std::string name = "CSV") {
  commands::ImportFormat f;
  f.FormatName = std::move(name);
  f.Extension = "CSV";
  f.Separator = ";";
  f.Columns = {{"NAME", 0, 0}, {"EST", 0, 0}, {"NORD", 0, 0}, {"QUOTA", 0, 0}};
  f.ColumnCount = 4;
  f.CrFlag = -1;
  return f;
}

}  // namespace mdv::test
