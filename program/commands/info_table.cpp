/*
 * Fills a text grid in a window and prints it row by row. The caller loads the form, sizes the
 * grid with FormatFlex, writes headings and cells, then shows it; ShowVolumeTable is that sequence
 * for a volume table. Cells outside the current size enlarge the grid.
 */
#include "program/commands/info_table.h"

#include <algorithm>

#include "platform/host.h"
#include "platform/printer.h"
#include "program/commands/volumes.h"
#include "program/services/string_table.h"

namespace mdv::commands {

fDett::fDett() : Form("fDett") {
  Tag("10162");
  Caption("Dettaglio");
  Resize(6960, 4200);
  Command1.Tag("10003");
  Command1.Move(4200, 3240, 1200, 375);
  Command1.Cancel(true);
  Command2.Tag("10004");
  Command2.Move(5520, 3240, 1200, 375);
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
}

void fDett::Form_Load() { program::TranslateForm(*this); }

void fDett::FormatFlex(std::int32_t rows, std::int32_t cols, std::int32_t fixed,
                       const std::string& title) {
  if (!title.empty()) Caption(title);
  // Fixed rows and columns drop to zero first, since the new size may be smaller than the old
  // fixed part.
  Flex.FixedRows(0);
  Flex.FixedCols(0);
  Flex.Rows(std::max(rows, 0));
  Flex.Cols(std::max(cols, 0));
  // The grid refuses as many fixed rows or columns as it has; keep what fits.
  if (Flex.Rows() > 1) Flex.FixedRows(1);
  // Any positive value fixes one column, and a grid of a single column gets none.
  if (fixed > 0 && Flex.Cols() > 1) Flex.FixedCols(1);
}

void fDett::SetHeadCol(std::int32_t col, const std::string& head, std::int32_t width) {
  // Writing the heading first makes sure the column exists before its width is set.
  SetCol(0, col, head);
  Flex.ColWidth(col, width);
}

void fDett::SetCol(std::int32_t row, std::int32_t col, const std::string& text) {
  if (row < 0 || col < 0) return;
  if (row >= Flex.Rows()) Flex.Rows(row + 1);
  if (col >= Flex.Cols()) Flex.Cols(col + 1);
  Flex.TextMatrix(row, col, text);
}

void fDett::Command1_Click() { Unload(); }

void fDett::Command2_Click() {
  platform::HostPrinter& p = platform::Printer();
  for (int r = 0; r < Flex.Rows(); ++r) {
    std::string line;
    for (int c = 0; c < Flex.Cols(); ++c) {
      if (c > 0) line += "    ";
      line += Flex.TextMatrix(r, c);
    }
    p.Print(line);
  }
  p.EndDoc();
}

void ShowVolumeTable(const VolumeTable& table) {
  fDett f;
  // Loaded before filling, so the translation in Form_Load comes before the table's title replaces
  // the caption.
  f.Load();
  f.FormatFlex(static_cast<std::int32_t>(table.Rows.size()), 2, 1, table.Title);
  // The captions name the surveys ('Cut: "design" above "ground"'): the wider column.
  f.SetHeadCol(0, table.Rows.empty() ? std::string() : table.Rows[0][0], 4300);
  f.SetHeadCol(1, table.Rows.empty() ? std::string() : table.Rows[0][1], 2200);
  // Row 0 has already become the headings. Each row must hold at least two texts.
  for (std::size_t r = 1; r < table.Rows.size(); ++r) {
    f.SetCol(static_cast<std::int32_t>(r), 0, table.Rows[r][0]);
    f.SetCol(static_cast<std::int32_t>(r), 1, table.Rows[r][1]);
  }
  platform::Host().ShowForm(f, true);
}

}  // namespace mdv::commands
