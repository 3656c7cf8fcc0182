#include "terrain/analysis/draw_calls.h"

#include <string>

#include "base/error.h"
#include "base/object.h"

namespace mdv::terrain {

namespace {
constexpr int kUnresolved = -2;  // kNoMember (-1) is a resolved answer
}  // namespace

MemberCalls::MemberCalls(base::Object* target, std::initializer_list<std::string_view> names)
    : target_(target), names_(names), ids_(names.size(), kUnresolved) {}

int MemberCalls::Id(std::size_t member) {
  if (target_ == nullptr) throw base::Error(base::kErrObjectNotSet);
  int& id = ids_.at(member);
  // An unknown name is remembered too, so a missing member is not looked up again.
  if (id == kUnresolved) id = target_->GetMemberId(names_[member]);
  if (id == base::kNoMember) {
    throw base::Error(base::kErrNoSuchMember,
                      "Object doesn't support this property or method: " +
                          std::string(names_[member]));
  }
  return id;
}

base::Variant MemberCalls::Call(std::size_t member, std::span<base::Variant> args) {
  const int id = Id(member);
  return target_->Invoke(id, base::InvokeKind::Method, args);
}

base::Variant MemberCalls::Get(std::size_t member) {
  const int id = Id(member);
  return target_->Invoke(id, base::InvokeKind::PropertyGet, {});
}

}  // namespace mdv::terrain
