/*
 * Shows results in a list that is refitted under the button at each resize. Adding a row stores
 * its index, and later cell calls write to that row, so rows are filled one at a time.
 */
#include "program/commands/result_list.h"

#include "base/error.h"
#include "program/commands/command_helpers.h"
#include "program/services/string_table.h"

namespace mdv::commands {

namespace {

}  // namespace

fResult::fResult() : Form("fResult") {
  Tag("10200");
  Caption("Risultati");
  Resize(7200, 4800);
  Command1.Tag("10014");
  Command1.Move(0, 0, 1200, 375);
  LV.Move(0, 375, 7200, 4425);
  Command1.Click = [this] { Command1_Click(); };
}

void fResult::Form_Load() { program::TranslateForm(*this); }

void fResult::Form_Resize() {
  const float top = Command1.Height();
  const float h = Height() - top;
  // A window lower than the button would give a negative height, so the list stops at zero.
  LV.Move(0, top, Width(), h > 0 ? h : 0);
}

void fResult::AddColumn(const std::string& head, std::int32_t size, std::int32_t align) {
  LV.AddColumn(head, static_cast<float>(size));
  ColumnAlign.push_back(align);
}

void fResult::Additem(const base::Variant& value) { row_ = LV.AddItem(VariantText(value)); }

void fResult::AddSubItem(std::int32_t idx, const base::Variant& value) {
  if (row_ < 0 || idx < 1) return;
  LV.ItemText(row_, idx, VariantText(value));
}

void fResult::Command1_Click() { Unload(); }

}  // namespace mdv::commands
