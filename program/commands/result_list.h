#pragma once
// fResult: a list window of results with helpers to add columns, rows and their cells.
// The list fills the window below its close button.

#include <cstdint>
#include <string>
#include <vector>

#include "base/variant.h"
#include "platform/forms.h"

namespace mdv::commands {

class fResult : public platform::Form {
 public:
  fResult();

  platform::CommandButton Command1{*this, "Command1"};
  platform::ListView LV{*this, "LV"};

  // A column header of that width (twips) and alignment (0 left, 1 right, 2 centre).
  void AddColumn(const std::string& head, std::int32_t size, std::int32_t align);
  // A row whose text is value's; the row the sub-items then go to.
  void Additem(const base::Variant& value);
  // Cell idx (1 the first column after the row's text) of the last row added; nothing
  // before a row was added.
  void AddSubItem(std::int32_t idx, const base::Variant& value);
  void Command1_Click();

  std::vector<std::int32_t> ColumnAlign;

 protected:
  void Form_Load() override;
  void Form_Resize() override;

 private:
  int row_ = -1;
};

}  // namespace mdv::commands
