#pragma once
// Calls on a canvas or viewer that reaches the terrain library as a late-bound Object.
// Each member name is looked up once, on its first call, and invoked by id after
// that, so a call per triangle does no string work. The callee matches names
// without regard to case.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "base/variant.h"

namespace mdv::base {
class Object;
}

namespace mdv::terrain {

class MemberCalls {
 public:
  // `target` may be null: every call then throws Error 91. The names must outlive
  // this object (string literals); a member is named by its position in `names`.
  MemberCalls(base::Object* target, std::initializer_list<std::string_view> names);

  // Calls member `member` as a method with `args` (by reference: the callee may write
  // into them). Error 438 when the object has no such member (the description names
  // it); errors of the callee pass through.
  base::Variant Call(std::size_t member, std::span<base::Variant> args = {});
  // Reads member `member` as a property.
  base::Variant Get(std::size_t member);

  base::Object* target() const { return target_; }

 private:
  int Id(std::size_t member);

  base::Object* target_;
  std::vector<std::string_view> names_;
  std::vector<int> ids_;  // kUnresolved until the member's first call
};

}  // namespace mdv::terrain
