#pragma once
// Small pieces several files of the drawing window share.

#include <string>

#include "platform/host.h"

namespace mdv::base {
class Variant;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::drawing_window {

// The normal pointer on every way out.
struct NormalCursorOnExit {
  ~NormalCursorOnExit() { platform::Host().SetCursor(platform::Cursor::kDefault); }
};

// A setting of the panel; Empty when the panel has none.
base::Variant SettingOf(workspace::Document& d, const char* key);

// A property's text; empty when it has none.
std::string TextOf(const base::Variant& v);

}  // namespace mdv::drawing_window
