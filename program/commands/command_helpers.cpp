#include "program/commands/command_helpers.h"

#include "base/error.h"
#include "base/variant.h"
#include "program/shell/number_text.h"
#include "program/workspace/document.h"

namespace mdv::commands {

double Setting(workspace::Document& d, const char* key) {
  try {
    return program::ToDouble(d.Panel().Value(key));
  } catch (const base::Error&) {
    return 0;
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
