#include "program/commands/import_ascii.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "base/cp1252.h"
#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/import_dialogs.h"
#include "program/drawing_window/graf_window.h"
#include "program/shell/layers.h"
#include "program/shell/number_text.h"
#include "program/shell/progress.h"
#include "program/shell/string_table.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {

namespace {

enum class Role { kIgnore, kName, kEast, kNorth, kElevation, kDescription };

Role RoleOf(std::string_view name) {
  if (base::EqualsNoCase(name, "NAME")) return Role::kName;
  if (base::EqualsNoCase(name, "EST")) return Role::kEast;
  if (base::EqualsNoCase(name, "NORD")) return Role::kNorth;
  if (base::EqualsNoCase(name, "QUOTA")) return Role::kElevation;
  if (base::EqualsNoCase(name, "DESCRIPTION")) return Role::kDescription;
  return Role::kIgnore;
}

// "," or "." as decimal separator; empty or unreadable text gives 0. Plain numbers
// are read in place, anything else as the program reads typed numbers.
double Number(std::string_view text) {
  if (!text.empty()) {
    const char c = text.front();
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      double v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(v)) return v;
    }
  }
  try {
    return program::ToDouble(base::Variant(text));
  } catch (const base::Error&) {
    return 0;
  }
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t more = b < 0x80            ? 0
                             : (b & 0xE0) == 0xC0 ? 1
                             : (b & 0xF0) == 0xE0 ? 2
                             : (b & 0xF8) == 0xF0 ? 3
                                                  : 4;
    if (more == 4) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// Texts of the file: UTF-8 files keep theirs, others are read as Windows-1252.
std::string Text(std::string_view s) {
  return ValidUtf8(s) ? std::string(s) : base::Cp1252ToUtf8(s);
}

struct Record {
  double X = 0, Y = 0, Z = 0;
  std::string_view Name, Description;
};

// Splits `line` at every occurrence of `sep` (letters compared without regard to case).
template <class F>
void Split(std::string_view line, std::string_view sep, bool folded, F&& part) {
  if (sep.empty()) {
    part(line);
    return;
  }
  std::size_t from = 0;
  for (;;) {
    std::size_t at = std::string_view::npos;
    if (!folded) {
      at = line.find(sep, from);
    } else {
      for (std::size_t i = from; i + sep.size() <= line.size(); ++i) {
        if (base::EqualsNoCase(line.substr(i, sep.size()), sep)) {
          at = i;
          break;
        }
      }
    }
    if (at == std::string_view::npos) {
      part(line.substr(from));
      return;
    }
    part(line.substr(from, at - from));
    from = at + sep.size();
  }
}

// The part of `line` from 1-based character `start` on, `length` characters long;
// whatever of it the line holds. Characters, not bytes, where the line is UTF-8.
std::string_view FixedField(std::string_view line, std::int32_t start, std::int32_t length) {
  if (start < 1 || length < 1) return {};
  bool ascii = true;
  for (char ch : line) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii || !ValidUtf8(line)) {
    const auto from = static_cast<std::size_t>(start - 1);
    if (from >= line.size()) return {};
    return line.substr(from, static_cast<std::size_t>(length));
  }
  // Byte offset of each character boundary that matters.
  std::size_t at = 0, begin = line.size(), end = line.size();
  const std::int64_t stop = static_cast<std::int64_t>(start) + length;  // no overflow
  std::int64_t index = 1;
  for (;;) {
    if (index == start) begin = at;
    if (index == stop) {
      end = at;
      break;
    }
    if (at >= line.size()) break;
    ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    ++index;
  }
  return begin >= end ? std::string_view() : line.substr(begin, end - begin);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::int32_t ReadSurveyText(std::string_view text, const ImportFormat& format,
                            const ImportLayer& layer, terrain::PointList& points,
                            const std::function<void(double done)>& progress) {
  std::vector<Role> roles;
  const std::int32_t columns = std::max<std::int32_t>(0, format.ColumnCount);
  for (std::int32_t c = 0; c < columns; ++c) {
    roles.push_back(static_cast<std::size_t>(c) < format.Columns.size()
                        ? RoleOf(format.Columns[static_cast<std::size_t>(c)].name)
                        : Role::kIgnore);
  }
  bool folded = false;
  for (char ch : format.Separator) folded = folded || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z');
  const bool one_per_line = format.CrFlag != 0;
  const base::Variant visible(static_cast<std::int16_t>(layer.Visible ? 1 : 0));
  const base::Variant locked(static_cast<std::int16_t>(layer.Locked ? 1 : 0));
  const base::Variant layer_name(layer.Name);
  std::int32_t added = 0;

  auto add = [&](const Record& r, bool with_layer) {
    ++added;
    points.AddVertex(r.X, r.Y, r.Z, 0);
    const std::int32_t i = points.Count();
    points.PointProperty(i, "Name", base::Variant(r.Name.empty() ? std::to_string(added) : Text(r.Name)));
    if (with_layer) points.PointProperty(i, "Layer", layer_name);
    points.PointProperty(i, "LayerVisible", visible);
    points.PointProperty(i, "LayerLocked", locked);
    if (!r.Description.empty()) points.PointProperty(i, "Dex", base::Variant(Text(r.Description)));
  };
  auto apply = [](Record& r, Role role, std::string_view value) {
    switch (role) {
      case Role::kName: r.Name = value; break;
      case Role::kEast: r.X = Number(value); break;
      case Role::kNorth: r.Y = Number(value); break;
      case Role::kElevation: r.Z = Number(value); break;
      case Role::kDescription: r.Description = value; break;
      case Role::kIgnore: break;
    }
  };

  const double step = static_cast<double>(text.size()) / 100;
  double next_report = step;
  std::size_t pos = 0;
  double done = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && static_cast<unsigned char>(line.front()) == 0xFF)
      line.remove_prefix(std::min<std::size_t>(2, line.size()));
    done += static_cast<double>(line.size());
    if (progress && done >= next_report) {
      progress(done);
      next_report = done + step;
    }
    if (format.Kind != 0) {
      // Fixed columns: one record per line, each field cut out by its start and length.
      Record r;
      for (std::int32_t c = 0; c < columns; ++c) {
        if (static_cast<std::size_t>(c) >= format.Columns.size()) break;
        const ImportColumn& col = format.Columns[static_cast<std::size_t>(c)];
        apply(r, roles[static_cast<std::size_t>(c)], TrimBlanks(FixedField(line, col.start, col.length)));
      }
      add(r, true);
    } else if (one_per_line) {
      Record r;
      std::int32_t c = 0;
      Split(line, format.Separator, folded, [&](std::string_view part) {
        if (c < columns) apply(r, roles[static_cast<std::size_t>(c)], part);
        ++c;
      });
      add(r, true);
    } else if (columns > 0) {
      // Each complete record is added, the line's last one included; values start
      // afresh for every record.
      Record r;
      std::int32_t c = 0;
      Split(line, format.Separator, folded, [&](std::string_view part) {
        apply(r, roles[static_cast<std::size_t>(c)], part);
        if (++c == columns) {
          add(r, false);
          r = Record{};
          c = 0;
        }
      });
    }
  }
  return added;
}

void ImportaFromASCII(GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  platform::HostServices& host = platform::Host();
  const ImportFormat& f = ImportRequest;
  host.SetCursor(platform::Cursor::kHourglass);
  Graf.SetPanel(2, program::GetLangString(10372), 0, 0);
  std::string text;
  {
    std::ifstream file(f.FileName, std::ios::binary);
    if (!file) {
      host.SetCursor(platform::Cursor::kDefault);
      Graf.SetPanel(2, "", 0, 0);
      host.MessageBox(f.FileName + ": " + base::Error(53).what(), platform::kMbCritical, "Mendrova");
      return;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  d.Undo_Add();
  program::ProgressStart(static_cast<double>(text.size()));
  ImportLayer layer;
  layer.Name = program::CurrentLayerName;
  program::LayerFlags(layer.Name, layer.Visible, layer.Locked);
  ReadSurveyText(text, f, layer, *d.ActiveMesh->pt,
                 [](double done) { program::ProgressValue(done); });
  workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  if (d.ActiveMesh->pt->Count() > 0) {
    d.ActiveMesh->pt->GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
    const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
    const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
    for (int i = 0; i < 6; ++i) d.Panel().Value(keys[i], base::Variant(values[i]));
  }
  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  host.SetCursor(platform::Cursor::kDefault);
  d.Panel().Draw();
  d.SetupDTMExtents();
  Graf.Redraw();
}

void Importa(GrafWindow& Graf) {
  fImport dialog;
  platform::Host().ShowForm(dialog, true);
  if (ImportRequest.Extension.empty() || ImportRequest.FileName.empty()) return;
  if (!base::EqualsNoCase(ImportRequest.Extension, "DXF")) {
    ImportaFromASCII(Graf);
  } else if (ImportRequest.CrFlag == -1) {
    Graf.RunSeam("Graf.ImportFromDxf2");
  } else {
    Graf.RunSeam("Graf.ImportFromDXF");
  }
}

}  // namespace mdv::commands
