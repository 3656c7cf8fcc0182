/*
 * Turns text lines of the form x;y;z into the points of an emptied drawing. The installed handler
 * passes a path to importa_srtm, which reads the whole file and has ReadElevationText parse it
 * into a list of its own. Only once that list holds a point are the undo history and drawing
 * cleared and the list handed to the active mesh, so both refusals return with the project
 * untouched.
 */
#include "program/commands/elevation_text.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {

namespace {

// Plain numbers are read in place; anything else ("10,5", blanks, "12abc") by the
// program's rule for typed numbers.
double Field(std::string_view text) {
  if (!text.empty()) {
    const char c = text.front();
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
      double v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      // The whole field must be consumed, so "12abc" falls through to the slower rule. The finite
      // test matters because from_chars also accepts "-inf", which passes the first-character
      // check.
      if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(v)) return v;
    }
  }
  return program::ToDouble(base::Variant(text));
}

}  // namespace

std::int32_t ReadElevationText(std::string_view text, const ImportLayer& layer, terrain::PointList& points) {
  const base::Variant layer_name(layer.Name);
  const base::Variant visible(static_cast<std::int16_t>(layer.Visible ? 1 : 0));
  const base::Variant locked(static_cast<std::int16_t>(layer.Locked ? 1 : 0));
  std::int32_t n = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // For a last line without a newline this steps past the text's size, which ends the loop after
    // that line is handled.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t a = line.find(';');
    if (a == std::string_view::npos) continue;
    const std::size_t b = line.find(';', a + 1);
    // A third semicolon refuses the line, even a trailing one: "1;2;3;" is skipped while "1;2;3"
    // is kept.
    if (b == std::string_view::npos || line.find(';', b + 1) != std::string_view::npos) continue;
    const double x = Field(line.substr(0, a));
    // For "10;20;5", a is 2 and b is 5, so y takes 2 characters from position 3 and z starts at 6.
    const double y = Field(line.substr(a + 1, b - a - 1));
    const double z = Field(line.substr(b + 1));
    ++n;
    points.AddVertex(x, y, z);
    // Indexes are 1-based, so the count after adding is the new point's index. It differs from n
    // when the list already held points.
    const std::int32_t i = points.Count();
    points.PointProperty(i, "Name", base::Variant(n));
    points.PointProperty(i, "Layer", layer_name);
    points.PointProperty(i, "LayerVisible", visible);
    points.PointProperty(i, "LayerLocked", locked);
  }
  return n;
}

bool importa_srtm(drawing_window::GrafWindow& Graf, const std::string& FileName) {
  workspace::Document& d = Graf.doc();
  PointerScope pointer;
  // Regular files only, so a device such as /dev/zero or a pipe is not read without end.
  // The file is read before the project is emptied for it: one that gives nothing (too
  // large, unreadable, no "x;y;z" line) is said and the project stays.
  std::string text, why;
  if (const int failed = base::ReadRegularFile(FileName, text, why); failed != 0) {
    const std::string said =
        failed == base::kErrOutOfMemory
            ? program::GetLangString(11801, "The file is too large to read:") + " " + FileName + " (" + why + ")"
            : program::GetLangString(12915, "The file") + " " + FileName + " " +
                  program::GetLangString(12917, "could not be read:") + " " + why;
    platform::Host().MessageBox(said, platform::kMbCritical, "Mendrova");
    return false;
  }
  auto points = std::make_shared<terrain::PointList>();
  points->Color = kPalette1;
  ImportLayer layer;
  layer.Name = program::CurrentLayerName;
  // Looks the flags up by name, so the name has to be set first.
  program::LayerFlags(layer.Name, layer.Visible, layer.Locked);
  const std::int32_t n = ReadElevationText(text, layer, *points);
  if (n == 0) {
    platform::Host().MessageBox(program::GetLangString(12692, "The file gives no point: each line must hold x, y and z separated by semicolons.") +
                                    "\r\n" + FileName,
                                platform::kMbExclamation, "Mendrova");
    return false;
  }
  d.Undo_Init();
  d.AzzeraDisegno(false);
  Graf.SetPanel(2, program::GetLangString(10372), 0, 0);
  d.ActiveMesh->pt = points;
  if (n < 3) return true;
  workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  // e refers to the document's own record, so this call updates the document; the array below must
  // be filled after it to give the panel the same numbers.
  points->GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
  const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
  const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
  for (int i = 0; i < 6; ++i) d.Panel().Value(keys[i], base::Variant(values[i]));
  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  d.Panel().Draw();
  d.SetupDTMExtents();
  Graf.Redraw();
  return true;
}

void InstallElevationText(drawing_window::GrafWindow& Graf) {
  // The handler keeps a plain pointer and does not own the window, which must therefore outlive
  // any call to it.
  drawing_window::GrafWindow* g = &Graf;
  g->doc().OnImportSrtm = [g](const std::string& path) { return importa_srtm(*g, path); };
}

}  // namespace mdv::commands
