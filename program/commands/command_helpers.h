#pragma once
// Small pieces every terrain command shares.

#include <string>

#include "platform/host.h"

namespace mdv::base {
class Variant;
}

namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

// A setting of the panel as a number; 0 when it is not one.
double Setting(workspace::Document& d, const char* key);

// A property's text; empty for Empty, Null or a value that has none.
std::string VariantText(const base::Variant& v);

// The hourglass for as long as a command works, back to the arrow however it ends.
class PointerScope {
 public:
  PointerScope() { platform::Host().SetCursor(platform::Cursor::kHourglass); }
  ~PointerScope() { platform::Host().SetCursor(platform::Cursor::kDefault); }
  PointerScope(const PointerScope&) = delete;
  PointerScope& operator=(const PointerScope&) = delete;
};

}  // namespace mdv::commands
