#pragma once
// The information window: one grid of texts filled by the commands (check results,
// volume tables, measurements), shown modally, closed or printed line by line.

#include <cstdint>
#include <string>

#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::commands {

struct VolumeTable;

class fDett : public platform::Form {
 public:
  fDett();

  platform::CommandButton Command1{*this, "Command1"};
  platform::CommandButton Command2{*this, "Command2"};
  platform::FlexGrid Flex;
  float GridLeft = 120, GridTop = 120, GridWidth = 6600, GridHeight = 3000;

  // A non-empty title becomes the window's caption; the grid gets rows x cols with
  // `fixed` fixed columns.
  void FormatFlex(std::int32_t rows, std::int32_t cols, std::int32_t fixed, const std::string& title);
  // Column width in twips and the heading in row 0.
  void SetHeadCol(std::int32_t col, const std::string& head, std::int32_t width);
  // Grows the grid to reach (row, col) whatever they are, then writes the text.
  void SetCol(std::int32_t row, std::int32_t col, const std::string& text);
  void Command1_Click();
  // One printed line per grid row, heading row first; the window stays open.
  void Command2_Click();

 protected:
  void Form_Load() override;
};

// The volume commands' table in the window, shown modally.
void ShowVolumeTable(const VolumeTable& table);

}  // namespace mdv::commands
