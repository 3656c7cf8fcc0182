/*
 * Shows a document's models, sections and drawn lines in a tree and their data in editable grids,
 * and writes the edited cells back. LoadObject and LoadObjects build the tree with keys that carry
 * an object's place. TV_NodeClick decodes a key into shown_, fills one grid and shows its panel,
 * and the apply buttons look the object up again from shown_. An apply checks the cells first,
 * then records an undo step, then changes the data. Points are rebuilt as a new list, taking from
 * a stored point what its cells did not change. loading_ keeps fills from counting as edits, and
 * changed_ guards unsaved point edits.
 */
#include "program/commands/data_browser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "program/commands/command_helpers.h"
#include "program/commands/palette.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/printing.h"
#include "program/services/frame.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/shown_number.h"
#include "program/services/typed_number.h"
#include "program/workspace/document.h"
#include "program/workspace/drawing_object.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using terrain::PointList;

const char* const kTrueText = "True";

double NumberOf(const base::Variant& v) {
  if (v.IsEmpty()) return 0;
  try {
    return v.ToDouble();
  } catch (const base::Error&) {
    return program::ToDouble(v);
  }
}

// "00": at least two digits.
std::string Two(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Row 3 with the name "P7" gives "3) P7". InsertAtEnd reads the leading number back from this
// text, so the number has to stay in front.
std::string RowLabel(int row, std::string_view name) {
  return std::to_string(row) + ") " + std::string(name);
}

// The position in this array is the type code stored in a point, so the order is part of the data.
// PointsBeforeEdit and DefaultRow also rely on the first entry.
constexpr std::int32_t kTypeTexts[4] = {10255, 10260, 10261, 10180};

// Only the whole numbers 0 to 3 have a text: 2 gives the third name, while 2.5, 4 or -1 give an
// empty cell.
std::string TypeText(const base::Variant& type, const TypeNames& names) {
  if (type.IsEmpty()) return {};
  const double t = NumberOf(type);
  if (t != std::floor(t) || t < 0 || t > 3) return {};
  return names[static_cast<std::size_t>(t)];
}

// The code of a type text; -1 for another text.
int TypeCode(std::string_view text, const TypeNames& names) {
  for (int i = 0; i < 4; ++i) {
    if (text == names[static_cast<std::size_t>(i)]) return i;
  }
  return -1;
}

// On is 1, not -1: PointRowTexts shows the excluded mark only for a "prj" that equals 1.
std::int16_t IntegerFlag(bool on) { return on ? 1 : 0; }

// Every digit of a coordinate: the shortest "." text that reads back as the same
// double, never an exponent.
std::string EveryDigitText(double v) {
  // Fixed notation can be long: the largest double has 309 digits before the point, and the
  // smallest need over 320 places after it. 400 characters hold both.
  char buf[400];
  const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return error == std::errc() ? std::string(buf, end) : NumText(v);
}

// The coordinate a cell of a grid shows, as (row, column) -> its point's value; false
// for a cell that shows none.
using ShownCoordinate = std::function<bool(int row, int col, double& value)>;

// A whole grid's ";" lines. A coordinate cell that still shows its point's value goes
// out with every digit of it, whatever the display's decimals: the file is data, not
// the picture of the grid.
std::string CsvText(platform::FlexGrid& grid, const ShownCoordinate& coordinate = {}) {
  std::string text;
  for (int r = 0; r < grid.Rows(); ++r) {
    std::string line;
    for (int c = 0; c < grid.Cols(); ++c) {
      if (c > 0) line += ';';
      const std::string_view cell = grid.TextMatrix(r, c);
      double v = 0;
      // Comparing with NumText tells an untouched cell from an edited one. A value of 1234.5678
      // shown as 1234.57 is written as 1234.5678, while a cell the user changed goes out as typed.
      // Row 0 holds headings and is never asked for a coordinate.
      if (r > 0 && coordinate && coordinate(r, c, v) && cell == NumText(v)) {
        line += EveryDigitText(v);
      } else {
        line += cell;
      }
    }
    line += "\r\n";
    // The grid's texts are UTF-8 and the file is written in code page 1252, so the conversion
    // comes after the whole line is put together.
    text += base::Utf8ToCp1252(line);
  }
  return text;
}

// The one browser of the program. Being a function's static, it is created on first use and keeps
// the window until OpenDataBrowser replaces it.
std::unique_ptr<frmGrid>& OpenGrid() {
  static std::unique_ptr<frmGrid> current;
  return current;
}

// The symbol names the main window loaded; none while there is no main window.
const std::vector<std::string>& FrameSymbolNames() {
  static const std::vector<std::string> none;
  const program::Frame* frame = program::CurrentFrame();
  return frame != nullptr ? frame->SymbolNames : none;
}

}  // namespace

// Looked up from the string table, so callers take the four names once and reuse them for their
// rows.
TypeNames PointTypeNames() {
  TypeNames names;
  for (int i = 0; i < 4; ++i) names[static_cast<std::size_t>(i)] = L(kTypeTexts[i]);
  return names;
}

// The value 255 gives "&H000000FF&" after five spaces. The cast to unsigned makes a negative
// colour print as its eight hex digits, and ReadColor skips the spaces when it reads the text
// back.
std::string FormatColor(std::int32_t clr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "     &H%08X&", static_cast<unsigned>(clr));
  return buf;
}

// Accepts the form FormatColor writes, with leading blanks and the closing "&", as well as a
// decimal number. Text without a readable number ends up as whatever Val and WholeOf make of it,
// not as an error.
std::int32_t ReadColor(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::int64_t v = 0;
  if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
    std::uint32_t u = 0;
    int digits = 0;
    // Eight digits fill the 32 bits exactly, so the shift cannot lose any. The closing "&" or
    // another character that is no hex digit ends the number earlier.
    for (std::size_t i = 2; i < text.size() && digits < 8; ++i, ++digits) {
      const char ch = text[i];
      int d = -1;
      if (ch >= '0' && ch <= '9') d = ch - '0';
      else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
      else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
      if (d < 0) break;
      u = (u << 4) | static_cast<std::uint32_t>(d);
    }
    // Through a signed 32-bit value, so that "&H80000005&" becomes negative and takes the branch
    // below.
    v = static_cast<std::int32_t>(u);
  } else {
    v = WholeOf(base::Val(text));
  }
  // A negative colour keeps its top bit and its low byte, the form Windows uses for a system
  // colour index: "&H80000005&" stays 0x80000005, and "-1" becomes 0x800000FF.
  if (v < 0) return static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(v & 0xFF));
  return static_cast<std::int32_t>(v);
}

// Skips one leading letter and reads the rest as a number: "D07" gives 7. A key with nothing after
// the letter, or with anything but digits there, gives -1, which Model and ObjectList answer with
// nothing.
int KeyNumber(std::string_view first_part) {
  if (first_part.size() < 2) return -1;
  int n = 0;
  for (std::size_t i = 1; i < first_part.size(); ++i) {
    const char ch = first_part[i];
    if (ch < '0' || ch > '9') return -1;
    // Stops before the multiplication could overflow: from at most 100000000 the next step reaches
    // at most 1000000009, which still fits an int.
    if (n > 100000000) return -1;
    n = n * 10 + (ch - '0');
  }
  return n;
}

// Undoes the mark SectionRowName adds: "P4-b" gives "P4". A name typed without the mark is taken
// as it is.
std::string SectionPointName(std::string_view cell) {
  if (cell.size() >= 2 && cell.substr(cell.size() - 2) == "-b") cell.remove_suffix(2);
  return std::string(cell);
}


// --- Points grid -----------------------------------------------------------------------

void PointRowTexts(const PointList& pt, std::int32_t index, int row, const TypeNames& types,
                   std::vector<std::string>& cells) {
  // The texts of one point's row, with a column left empty where the point lacks the attribute.
  // PointsFromGrid calls this again to learn what a row showed, so a change in how a cell is
  // written has to keep serving both uses.
  cells.assign(kPointColumns, std::string());
  double x = 0, y = 0, z = 0;
  pt.GetPoint(index, x, y, z);
  const std::string name = VariantText(pt.PointProperty(index, "Name"));
  cells[kPcRow] = RowLabel(row, name);
  cells[kPcName] = name;
  cells[kPcX] = NumText(x);
  cells[kPcY] = NumText(y);
  cells[kPcZ] = NumText(z);
  cells[kPcType] = TypeText(pt.PointProperty(index, "Type"), types);
  cells[kPcDex] = VariantText(pt.PointProperty(index, "Dex"));
  // Read and formatted again, so a colour stored as a decimal number and one stored as hex text
  // look alike in the grid.
  cells[kPcColor] = FormatColor(ReadColor(VariantText(pt.PointProperty(index, "Color"))));
  // Symbol numbers start at 1. Zero, or a number past the loaded names, leaves the cell empty, and
  // PointsFromGrid then keeps the stored number as long as the cell is not edited.
  const std::int32_t simb = WholeOf(NumberOf(pt.PointProperty(index, "Simb")));
  const std::vector<std::string>& symbols = FrameSymbolNames();
  if (simb > 0 && static_cast<std::size_t>(simb) <= symbols.size())
    cells[kPcSymbol] = symbols[static_cast<std::size_t>(simb) - 1];
  const double scale = NumberOf(pt.PointProperty(index, "SimbScale"));
  if (scale > 0) cells[kPcSymbolScale] = NumText(scale);
  if (NumberOf(pt.PointProperty(index, "prj")) == 1) cells[kPcExcluded] = kTrueText;
  cells[kPcLayer] = VariantText(pt.PointProperty(index, "Layer"));
  cells[kPcSymbolLayer] = VariantText(pt.PointProperty(index, "SimbLay"));
}

// The numbers of grid `g`'s columns `cols` (each with what it holds) through the one
// number check, rows 1.. on: a cell that still shows the number it was filled with
// gives that number to the bit (program::CellNumber). Rows never shown (`RowPending`)
// hold their points as they were and read 0 here. Nothing after the box that refuses
// the first, naming its column and row; else the numbers row by row, `cols` in order.
using GridColumns = std::initializer_list<std::pair<int, program::TypedKind>>;
std::optional<std::vector<double>> GridNumbers(platform::FlexGrid& g, GridColumns cols) {
  std::vector<double> numbers;
  numbers.reserve(static_cast<std::size_t>(std::max(g.Rows() - 1, 0)) * cols.size());
  for (int r = 1; r < g.Rows(); ++r) {
    for (const auto& [c, kind] : cols) {
      if (g.RowPending(r)) {
        // The zero holds the place: the number of row r and the k-th column, k from 0, sits at (r
        // - 1) * columns + k. With three columns, row 3 starts at 6, which is what ApplyVertexRows
        // counts on.
        numbers.push_back(0);
        continue;
      }
      const std::string field = std::string(g.TextMatrix(0, c)) + " " + std::to_string(r);
      const std::optional<double> v = program::CellNumber(field, g, r, c, kind);
      // The first refused cell ends the check, so callers get either a full set of numbers or none
      // and can stop before they change anything.
      if (!v) return std::nullopt;
      numbers.push_back(*v);
    }
  }
  return numbers;
}

// Sets up the rows without their texts, which are filled when a row is first needed, so a large
// survey opens quickly. A null list leaves the headings alone. The grid's redraw state is put back
// as it was found.
void FillPointsGrid(platform::FlexGrid& grid, const std::shared_ptr<PointList>& pt) {
  const bool redraw = grid.Redraw();
  grid.Redraw(false);
  grid.Rows(1);  // the headings stay; formats and marks of old rows go with them
  grid.Cols(kPointColumns);
  const std::int32_t n = pt ? pt->Count() : 0;
  grid.Rows(n + 1);
  // Row data is the point's number and goes with the row when others are inserted or removed.
  // Later code finds a row's point through it, not through the row number.
  for (int r = 1; r <= n; ++r) grid.RowData(r, r);
  // Held weakly, so the fill callback does not keep the point list alive by itself.
  std::weak_ptr<PointList> weak = pt;
  grid.FillRowsOnDemand(1, n, [weak, types = PointTypeNames()](platform::FlexGrid& g, int row) {
    const std::shared_ptr<PointList> list = weak.lock();
    // A row without row data is one the user added. It has no point behind it and must not be
    // overwritten from the list.
    if (!list || !g.HasRowData(row)) return;
    const std::int32_t index = g.RowData(row);
    if (index < 1 || index > list->Count()) return;
    std::vector<std::string> cells;
    PointRowTexts(*list, index, row, types, cells);
    for (int c = 0; c < kPointColumns && c < g.Cols(); ++c) g.TextMatrix(row, c, cells[static_cast<std::size_t>(c)]);
    double xyz[3] = {};
    list->GetPoint(index, xyz[0], xyz[1], xyz[2]);
    // Written after the plain texts: ShowNumber lets the cell keep its full number, which
    // GridNumbers and PointsFromGrid later get back instead of the rounded text.
    for (int k = 0; k < 3; ++k) program::ShowNumber(g, row, kPcX + k, xyz[k]);
  });
  grid.Redraw(redraw);
}

// Returns the message to show, or an empty text when the grid may be applied. Layers are reported
// before types, each with its row number.
std::string CheckPointsGrid(platform::FlexGrid& grid, const PointList& old) {
  std::string type_lines, layer_lines;
  const TypeNames types = PointTypeNames();
  // A box naming a million rows could not be read or closed: the first ones and a count.
  constexpr int kNamed = 20;
  int type_count = 0, layer_count = 0;
  for (int r = 1; r < grid.Rows(); ++r) {
    // An empty cell is refused where the user emptied it or left a new row without it:
    // a point that never had a type or layer (an imported survey's) shows it empty and
    // keeps it so.
    const std::int32_t i = grid.HasRowData(r) ? grid.RowData(r) : 0;
    const bool stored = i >= 1 && i <= old.Count();
    bool type_empty = false, layer_empty = false;
    // A row that was never shown cannot have been emptied by the user, so it passes without being
    // read.
    if (!grid.RowPending(r)) {
      type_empty = grid.TextMatrix(r, kPcType).empty() &&
                   !(stored && TypeText(old.PointProperty(i, "Type"), types).empty());
      layer_empty = grid.TextMatrix(r, kPcLayer).empty() &&
                    !(stored && VariantText(old.PointProperty(i, "Layer")).empty());
    }
    // The counter goes up for each refused row, while the text grows for the first 20 only: 25
    // empty types name 20 rows and then add " ... (25)".
    if (type_empty && ++type_count <= kNamed) type_lines += L(10252) + " " + std::to_string(r) + L(10251) + " ";
    if (layer_empty && ++layer_count <= kNamed) layer_lines += L(10250) + " " + std::to_string(r) + L(10251) + " ";
  }
  if (type_count > kNamed) type_lines += " ... (" + std::to_string(type_count) + ")";
  if (layer_count > kNamed) layer_lines += " ... (" + std::to_string(layer_count) + ")";
  if (type_lines.empty() && layer_lines.empty()) return {};
  return L(10253) + " \r\n" + layer_lines + "\r\n" + type_lines;
}

// One name, one place: a name typed in a row (a new row's, or one the user changed)
// that another row holds is refused, naming it and its row; names the survey already
// held twice stay as they were. Empty when every typed name is free.
std::string HeldNameInGrid(platform::FlexGrid& grid, const PointList& old) {
  // The name a row's point holds in the list, or nothing for a row the user added.
  const auto stored = [&](int r) -> std::optional<std::string> {
    const std::int32_t i = grid.HasRowData(r) ? grid.RowData(r) : 0;
    if (i < 1 || i > old.Count()) return std::nullopt;
    return Trimmed(VariantText(old.PointProperty(i, "Name")));
  };
  // Two passes: the first counts the names of the rows and notes which were typed, the second
  // refuses a typed name counted more than once. If the survey holds "A" twice, that passes, but
  // renaming a third row to "A" is refused.
  std::unordered_map<std::string, int> rows_named;
  std::vector<int> typed;
  for (int r = 1; r < grid.Rows(); ++r) {
    const std::optional<std::string> was = stored(r);
    // A row not shown yet takes its name from the list, since its cells are still empty. Names are
    // trimmed on both sides, so added blanks do not make a new name.
    std::string name = grid.RowPending(r) && was ? *was : Trimmed(grid.TextMatrix(r, kPcName));
    // Rows without a name are not counted, so any number of them may exist side by side.
    if (name.empty()) continue;
    if (!was || name != *was) typed.push_back(r);
    ++rows_named[std::move(name)];
  }
  for (const int r : typed) {
    const std::string name = Trimmed(grid.TextMatrix(r, kPcName));
    if (rows_named[name] > 1)
      return "\"" + name + "\" (" + std::to_string(r) + ") " +
             GetLangString(17170, "is the name of another point of the survey: nothing is changed.");
  }
  return {};
}

// Builds a new list with one point per grid row, in row order, and leaves `old` untouched. Removed
// rows are simply missing from it. Command2_Click runs the checks before calling this, since here
// a cell's text is converted without refusing it.
std::shared_ptr<PointList> PointsFromGrid(platform::FlexGrid& grid, const PointList& old) {
  auto list = std::make_shared<PointList>();
  list->Model = old.Model;
  list->Elevation = old.Elevation;
  for (const terrain::PropertyEntry& e : old.ClassProperties()) list->ClassProperty(e.Key, e.Value);
  const std::vector<std::string>& symbols = FrameSymbolNames();
  const TypeNames types = PointTypeNames();
  std::vector<std::string> shown;
  for (int r = 1; r < grid.Rows(); ++r) {
    std::int32_t from = grid.HasRowData(r) ? grid.RowData(r) : 0;
    // Row data that does not name a point of `old` makes the row count as new.
    if (from < 1 || from > old.Count()) from = 0;
    double ox = 0, oy = 0, oz = 0;
    if (from > 0) old.GetPoint(from, ox, oy, oz);
    if (from > 0 && grid.RowPending(r)) {
      // Never shown, so never edited: the point as it was.
      list->AddVertex(ox, oy, oz, 0);
      // Row r is point r of the new list, because each row before it has added exactly one point.
      CopyPointProperties(old, from, *list, r);
      continue;
    }
    // A coordinate cell that still shows its number keeps every digit of it.
    auto coord = [&](int col) {
      if (const std::optional<double> kept = grid.KeptNumber(r, col)) return *kept;
      return program::ToDouble(base::Variant(grid.TextMatrix(r, col)));
    };
    // KeptNumber gives the exact number behind an untouched cell; an edited one is read from its
    // text. A coordinate displayed with two decimals therefore does not lose the rest on an apply.
    const double x = coord(kPcX), y = coord(kPcY), z = coord(kPcZ);
    list->AddVertex(x, y, z, 0);
    const std::int32_t i = list->Count();
    // The values for a new point. A stored point without a visibility flag also counts as visible,
    // so a missing flag does not hide it.
    bool visible = true, locked = false, symbol_visible = true, symbol_locked = false;
    if (from > 0) {
      // Copied before the cells are looked at, so that the changed cells below overwrite the
      // copies and properties without a column survive.
      CopyPointProperties(old, from, *list, i);
      const base::Variant v = old.PointProperty(from, "LayerVisible");
      if (!v.IsEmpty()) visible = NumberOf(v) != 0;
      locked = NumberOf(old.PointProperty(from, "LayerLocked")) != 0;
      const base::Variant sv = old.PointProperty(from, "SimbLayVis");
      if (!sv.IsEmpty()) symbol_visible = NumberOf(sv) != 0;
    }
    // A stored point takes only the cells that differ from what its row showed: an
    // attribute it lacks (an imported point's type, symbol, flags) stays lacking, one it
    // holds keeps its value and kind.
    if (from > 0) PointRowTexts(old, from, r, types, shown);
    // True for each column of a new row, which has nothing to fall back on.
    const auto changed = [&](int col) {
      return from == 0 || grid.TextMatrix(r, col) != shown[static_cast<std::size_t>(col)];
    };
    if (changed(kPcName)) list->PointProperty(i, "Name", base::Variant(std::string(grid.TextMatrix(r, kPcName))));
    const int type = TypeCode(grid.TextMatrix(r, kPcType), types);
    // A text that is none of the four names leaves the type as it was.
    if (type >= 0 && changed(kPcType)) list->PointProperty(i, "Type", base::Variant(static_cast<std::int16_t>(type)));
    if (changed(kPcDex)) list->PointProperty(i, "Dex", base::Variant(std::string(grid.TextMatrix(r, kPcDex))));
    const std::string_view symbol = grid.TextMatrix(r, kPcSymbol);
    base::Variant simb;
    // Finds the 1-based number of the symbol name. An emptied cell or an unknown name leaves
    // `simb` empty, and writing that takes the symbol away from the point.
    for (std::size_t k = 0; !symbol.empty() && k < symbols.size(); ++k) {
      if (symbols[k] == symbol) {
        simb = base::Variant(static_cast<std::int32_t>(k + 1));
        break;
      }
    }
    if (changed(kPcSymbol)) list->PointProperty(i, "Simb", simb);
    if (changed(kPcSymbolScale)) {
      list->PointProperty(i, "SimbScale",
                          base::Variant(program::ToDouble(base::Variant(grid.TextMatrix(r, kPcSymbolScale)))));
    }
    const std::string_view excluded = grid.TextMatrix(r, kPcExcluded);
    // "True" in any case or a number other than 0 excludes the point, so both "true" and "-1" are
    // stored as 1.
    const bool prj = base::EqualsNoCase(excluded, kTrueText) || base::Val(excluded) != 0;
    if (changed(kPcExcluded)) list->PointProperty(i, "prj", base::Variant(IntegerFlag(prj)));
    if (changed(kPcColor)) list->PointProperty(i, "Color", base::Variant(ReadColor(grid.TextMatrix(r, kPcColor))));
    const std::string layer(grid.TextMatrix(r, kPcLayer));
    const std::string symbol_layer(grid.TextMatrix(r, kPcSymbolLayer));
    // The layer and its two flags are written together, so a point does not keep the visibility of
    // the layer it has left. With an untouched cell all three stay as copied.
    if (changed(kPcLayer)) {
      program::LayerFlags(layer, visible, locked);
      list->PointProperty(i, "Layer", base::Variant(layer));
      list->PointProperty(i, "LayerVisible", base::Variant(IntegerFlag(visible)));
      list->PointProperty(i, "LayerLocked", base::Variant(IntegerFlag(locked)));
    }
    if (changed(kPcSymbolLayer)) {
      program::LayerFlags(symbol_layer, symbol_visible, symbol_locked);
      list->PointProperty(i, "SimbLay", base::Variant(symbol_layer));
      list->PointProperty(i, "SimbLayVis", base::Variant(IntegerFlag(symbol_visible)));
    }
  }
  return list;
}

namespace {

// How a section's points grid shows the name of point i: its name marked "-b", or its
// place when it has none.
std::string SectionRowName(const PointList& p, std::int32_t i) {
  // A point named "P4" shows as "P4-b"; the third point, when unnamed, shows as "3".
  // SectionPointName takes the mark off again when a changed cell is stored.
  const std::string name = VariantText(p.PointProperty(i, "Name"));
  return name.empty() ? std::to_string(i) : name + "-b";
}

// Rows 1.. of a vertex grid written back onto `list` (row r is vertex r), `xyz` their
// coordinates: a vertex takes only what differs from what its row showed, so Apply
// without a change leaves the list as it was, every other property of its vertices
// with it. `shown_name` is the text a vertex's name showed as, `name_of` the name a
// cell's text stands for. With `marks` (a drawn line's), a vertex without an elevation
// whose Z the user left keeps its mark; a Z typed is the user's, 0 included.
void ApplyVertexRows(platform::FlexGrid& grid, int name_col, const std::vector<double>& xyz, PointList& list,
                     const std::function<std::string(std::int32_t)>& shown_name,
                     const std::function<std::string(std::string_view)>& name_of, bool marks) {
  // Limited by the shorter of grid and list. Vertices beyond the last row keep their coordinates,
  // names and other properties.
  const std::int32_t rows = std::min<std::int32_t>(grid.Rows() - 1, list.Count());
  // Three numbers belong to a row, in the order GridNumbers returned them: row 4 starts at index
  // 9.
  const auto typed = [&](std::int32_t r) { return xyz.data() + 3 * static_cast<std::size_t>(r - 1); };
  bool moved = false;
  // Gathered before the list changes, because afterwards the old Z is no longer there to compare
  // with.
  std::vector<std::int32_t> z_typed;
  for (std::int32_t r = 1; r <= rows; ++r) {
    const double* p = typed(r);
    double x = 0, y = 0, z = 0;
    list.GetPoint(r, x, y, z);
    using program::SameNumber;
    if (!SameNumber(p[2], z)) z_typed.push_back(r);
    moved = moved || !SameNumber(p[0], x) || !SameNumber(p[1], y) || !SameNumber(p[2], z);
  }
  if (marks && !z_typed.empty()) workspace::AdoptVertexMarks(list);
  if (moved) {
    // Each row is a vertex of its own, a closed list's first and last too: the list is
    // laid anew, every vertex with its properties.
    const std::shared_ptr<PointList> was = list.Clone();
    std::vector<std::int32_t> all(static_cast<std::size_t>(was->Count()));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i + 1);
    list.RemovePoints(all);
    for (std::int32_t r = 1; r <= was->Count(); ++r) {
      double p[3] = {};
      was->GetPoint(r, p[0], p[1], p[2]);
      // Replaces the old coordinates where the grid has a row; the remaining vertices go back as
      // they were.
      if (r <= rows) std::copy_n(typed(r), 3, p);
      list.AddVertex(p[0], p[1], p[2], 0);
      CopyPointProperties(*was, r, list, r);
    }
  }
  if (marks) {
    for (const std::int32_t r : z_typed) workspace::MarkNoElevation(list, r, false);
  }
  for (std::int32_t r = 1; r <= rows; ++r) {
    const std::string_view cell = grid.TextMatrix(r, name_col);
    // The expected text is worked out again from the list, whose names the rebuild has carried
    // over. An unnamed section vertex that shows its place, such as "3", compares equal, so the
    // number is not stored as a name.
    if (cell != shown_name(r)) list.PointProperty(r, "Name", base::Variant(name_of(cell)));
  }
  // The coordinates may have changed, so the stored extent is brought up to date last.
  list.UpdateBounds();
}

}  // namespace

// --- The window ------------------------------------------------------------------------

frmGrid::frmGrid(drawing_window::GrafWindow& graf) : Form("frmGrid"), graf_(graf) {
  Tag("10276");
  Caption("DataBase");
  Resize(12000, 7800);
  Label2_panel.Tag("10233");
  Check1.Value(1);
  Check1.Caption("");
  Command9.Cancel(true);
  Command1.Tag("10015");
  Command2.Tag("10005");
  Command3.Tag("10005");
  Command5.Tag("10005");
  Command6.Tag("10005");
  Command7.Tag("10005");
  Label1_2.Tag("10170");
  Label1_1.Tag("10207");
  Label1_0.Tag("10209");
  Label1_3.Tag("5660");
  Label1_5.Tag("10234");
  Label1_4.Tag("10235");
  Label3.Tag("10237");
  // Each panel's own controls.
  const std::pair<platform::Control*, int> owned[] = {
      {&Label1_2, 1}, {&Command1, 1}, {&Command2, 1}, {&Label1_1, 2}, {&Command3, 2},
      {&Label1_0, 3}, {&Label1_3, 4}, {&Command5, 4}, {&Label1_5, 5}, {&Label1_4, 5},
      {&Command6, 5}, {&Label1_6, 6}, {&Label3, 6},   {&Text1, 6},    {&Command7, 6}};
  // Makes each control a child of its panel, so showing or hiding the panel takes its labels and
  // buttons along, and positions in Form_Resize are relative to it.
  for (const auto& [control, panel] : owned) control->Container(&Panel(panel));
  Command1.Click = [this] { InsertRows(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  Command5.Click = [this] { Command5_Click(); };
  Command6.Click = [this] { Command6_Click(); };
  Command7.Click = [this] { Command7_Click(); };
  Command9.Click = [this] { Command9_Click(); };
  Command10.Click = [this] { Command10_Click(); };
  Command11.Click = [this] { Command11_Click(); };
  // The tree and its title go together. Form_Resize then gives the freed width to the panels, or
  // takes it back.
  Check1.Click = [this] {
    TV.Visible(Check1.Value() != 0);
    Label2_panel.Visible(Check1.Value() != 0);
    Form_Resize();
  };
  TV.NodeClick = [this](int node) { TV_NodeClick(node); };
  SetupGrids();
  HidePanels();
}

frmGrid::~frmGrid() = default;

// A number outside 0 to 6 is brought to the nearest end, so the reference returned is valid for
// any argument.
platform::Frame& frmGrid::Panel(int i) {
  platform::Frame* panels[] = {&Panel0, &Panel1, &Panel2, &Panel3, &Panel4, &Panel5, &Panel6};
  return *panels[std::clamp(i, 0, 6)];
}

// Null for panel 0 and for numbers without a panel. Printing and exporting take that as nothing to
// work on.
platform::FlexGrid* frmGrid::PanelGrid(int i) {
  switch (i) {
    case 1: return &Flex;
    case 2: return &FlexT;
    case 3: return &FlexLvL;
    case 4: return &FlexS;
    case 5: return &FlexC;
    case 6: return &FlexL;
    default: return nullptr;
  }
}

// The loop gives five grids a common rule that protects the headings. The points, triangle and
// section header grids then replace it with their own, so it stays in force for FlexC and FlexL.
void frmGrid::SetupGrids() {
  for (platform::FlexGrid* g : {&Flex, &FlexT, &FlexS, &FlexC, &FlexL}) {
    g->Editable(2);
    g->BeforeEdit = [g](int row, int, bool& cancel) {
      g->ComboList("");
      if (row < g->FixedRows()) cancel = true;
    };
  }
  Flex.BeforeEdit = [this](int row, int col, bool& cancel) { PointsBeforeEdit(row, col, cancel); };
  // The row label contains the name, so an edited name has to be followed by a new label.
  Flex.AfterEdit = [this](int row, int col) {
    if (loading_) return;
    MarkChanged(row, col);
    if (col == kPcName) Renumber(row);
  };
  Flex.CellButtonClick = [this](int row, int col) { ColorButton(Flex, row, col); };
  // The swatch is worked out from the cell's text at each drawing, so it follows an edit or a
  // paste without any stored colour.
  Flex.DrawCell = [this](int row, int col, std::int32_t& swatch) {
    if (row >= 1 && col == kPcColor) swatch = ReadColor(Flex.TextMatrix(row, col));
  };
  // Key 46 is Delete, and bit 2 of `shift` is Ctrl. A key handled here is set to 0 so that it is
  // not acted on again; other keys pass through unchanged.
  Flex.KeyDown = [this](int& key, int shift) {
    const bool ctrl = (shift & 2) != 0;
    if (key == 46) DeleteRows();
    else if (ctrl && key == 'C') CopyRows();
    else if (ctrl && key == 'X') CutRows();
    else if (ctrl && key == 'V') PasteRows();
    else return;
    key = 0;
  };
  FlexT.BeforeEdit = [this](int row, int col, bool& cancel) {
    FlexT.ComboList("");
    // Only the group in column 4 can be edited. The triangle's number and corner names are there
    // to be read, and Command3_Click does not read them back.
    if (row < 1 || col != 4) cancel = true;
  };
  FlexS.BeforeEdit = [this](int row, int col, bool& cancel) {
    FlexS.ComboList("");
    // Column 1 holds the values. Rows 6 to 10 are colours and get the button that opens the
    // palette; the rows above them are typed.
    if (row < 1 || col != 1) cancel = true;
    else if (row >= 6) FlexS.ComboList("...");
  };
  FlexS.CellButtonClick = [this](int row, int col) { ColorButton(FlexS, row, col); };
  FlexS.DrawCell = [this](int row, int col, std::int32_t& swatch) {
    if (row >= 6 && col == 1) swatch = ReadColor(FlexS.TextMatrix(row, col));
  };
  // Edits in these grids are marked blue and bold but do not set changed_, so leaving them asks no
  // question and drops what was not applied.
  for (platform::FlexGrid* g : {&FlexT, &FlexS, &FlexC, &FlexL}) {
    g->AfterEdit = [this, g](int row, int col) {
      if (loading_) return;
      g->CellForeColor(row, col, kBlue);
      g->CellFontBold(row, col, true);
    };
  }
}

void frmGrid::Form_Load() {
  program::TranslateForm(*this);
  Check1.ToolTipText(GetLangString(10948, "Visualizza Struttura"));
  Command11.ToolTipText(GetLangString(10947, "Esporta in Excel"));
  Command10.ToolTipText(GetLangString(10946, "Stampa Elenco"));
  Command9.ToolTipText(GetLangString(10949, "Chiudi"));
  // Without icons the buttons say what they do.
  for (platform::CommandButton* b : {&Command11, &Command10, &Command9}) b->Caption(b->ToolTipText());
  HidePanels();
  // Headings.
  Flex.Rows(1);
  Flex.Cols(kPointColumns);
  const std::int32_t heads[] = {6860, 10175, 10215, 10216, 10217, 10274, 10143, 10133, 10182};
  for (int c = 0; c < 9; ++c) Flex.TextMatrix(0, c, L(heads[c]));
  Flex.TextMatrix(0, kPcSymbolScale, "NdP");
  Flex.TextMatrix(0, kPcExcluded, L(10179));
  Flex.TextMatrix(0, kPcLayer, L(10275));
  Flex.FixedRows(1);
  Flex.FixedCols(1);
  FlexT.Rows(1);
  FlexT.Cols(5);
  FlexT.TextMatrix(0, 0, L(10175));
  FlexT.TextMatrix(0, 1, "A");
  FlexT.TextMatrix(0, 2, "B");
  FlexT.TextMatrix(0, 3, "C");
  FlexT.TextMatrix(0, 4, L(10238));
  FlexT.FixedRows(1);
  FlexLvL.Rows(1);
  FlexLvL.Cols(6);
  FlexLvL.TextMatrix(0, 1, L(10175));
  FlexLvL.TextMatrix(0, 2, "A");
  FlexLvL.TextMatrix(0, 3, "B");
  FlexLvL.TextMatrix(0, 4, "C");
  FlexLvL.TextMatrix(0, 5, L(10238));
  // One heading and the ten fields that LoadHeadSez writes.
  FlexS.Rows(11);
  FlexS.Cols(2);
  FlexS.TextMatrix(0, 0, L(9010));
  FlexS.TextMatrix(0, 1, L(10239));
  FlexS.FixedRows(1);
  FlexS.FixedCols(1);
  FlexC.Rows(1);
  FlexC.Cols(4);
  FlexC.TextMatrix(0, 0, L(10175));
  FlexC.TextMatrix(0, 1, "X");
  FlexC.TextMatrix(0, 2, "Y");
  FlexC.TextMatrix(0, 3, "Z");
  FlexC.FixedRows(1);
  FlexL.Rows(1);
  FlexL.Cols(5);
  const std::int32_t line_heads[] = {10240, 10241, 10215, 10216, 10217};
  for (int c = 0; c < 5; ++c) FlexL.TextMatrix(0, c, L(line_heads[c]));
  FlexL.FixedRows(1);
  // The last step, once texts and headings are in place, gives the controls their first positions.
  Form_Resize();
}

// The panels share one rectangle beside the tree. With the tree, left is 120 + 3000 + 10 = 3130,
// and a window 12000 wide leaves 12000 - 3130 - 240 = 8630. Without it, left is 120 and the width
// 11640. The max keeps a very small window from giving negative sizes.
void frmGrid::Form_Resize() {
  const float gap = 10;
  const bool tree = TV.Visible();
  const float top = TreeTop;
  const float height = std::max(0.0f, Height() - top - 600);
  Check1.Move(120, 90, 300, 300);
  Command11.Move(480, 60, 2400, 375);
  Command10.Move(2940, 60, 1800, 375);
  Command9.Move(4800, 60, 1200, 375);
  Label2_panel.Move(120, top - 260, 3000, 240);
  TV.Move(120, top, 3000, height);
  const float left = tree ? 120 + 3000 + gap : 120;
  const float width = std::max(0.0f, Width() - left - 240);
  for (int i = 0; i <= 6; ++i) Panel(i).Move(left, top, width, height);
  // Inside each panel: the labels and buttons above the grid.
  Label1_2.Move(60, 60, 3000, 300);
  Command1.Move(3120, 0, 1500, 375);
  Command2.Move(4680, 0, 1200, 375);
  Label1_1.Move(60, 60, 3000, 300);
  Command3.Move(3120, 0, 1200, 375);
  Label1_0.Move(60, 60, 3000, 300);
  Label1_3.Move(60, 60, 3000, 300);
  Command5.Move(3120, 0, 1200, 375);
  Label1_5.Move(60, 60, 1500, 300);
  Label1_4.Move(1620, 60, 1500, 300);
  Command6.Move(3120, 0, 1200, 375);
  Label1_6.Move(60, 60, 1500, 300);
  Label3.Move(1620, 60, 800, 300);
  Text1.Move(2460, 0, 2000, 375);
  Command7.Move(4560, 0, 1200, 375);
}

void frmGrid::HidePanels() {
  for (int i = 0; i <= 6; ++i) Panel(i).Visible(false);
}

void frmGrid::ShowPanel(int i) {
  HidePanels();
  Panel(i).Visible(true);
}

// The visible panel is the record of what is being shown; there is no separate field for it. Point
// editing, printing, export and the unsaved question all ask here, so panels should be switched
// through ShowPanel.
int frmGrid::ShownPanel() const {
  const platform::Frame* panels[] = {&Panel0, &Panel1, &Panel2, &Panel3, &Panel4, &Panel5, &Panel6};
  for (int i = 1; i <= 6; ++i) {
    if (panels[i]->Visible()) return i;
  }
  return 0;
}

// --- Tree --------------------------------------------------------------------------------

void frmGrid::LoadObject(std::vector<std::shared_ptr<workspace::Mesh>>& meshes) {
  // Keeps a pointer to the caller's collection, which therefore has to outlive the browser's use
  // of it. LoadObject also clears the tree, so it has to run before LoadObjects, which adds to it.
  meshes_ = &meshes;
  TV.Clear();
  const int root = TV.AddNode(-1, "root", "DTM");
  const int sec = TV.AddNode(-1, "Sec", L(10265));
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    const workspace::Mesh& m = *meshes[i];
    // The number is the place in the collection, counted from 1 and including models that get no
    // node, so Model can find the entry from the key. If the collection changes order, the tree
    // has to be loaded again.
    const std::string nn = Two(static_cast<int>(i + 1));
    if (m.IsSection()) {
      const int node = TV.AddNode(sec, "X" + nn, m.Name);
      // The part after the bar names the kind of data. "D02|PT" stands for the points of model 2,
      // "D02|TRI" for its triangles, and "X03|C01" for the vertices of section 3.
      TV.AddNode(node, "X" + nn + "|C01", L(10266));
    } else if (base::EqualsNoCase(m.Model, "mesh")) {
      const int node = TV.AddNode(root, "D" + nn, m.Name);
      TV.AddNode(node, "D" + nn + "|PT", L(10170));
      TV.AddNode(node, "D" + nn + "|TRI", L(10207));
    }
  }
  TV.Expanded(root, true);
}

// Adds the section lines and the drawn objects below what LoadObject left. A node's number is the
// place in DrawingObjects, counted from 1, with skipped entries counted too.
void frmGrid::LoadObjects() {
  const int con = TV.AddNode(-1, "rCon", L(8060));
  const int cln = TV.AddNode(con, "CLN", L(10267));
  const int chu = TV.AddNode(con, "CHU", L(10263));
  const int cho = TV.AddNode(con, "CHO", L(10268));
  const int obj = TV.AddNode(-1, "rObj", L(10269));
  const int lin = TV.AddNode(obj, "LIN", L(10270));
  const int pol = TV.AddNode(obj, "POL", L(10271));
  const int txt = TV.AddNode(obj, "TXT", L(10272));
  const int bmp = TV.AddNode(obj, "BMP", L(10273));
  const std::vector<workspace::DrawingObject>& objects = graf_.doc().DrawingObjects;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string nn = Two(static_cast<int>(i + 1));
    if (const auto* list = std::get_if<workspace::PointListPtr>(&objects[i])) {
      if (!*list) continue;
      int parent = -1;
      std::string kind;
      switch ((*list)->Model) {
        case terrain::tdPolyline: parent = lin, kind = "LIN"; break;
        case terrain::tdPolygon: parent = pol, kind = "POL"; break;
        case terrain::csPath: parent = cln, kind = "CLN"; break;
        case terrain::csHull: parent = chu, kind = "CHU"; break;
        case terrain::csHole: parent = cho, kind = "CHO"; break;
        default: break;
      }
      if (parent < 0) continue;
      std::string text = VariantText((*list)->ClassProperty("Name"));
      // A list without a name is shown by its number.
      if (text.empty()) text = nn;
      TV.AddNode(parent, kind + "|" + nn, text);
    } else if (const auto* o = std::get_if<std::shared_ptr<workspace::cObj>>(&objects[i])) {
      if (!*o) continue;
      const std::string type = base::FoldCase((*o)->ClassType);
      // These keys have no bar, so a click on such a node hides the panels and shows no grid.
      if (type == "txt" || type == "text") TV.AddNode(txt, "TXT" + nn, nn);
      else if (type == "bmp") TV.AddNode(bmp, "BMP" + nn, nn);
    }
  }
}

// The number counts from 1. A number out of range, such as the -1 KeyNumber gives for a bad key,
// or a tree not loaded yet, gives an empty pointer, which callers test.
std::shared_ptr<workspace::Mesh> frmGrid::Model(int number) const {
  if (meshes_ == nullptr || number < 1 || static_cast<std::size_t>(number) > meshes_->size()) return {};
  return (*meshes_)[static_cast<std::size_t>(number) - 1];
}

// Gives a list only where the place holds a point list; other drawing objects and bad numbers give
// an empty pointer.
std::shared_ptr<PointList> frmGrid::ObjectList(int number) const {
  const std::vector<workspace::DrawingObject>& objects = graf_.doc().DrawingObjects;
  if (number < 1 || static_cast<std::size_t>(number) > objects.size()) return {};
  if (const auto* list = std::get_if<workspace::PointListPtr>(&objects[static_cast<std::size_t>(number) - 1]))
    return *list;
  return {};
}

void frmGrid::TV_NodeClick(int node) {
  if (node < 0 || node >= TV.NodeCount()) return;
  // Asked before anything is hidden or shown_ changes: OfferUnsaved looks at the visible panel,
  // and an apply from there still needs the old model number. A refusal leaves the panel as it is.
  if (!OfferUnsaved()) return;
  HidePanels();
  const std::string key = TV.NodeAt(node).key;
  const std::size_t bar = key.find('|');
  if (bar == std::string::npos) {
    // A section's own node opens its header fields, while its child node with the bar opens the
    // vertices.
    if (!key.empty() && key[0] == 'X') {
      const int n = KeyNumber(key);
      if (Model(n)) LoadHeadSez(n);
    }
    return;
  }
  const std::string first = key.substr(0, bar);
  const std::string second = key.substr(bar + 1);
  // From here on the cells are filled by code. Each way out of this function has to set it back to
  // false, or later edits would go unmarked.
  loading_ = true;
  if (second == "PT" || second == "TRI" || second == "C01") {
    shown_ = KeyNumber(first);
    const std::shared_ptr<workspace::Mesh> m = Model(shown_);
    if (!m) {
      loading_ = false;
      return;
    }
    if (second == "PT") {
      ClearMarks(Flex);
      FillPointsGrid(Flex, m->pt);
      changed_ = false;
      ShowPanel(1);
    } else if (second == "TRI") {
      ClearMarks(FlexT);
      const std::int32_t n = m->Tr ? m->Tr->TriangleCount() : 0;
      FlexT.Rows(n + 1);
      // Row by row: on a large TIN the bar says what is being done and Esc stops it,
      // showing no list (a part of one, saved, would drop the triangles not listed).
      graf_.SetPanel(2, L(16704), 0, 1);
      EscStops esc;
      terrain::Status& status = terrain::CurrentStatus();
      bool stopped = false;
      for (std::int32_t i = 1; i <= n && !stopped; ++i) {
        // True for each 1024th triangle, which keeps the cost of progress and the look at Esc
        // small against the filling.
        if ((i & 0x3FF) == 0) {
          status.SendEvents(static_cast<std::int32_t>(100.0 * i / n), true);
          stopped = terrain::TakeCancel();
        }
        std::int32_t a = 0, b = 0, c = 0;
        m->Tr->GetTriangleIndexes(i, a, b, c);
        FlexT.TextMatrix(i, 0, std::to_string(i));
        FlexT.TextMatrix(i, 1, m->pt ? VariantText(m->pt->PointProperty(a, "Name")) : std::string());
        FlexT.TextMatrix(i, 2, m->pt ? VariantText(m->pt->PointProperty(b, "Name")) : std::string());
        FlexT.TextMatrix(i, 3, m->pt ? VariantText(m->pt->PointProperty(c, "Name")) : std::string());
        FlexT.TextMatrix(i, 4, std::to_string(m->Tr->Group(i)));
      }
      status.SendEvents(100);
      graf_.SetPanel(2, "", 0, 0);
      if (stopped) {
        FlexT.Rows(1);
        loading_ = false;
        return;
      }
      ShowPanel(2);
    } else {
      ClearMarks(FlexC);
      // A section may have no vertex list; the grid then shows its headings alone.
      const PointList* p = m->sec.PTSez.get();
      const std::int32_t n = p ? p->Count() : 0;
      FlexC.Rows(n + 1);
      for (std::int32_t i = 1; i <= n; ++i) {
        double x = 0, y = 0, z = 0;
        p->GetPoint(i, x, y, z);
        FlexC.TextMatrix(i, 0, SectionRowName(*p, i));
        program::ShowNumber(FlexC, i, 1, x);
        program::ShowNumber(FlexC, i, 2, y);
        program::ShowNumber(FlexC, i, 3, z);
      }
      ShowPanel(5);
    }
  } else {
    static const std::pair<const char*, std::int32_t> kinds[] = {
        {"LIN", 10236}, {"CLN", 10262}, {"CHU", 10263}, {"CHO", 10264}, {"POL", 8100}};
    std::int32_t label = 0;
    // The caption of the kind also tells whether the kind is known: a first part not in the table
    // leaves 0, and no list is looked up.
    for (const auto& [kind, text] : kinds) {
      if (first == kind) label = text;
    }
    // KeyNumber skips one character, so a "#" is put in front of the bare number: "05" becomes
    // "#05" and gives 5.
    shown_ = KeyNumber("#" + second);
    const std::shared_ptr<PointList> list = label != 0 ? ObjectList(shown_) : nullptr;
    if (list) {
      ClearMarks(FlexL);
      Label1_6.Caption(L(label));
      Text1.Text(VariantText(list->ClassProperty("Name")));
      FlexL.Rows(list->Count() + 1);
      for (std::int32_t i = 1; i <= list->Count(); ++i) {
        double x = 0, y = 0, z = 0;
        list->GetPoint(i, x, y, z);
        FlexL.TextMatrix(i, 0, std::to_string(i));
        FlexL.TextMatrix(i, 1, VariantText(list->PointProperty(i, "Name")));
        program::ShowNumber(FlexL, i, 2, x);
        program::ShowNumber(FlexL, i, 3, y);
        program::ShowNumber(FlexL, i, 4, z);
      }
      ShowPanel(6);
    }
  }
  loading_ = false;
}

// Fills the header grid of a section model. The row numbers are shared with Command5_Click, which
// reads rows 1 to 4 and 7 to 10 back, so both have to change together.
void frmGrid::LoadHeadSez(int model) {
  const std::shared_ptr<workspace::Mesh> m = Model(model);
  if (!m) return;
  shown_ = model;
  loading_ = true;
  ClearMarks(FlexS);
  ShowPanel(4);
  FlexS.Rows(11);
  const workspace::ViewSez& s = m->sec;
  // Description and background colour are not kept by a section model: shown empty
  // and black, and left alone by the apply.
  const std::pair<std::int32_t, std::string> lines[] = {
      {10175, m->Name},           {10242, NumText(s.BaseQ)},      {10243, NumText(s.ScaX)},
      {10244, NumText(s.ScaY)},   {10143, std::string()},         {10245, FormatColor(0)},
      {10246, FormatColor(s.ColorSlope)}, {10247, FormatColor(s.ColorTable)},
      {10248, FormatColor(s.ColorText)},  {10249, FormatColor(s.ColorVert)}};
  for (int r = 1; r <= 10; ++r) {
    FlexS.TextMatrix(r, 0, L(lines[r - 1].first));
    FlexS.TextMatrix(r, 1, lines[r - 1].second);
  }
  // The base and the scales were already written as text by the loop. They are shown again as
  // numbers so that Command5_Click gets an untouched one back without rounding.
  program::ShowNumber(FlexS, 2, 1, s.BaseQ);
  program::ShowNumber(FlexS, 3, 1, s.ScaX);
  program::ShowNumber(FlexS, 4, 1, s.ScaY);
  loading_ = false;
}

// --- Points grid editing -------------------------------------------------------------

void frmGrid::PointsBeforeEdit(int row, int col, bool& cancel) {
  // Cleared first, so that a list or button from the cell edited before does not appear in this
  // one.
  Flex.ComboList("");
  if (row < 1) {
    cancel = true;
    return;
  }
  // A point of the first type takes no symbol, so the symbol, its scale and its layer cannot be
  // edited until the type is changed.
  if (Flex.TextMatrix(row, kPcType) == L(kTypeTexts[0]) &&
      (col == kPcSymbol || col == kPcSymbolScale || col == kPcSymbolLayer)) {
    cancel = true;
    return;
  }
  std::string list;
  if (col == kPcColor) {
    Flex.ComboList("...");
  } else if (col == kPcSymbol) {
    // Each entry is preceded by a bar, so two symbols A and B give "|A|B".
    for (const std::string& s : FrameSymbolNames()) list += "|" + s;
    Flex.ComboList(list.empty() ? std::string("|") : list);
  } else if (col == kPcLayer || col == kPcSymbolLayer) {
    for (const program::LayerRecord& layer : program::LayerTable) list += "|" + layer.Caption;
    Flex.ComboList(list.empty() ? std::string("|") : list);
  }
}

void frmGrid::ColorButton(platform::FlexGrid& grid, int row, int col) {
  // Kept for the browser's life: its view goes only after the event that hid it, and
  // may still be told of a deactivation then.
  if (!palette_) palette_ = std::make_unique<frmPalette>();
  frmPalette& palette = *palette_;
  palette.Load();
  // The palette answers through its tag, as a decimal number. Emptied before showing, it is still
  // empty afterwards if the user chose nothing.
  palette.Tag("");
  platform::Host().ShowForm(palette, true);
  if (palette.Tag().empty()) return;
  std::int32_t colour = 0;
  try {
    colour = static_cast<std::int32_t>(std::stoll(palette.Tag()));
  } catch (const std::exception&) {
    // A tag that is no number, or one too large to read, leaves the cell as it was.
    return;
  }
  grid.TextMatrix(row, col, FormatColor(colour));
  // In the points grid this also sets changed_, so the user is asked before the edit is lost. The
  // other grids get the colour mark alone.
  if (&grid == &Flex) MarkChanged(row, col);
  else {
    grid.CellForeColor(row, col, kBlue);
    grid.CellFontBold(row, col, true);
  }
}

// Marks a cell as edited. The bold face is more than decoration: Command2_Click finds the marks to
// remove by it.
void frmGrid::MarkChanged(int row, int col) {
  if (loading_) return;
  Flex.CellForeColor(row, col, kBlue);
  Flex.CellFontBold(row, col, true);
  changed_ = true;
}

void frmGrid::ClearMarks(platform::FlexGrid& grid) {
  // Formats go with the cells when the grid shrinks to its headings.
  const int rows = grid.Rows();
  const bool redraw = grid.Redraw();
  grid.Redraw(false);
  if (rows > 1) {
    grid.Rows(1);
  }
  grid.Redraw(redraw);
}

void frmGrid::Renumber(int row) {
  Flex.TextMatrix(row, kPcRow, RowLabel(row, Flex.TextMatrix(row, kPcName)));
}

// Type, colour and layer get a start value, which lets the row pass the empty-cell check in
// CheckPointsGrid. Clearing the row data makes PointsFromGrid treat it as a new point.
void frmGrid::DefaultRow(int row) {
  for (int c = 0; c < Flex.Cols(); ++c) Flex.TextMatrix(row, c, "");
  Flex.TextMatrix(row, kPcType, L(10255));
  Flex.TextMatrix(row, kPcColor, FormatColor(0));
  Flex.TextMatrix(row, kPcLayer, L(10256));
  Flex.ClearRowData(row);
}

void frmGrid::InsertAtEnd() {
  if (ShownPanel() != 1) return;
  const int last = Flex.Rows() - 1;
  Flex.AddItem("");
  const int row = Flex.Rows() - 1;
  Flex.ClearRowData(row);
  if (last < 1) {
    DefaultRow(row);
  } else {
    // The new row takes over type, layer, symbol and the rest from the last one. Name and
    // coordinates are replaced below, and the cleared row data keeps it from standing for the same
    // point.
    for (int c = 0; c < Flex.Cols(); ++c) Flex.TextMatrix(row, c, std::string(Flex.TextMatrix(last, c)));
    // Val reads the leading number of the label: "12) P7" gives 12, so the new point is named
    // "13". The name comes from the row's place, not from the name above it.
    const double previous = base::Val(Flex.TextMatrix(last, kPcRow));
    const double next = previous + 1;
    Flex.TextMatrix(row, kPcName, next == std::floor(next) && std::fabs(next) < 1e15
                                      ? std::to_string(static_cast<long long>(next))
                                      : NumText(next));
    Flex.TextMatrix(row, kPcX, NumText(0));
    Flex.TextMatrix(row, kPcY, NumText(0));
    Flex.TextMatrix(row, kPcZ, NumText(0));
  }
  Renumber(row);
  changed_ = true;
}

void frmGrid::InsertAtCurrent() {
  if (ShownPanel() != 1) return;
  const int row = std::max(1, Flex.Row());
  // With no points yet, row is 1 and the grid has just its heading, so the new row goes to the
  // end.
  if (row >= Flex.Rows()) {
    InsertAtEnd();
    return;
  }
  Flex.AddItem("", row);
  DefaultRow(row);
  // The rows below have moved down by one, so their labels are written again.
  for (int r = row; r < Flex.Rows(); ++r) Renumber(r);
  changed_ = true;
}

void frmGrid::InsertRows() {
  if (ShownPanel() != 1) return;
  const std::string answer = platform::Host().InputBox(L(10259), Caption(), "");
  const std::optional<double> typed = program::CheckedNumber(L(10259), answer, program::TypedKind::kAny);
  if (!typed) return;
  const double n = *typed;
  // The limits keep the conversion in range; zero, a negative number or ten million and more
  // insert nothing.
  const std::int32_t count = n > 0 && n < 1e7 ? base::CLng(n) : 0;
  for (std::int32_t i = 0; i < count; ++i) InsertAtEnd();
}

// The question decides what happens: yes removes the rows and closes the gap, no empties their
// cells and keeps the rows, and any other answer changes nothing.
void frmGrid::DeleteRows() {
  if (ShownPanel() != 1 || Flex.Rows() < 2) return;
  // The selection may run upwards: Row 8 and RowSel 5 give 5 to 8. The heading is left out even if
  // it is selected.
  const int first = std::max(1, std::min(Flex.Row(), Flex.RowSel()));
  const int last = std::min(Flex.Rows() - 1, std::max(Flex.Row(), Flex.RowSel()));
  if (first > last) return;
  const int answer = platform::Host().MessageBox(GetLangString(14408, "Spostare le righe verso l'alto?"),
                                                 platform::kMbYesNoCancel | platform::kMbQuestion,
                                                 GetLangString(14409, "Conferma cancellazione righe"));
  if (answer == platform::kMbResYes) {
    // From the bottom up, because removing a row moves the ones below it and would shift the
    // numbers still to come.
    for (int r = last; r >= first; --r) Flex.RemoveItem(r);
    for (int r = first; r < Flex.Rows(); ++r) Renumber(r);
  } else if (answer == platform::kMbResNo) {
    for (int r = first; r <= last; ++r) {
      // The row data stays, so the row still stands for its point. Emptying a type or layer that
      // point holds makes CheckPointsGrid refuse the apply until it is filled in again.
      for (int c = 0; c < Flex.Cols(); ++c) Flex.TextMatrix(r, c, "");
    }
  } else {
    return;
  }
  Flex.Row(std::min(first, Flex.Rows() - 1));
  Flex.RowSel(Flex.Row());
  changed_ = true;
}

// A tab follows each cell and a carriage return each row. PasteRows reads the same layout back,
// row label included.
void frmGrid::CopyRows() {
  if (ShownPanel() != 1) return;
  const int first = std::max(1, std::min(Flex.Row(), Flex.RowSel()));
  const int last = std::min(Flex.Rows() - 1, std::max(Flex.Row(), Flex.RowSel()));
  std::string text;
  for (int r = first; r <= last; ++r) {
    for (int c = 0; c < Flex.Cols(); ++c) {
      text += Flex.TextMatrix(r, c);
      text += '\t';
    }
    text += '\r';
  }
  platform::Host().SetClipboardText(text);
}

// The cut rows are emptied, not removed, so the rows below keep their places.
void frmGrid::CutRows() {
  if (ShownPanel() != 1) return;
  CopyRows();
  const int first = std::max(1, std::min(Flex.Row(), Flex.RowSel()));
  const int last = std::min(Flex.Rows() - 1, std::max(Flex.Row(), Flex.RowSel()));
  for (int r = first; r <= last; ++r) {
    for (int c = 0; c < Flex.Cols(); ++c) Flex.TextMatrix(r, c, "");
  }
  changed_ = true;
}

// Pastes over existing rows from the current one on and adds none, so lines beyond the last row
// are left out. Row data is not touched: a row that stood for a stored point now holds an edit of
// that point.
void frmGrid::PasteRows() {
  if (ShownPanel() != 1) return;
  const std::string text = platform::Host().ClipboardText();
  int row = std::max(1, Flex.Row());
  const int start = row;
  std::size_t pos = 0;
  while (pos < text.size() && row < Flex.Rows()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    // A carriage return followed by a line feed is one line end; without this step, text in that
    // form would put an empty line after each row.
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    // Pieces beyond the grid's columns are dropped.
    std::size_t from = 0;
    // Reading the piece at the very end of the line too lets a trailing tab set an empty cell. A
    // line with fewer pieces than columns leaves the remaining cells as they were.
    for (int c = 0; c < Flex.Cols() && from <= line.size(); ++c) {
      const std::size_t tab = line.find('\t', from);
      const std::size_t to = tab == std::string_view::npos ? line.size() : tab;
      Flex.TextMatrix(row, c, line.substr(from, to - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    ++row;
  }
  if (row == start) return;
  // The pasted label carries the number of the row it was copied from, so it is written again for
  // its new place.
  for (int r = start; r < row; ++r) Renumber(r);
  changed_ = true;
}

// --- Applies -----------------------------------------------------------------------------

bool frmGrid::Command2_Click() {
  // Applies the points grid and tells whether it was done; OfferUnsaved passes a false on, which
  // keeps the user on the grid. Nothing in the model changes before the three checks and the undo
  // step have passed.
  const std::shared_ptr<workspace::Mesh> m = Model(shown_);
  if (!m || !m->pt) return false;
  const std::string refusal = CheckPointsGrid(Flex, *m->pt);
  if (!refusal.empty()) {
    platform::Host().MessageBox(refusal, platform::kMbCritical, L(10254));
    return false;
  }
  if (const std::string held = HeldNameInGrid(Flex, *m->pt); !held.empty()) {
    platform::Host().MessageBox(held, platform::kMbExclamation, L(10254));
    return false;
  }
  using program::TypedKind;
  // Used for the check alone; PointsFromGrid reads the cells itself. The box naming the bad cell
  // has been shown when this gives nothing.
  if (!GridNumbers(Flex, {{kPcX, TypedKind::kPlan}, {kPcY, TypedKind::kPlan}, {kPcZ, TypedKind::kElevation},
                          {kPcSymbolScale, TypedKind::kAny}}))
    return false;
  // Comes directly before the change, so the recorded state is the one from before the apply. If
  // it cannot be recorded, the model stays as it is.
  if (!graf_.doc().Undo_Add()) return false;
  m->pt = PointsFromGrid(Flex, *m->pt);
  // The rows now show the new list's points, in order; marks go.
  const bool redraw = Flex.Redraw();
  Flex.Redraw(false);
  // The new list has one point per row, so the old point numbers no longer fit once rows were
  // inserted or removed. Without this, the next apply would copy properties from the wrong points.
  for (int r = 1; r < Flex.Rows(); ++r) Flex.RowData(r, r);
  for (int r = 1; r < Flex.Rows(); ++r) {
    for (int c = 0; c < Flex.Cols(); ++c) {
      // Bold marks an edited cell, so only those are set back to the default colour and weight.
      if (Flex.CellFontBold(r, c)) {
        Flex.CellForeColor(r, c, -1);
        Flex.CellFontBold(r, c, false);
      }
    }
  }
  Flex.Redraw(redraw);
  changed_ = false;
  graf_.Redraw();
  return true;
}

void frmGrid::Command3_Click() {
  const std::shared_ptr<workspace::Mesh> m = Model(shown_);
  if (!m || !m->Tr) return;
  // The numbers are checked before the undo step, so a refused cell leaves neither a change nor an
  // undo entry.
  if (!GridNumbers(FlexT, {{4, program::TypedKind::kAny}})) return;
  if (!graf_.doc().Undo_Add()) return;
  for (int r = 1; r < FlexT.Rows() && r <= m->Tr->TriangleCount(); ++r)
    m->Tr->SetGroup(r, WholeOf(base::Val(FlexT.TextMatrix(r, 4))));
  graf_.Redraw();
}

void frmGrid::Command5_Click() {
  const std::shared_ptr<workspace::Mesh> m = Model(shown_);
  if (!m) return;
  // The base, then the two scales, through the number check before anything changes.
  double header[5] = {};
  for (int r = 2; r <= 4; ++r) {
    const std::optional<double> v = program::CellNumber(std::string(FlexS.TextMatrix(r, 0)), FlexS, r, 1,
                                                        r == 2 ? program::TypedKind::kElevation : program::TypedKind::kAny);
    if (!v) return;
    header[r] = *v;
  }
  if (!graf_.doc().Undo_Add()) return;
  // The model lists and activation find a model by its name: an empty one keeps the
  // name, one another model has becomes the next free one (a box says so), shown back
  // in the grid.
  const std::string name(FlexS.TextMatrix(1, 1));
  if (!name.empty()) m->Name = graf_.doc().FreeMeshNameSaid(name, m.get());
  FlexS.TextMatrix(1, 1, m->Name);
  m->sec.BaseQ = header[2];
  m->sec.ScaX = header[3];
  m->sec.ScaY = header[4];
  m->sec.ColorSlope = ReadColor(FlexS.TextMatrix(7, 1));
  m->sec.ColorTable = ReadColor(FlexS.TextMatrix(8, 1));
  m->sec.ColorText = ReadColor(FlexS.TextMatrix(9, 1));
  m->sec.ColorVert = ReadColor(FlexS.TextMatrix(10, 1));
  // The name may have changed, so the list of models is built again.
  graf_.doc().RefreshMeshList();
  graf_.Redraw();
}

void frmGrid::Command6_Click() {
  const std::shared_ptr<workspace::Mesh> m = Model(shown_);
  if (!m) return;
  using program::TypedKind;
  const std::optional<std::vector<double>> xyz =
      GridNumbers(FlexC, {{1, TypedKind::kPlan}, {2, TypedKind::kPlan}, {3, TypedKind::kElevation}});
  if (!xyz) return;
  // A section without a vertex list has nothing to write to, and leaving here avoids an empty undo
  // step.
  if (!m->sec.PTSez) return;
  if (!graf_.doc().Undo_Add()) return;
  PointList& list = *m->sec.PTSez;
  // The name goes through SectionRowName and SectionPointName, so "-b" is shown but not stored.
  // The last argument is false because elevation marks belong to drawn lines, not to section
  // vertices.
  ApplyVertexRows(
      FlexC, 0, *xyz, list, [&list](std::int32_t i) { return SectionRowName(list, i); },
      [](std::string_view cell) { return SectionPointName(cell); }, false);
  graf_.Redraw();
}

void frmGrid::Command7_Click() {
  const std::shared_ptr<PointList> list = ObjectList(shown_);
  if (!list) return;
  using program::TypedKind;
  const std::optional<std::vector<double>> xyz =
      GridNumbers(FlexL, {{2, TypedKind::kPlan}, {3, TypedKind::kPlan}, {4, TypedKind::kElevation}});
  if (!xyz) return;
  if (!graf_.doc().Undo_Add()) return;
  // Written only when it differs, so a list without a name property does not gain an empty one
  // from an apply.
  if (Text1.Text() != VariantText(list->ClassProperty("Name"))) list->ClassProperty("Name", base::Variant(Text1.Text()));
  ApplyVertexRows(
      FlexL, 1, *xyz, *list, [&list](std::int32_t i) { return VariantText(list->PointProperty(i, "Name")); },
      [](std::string_view cell) { return std::string(cell); }, true);
  graf_.Redraw();
}

// --- Print, export, close --------------------------------------------------------------

void frmGrid::Command10_Click() {
  const int panel = ShownPanel();
  // The level panel has no print, and without a shown panel PanelGrid gives null, so both end in
  // the box below.
  platform::FlexGrid* grid = panel == 3 ? nullptr : PanelGrid(panel);
  if (grid == nullptr) {
    platform::Host().MessageBox("??", platform::kMbOkOnly, Caption());
    return;
  }
  // A cancelled printer dialog prints nothing.
  if (!base::EqualsNoCase(drawing_window::ShowPrintDialog(), "OK")) return;
  platform::HostPrinter& p = platform::Printer();
  for (int r = 0; r < grid->Rows(); ++r) {
    std::string line;
    for (int c = 0; c < grid->Cols(); ++c) {
      if (c > 0) line += "    ";
      line += grid->TextMatrix(r, c);
    }
    // A line the printer refuses is skipped, and the remaining rows are still sent.
    try {
      p.Print(line);
    } catch (const base::Error&) {
    }
  }
  p.EndDoc();
}

void frmGrid::Command11_Click() {
  const int panel = ShownPanel();
  platform::FlexGrid* grid = panel == 3 ? nullptr : PanelGrid(panel);
  // Without a grid there is nothing to export: asked before a file is chosen, so no
  // existing file is touched.
  if (grid == nullptr) {
    platform::Host().MessageBox("??", platform::kMbOkOnly, Caption());
    return;
  }
  platform::FileDialogRequest request;
  request.filter = "File Excel (*.csv)|*.csv";
  const platform::FileDialogResult answer = platform::Host().SaveFileDialog(request);
  if (!answer.accepted || answer.path.empty()) return;
  // The point each row shows, and the columns of its X, Y and Z.
  std::shared_ptr<const PointList> source;
  int first_col = 0;
  // Rows of the points grid can be inserted and removed, so their point comes from the row data.
  // In the section and line grids, row r is vertex r. For the other panels `source` stays empty,
  // and their cells are exported as shown.
  bool by_row_data = false;
  if (panel == 1 || panel == 5) {
    if (const std::shared_ptr<workspace::Mesh> m = Model(shown_)) {
      source = panel == 1 ? m->pt : m->sec.PTSez;
      first_col = panel == 1 ? kPcX : 1;
      by_row_data = panel == 1;
    }
  } else if (panel == 6) {
    source = ObjectList(shown_);
    first_col = 2;
  }
  const ShownCoordinate coordinate = [&](int row, int col, double& value) {
    if (source == nullptr || col < first_col || col > first_col + 2) return false;
    const std::int32_t i = by_row_data ? (grid->HasRowData(row) ? grid->RowData(row) : 0) : row;
    // A row added since the last apply has no point, so its cells go out as typed.
    if (i < 1 || i > source->Count()) return false;
    double xyz[3] = {};
    source->GetPoint(i, xyz[0], xyz[1], xyz[2]);
    value = xyz[col - first_col];
    return true;
  };
  // Replaced whole or not at all: a full disk keeps the old file and says so.
  try {
    base::WriteFileAtomic(answer.path, CsvText(*grid, coordinate));
  } catch (const base::Error& e) {
    platform::Host().MessageBox(e.description(), platform::kMbOkOnly | platform::kMbCritical, Caption());
  }
}

// True means the caller may go on. Cancel stops it, yes depends on whether the apply succeeds, and
// no drops the changed flag so that the question is not asked again. Only the points grid takes
// part.
bool frmGrid::OfferUnsaved() {
  if (!changed_ || ShownPanel() != 1) return true;
  const int answer = platform::Host().MessageBox(L(10257), platform::kMbYesNoCancel | platform::kMbQuestion,
                                                 L(10258));
  if (answer == platform::kMbResCancel) return false;
  if (answer == platform::kMbResYes) return Command2_Click();
  changed_ = false;
  return true;
}

void frmGrid::Command9_Click() { Unload(); }

// Setting Cancel keeps the window open, both when the user cancels and when an apply was refused,
// so the edits are still there to correct.
void frmGrid::Form_Unload(int& Cancel) {
  if (!OfferUnsaved()) {
    Cancel = 1;
    return;
  }
  graf_.Maximized = true;
  graf_.Layout();
  graf_.doc().RefreshMeshList();
}

// Null before the first browser has been opened. The window stays owned by OpenGrid, and the
// pointer goes stale when OpenDataBrowser replaces it.
frmGrid* OpenBrowser() { return OpenGrid().get(); }

void OpenDataBrowser(drawing_window::GrafWindow& Graf) {
  std::unique_ptr<frmGrid>& current = OpenGrid();
  // A browser left open on another window (gone since) is not this window's.
  if (current && current->Window() == &Graf && current->Loaded() && current->Visible()) {
    // One browser: the open one comes back to the front with fresh trees.
    current->LoadObject(Graf.doc().MeshCollection);
    current->LoadObjects();
    platform::Host().ShowForm(*current, false);
    return;
  }
  // Replaces and destroys the previous browser, if there is one, since it belongs to another
  // window or is no longer shown.
  current = std::make_unique<frmGrid>(Graf);
  // Form_Load sets up the headings and the layout, so it runs before the tree is filled and the
  // window is shown.
  current->Load();
  current->LoadObject(Graf.doc().MeshCollection);
  current->LoadObjects();
  platform::Host().ShowForm(*current, false);
}

}  // namespace mdv::commands
