/*
 * Both lookups turn a base::Error into an empty value, so TextOf(SettingOf(d, key)) yields a
 * string without a try block; other exceptions pass through.
 */
#include "program/drawing_window/window_helpers_p.h"

#include "base/error.h"
#include "base/variant.h"
#include "program/workspace/document.h"

namespace mdv::drawing_window {

base::Variant SettingOf(workspace::Document& d, const char* key) {
  try {
    return d.Panel().Value(key);
  } catch (const base::Error&) {
    return {};
  }
}

std::string TextOf(const base::Variant& v) {
  try {
    return v.ToString();
  } catch (const base::Error&) {
    return {};
  }
}

}  // namespace mdv::drawing_window
