#pragma once
// The command table of the drawing window: every command id of the ribbon, the
// quick-access bar, the context menus and the keys, with its action string (compared
// without regard to case) and what runs. One table: Execute finds a row by id, DoAction
// by action string. A row without a function runs the seam its target names.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mdv::platform {
class CommandControl;
}

namespace mdv::drawing_window {

class GrafWindow;

struct CommandRow {
  std::int32_t Id;     // 0: reached only by its action string
  const char* Action;  // "ID_..."; nullptr for a direct target
  const char* Target;  // what runs; the seam's name when Run is null
  void (*Run)(GrafWindow&);
  // What the id does before its action runs (2120 and 2130 flip the layer first).
  void (*Before)(GrafWindow&, platform::CommandControl&) = nullptr;
};

std::span<const CommandRow> CommandTable();
// The row of an id, null when none.
const CommandRow* FindCommand(std::int32_t id);
// The first row of an action string (any case), null when none.
const CommandRow* FindAction(std::string_view action);

// Told of each failure a command did not report itself, before the box that says it
// (the session soak counts them); null: none.
using CommandFailureObserver = void (*)(const CommandRow& row, const std::string& why);
void SetCommandFailureObserver(CommandFailureObserver observer);

// The tool rows' settings (Shape, page, use flag, cursor).
struct ToolRow {
  const char* Action;
  std::int32_t Shape;
  const char* Page;
  const char* UseKey;  // nullptr: none
  std::int32_t UseValue;
  std::int32_t Cursor;
};
std::span<const ToolRow> DrawingTools();

}  // namespace mdv::drawing_window
