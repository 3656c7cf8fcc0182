#pragma once
// Every program setting and object-page property, in the order they are declared
// (the order of the grid rows and of a project's settings chunk).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mdv::workspace {

class PropHandler;

// A text by string-table number, with the text used when the table has none; number
// -1 shows the text unchanged, 0 means none.
struct CatalogueText {
  std::int32_t number = 0;
  std::string_view text;
};

struct SettingRow {
  std::string_view group;
  std::int32_t category;
  std::string_view key;
  int data_type;
  // The declared default as the store's default text; a Boolean is True only when it
  // reads as 1 ("True" reads as 0).
  std::string_view default_text;
  int editor;
  CatalogueText caption;  // none: the key itself
  CatalogueText description;
  bool is_private;
  bool hidden;
  std::vector<CatalogueText> choices;
};

std::span<const SettingRow> SettingsCatalogue();

// Declares the whole catalogue on `handler` (Additem and AddComboItem in table order).
void DeclareCatalogue(PropHandler& handler);

// A setting that acts only when the program starts ("DxEnable": the 3D view's engine).
// A project or undo snapshot does not set it: its value would show in the panel, act
// on nothing and be gone at the next start, while the user's own stayed stored.
bool ActsAtStartOnly(std::string_view key);

}  // namespace mdv::workspace
