#pragma once
// Short texts of the shell: shortened paths, the terrain library's exit-code messages
// and the select-all of an edit field.

#include <cstdint>
#include <string>

namespace mdv::platform {
class TextBox;
}

namespace mdv::program {

// A text of more than 30 characters becomes its first 15, "..." and its last 15;
// counted in characters, so a character is never cut in two.
std::string ShortPath(const std::string& text);
// The message of a terrain-library exit code (1, 2, 3, 4, 1000, 1002) in the active
// language (Italian without a table); "" for others.
std::string ProcessErrorText(std::int32_t code);
// Selects the field's text from 0 with length 1000 (the field keeps it to the text).
void SelectEditText(platform::TextBox& edit);

}  // namespace mdv::program
