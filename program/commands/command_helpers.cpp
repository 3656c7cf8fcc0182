#include "program/commands/command_helpers.h"

#include "base/error.h"
#include "base/variant.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/status.h"

namespace mdv::commands {

double Setting(workspace::Document& d, const char* key) {
  try {
    return program::ToDouble(d.Panel().Value(key));
  } catch (const base::Error&) {
    return 0;
  }
}

EscStops::EscStops() : status_(terrain::CurrentStatus()), saved_(status_.EscKeyPressed) {
  status_.EscKeyPressed = [](bool& cancel) { cancel = true; };
}

EscStops::~EscStops() { status_.EscKeyPressed = saved_; }

bool CountAccepted(std::int64_t count, std::int64_t ask_above, const std::string& what,
                   const std::string& title) {
  if (count <= ask_above) return true;
  const std::string text =
      program::GetLangString(11544, "This makes") + " " + std::to_string(count) + " " + what + ": " +
      program::GetLangString(11545, "it may take a long time and much memory (Esc stops it). Go on?");
  return platform::Host().MessageBox(text, platform::kMbYesNo | platform::kMbQuestion, title) ==
         platform::kMbResYes;
}

namespace {

// FNV-1a: short survey names, no need for more.
std::uint64_t NameHash(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h ^ (h >> 29);
}

}  // namespace

FirstNameTable::FirstNameTable(std::size_t names) {
  std::size_t size = 16;
  while (size < 2 * names) size *= 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
}

bool FirstNameTable::Add(std::string_view name, std::int32_t position) {
  const std::uint64_t h = NameHash(name);
  for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.position < 0) {
      s = Slot{h, name, position};
      return true;
    }
    if (s.hash == h && s.name == name) return false;
  }
}

std::int32_t FirstNameTable::Find(std::string_view name) const {
  const std::uint64_t h = NameHash(name);
  for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    if (s.position < 0) return -1;
    if (s.hash == h && s.name == name) return s.position;
  }
}

std::string VariantText(const base::Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return {};
  try {
    return v.ToString();
  } catch (const base::Error&) {
    return {};
  }
}

}  // namespace mdv::commands
