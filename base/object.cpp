/*
 * Carries out calls made by name. CallByName turns the name into an id and passes it to the
 * object's Invoke. For table-driven classes, MemberNames gives out the ids and DispatchSlots maps
 * an id and access kind to a handler index.
 */
#include "base/object.h"

#include "base/error.h"
#include "base/text_case.h"

namespace mdv::base {

namespace {

[[noreturn]] void NoSuchMember() {
  throw Error(kErrNoSuchMember, "Object doesn't support this property or method");
}

}  // namespace

Object::~Object() = default;

Variant CallByName(Object& object, std::string_view name, InvokeKind kind,
                   std::span<Variant> args) {
  const int id = object.GetMemberId(name);
  if (id == kNoMember) NoSuchMember();
  return object.Invoke(id, kind, args);
}

Variant CallByName(const Variant& object, std::string_view name, InvokeKind kind,
                   std::span<Variant> args) {
  // This local shared_ptr keeps the object alive during the call, even if the callee clears the
  // caller's variable.
  const std::shared_ptr<Object> target = object.ToObject();
  if (!target) throw Error(kErrObjectNotSet, "Object variable or With block variable not set");
  return CallByName(*target, name, kind, args);
}

Variant& RequiredArg(std::span<Variant> args, size_t i) {
  if (!HasArg(args, i)) {
    throw Error(kErrWrongArguments, "Wrong number of arguments or invalid property assignment");
  }
  return args[i];
}

int MemberNames::Add(std::string_view name) {
  // The size is read before insertion, so a new name gets the next free id; a known one keeps its
  // own.
  const auto [it, added] = ids_.try_emplace(FoldCase(name), static_cast<int>(ids_.size()));
  (void)added;
  return it->second;
}

int MemberNames::Find(std::string_view name) const {
  const auto it = ids_.find(FoldCase(name));
  return it == ids_.end() ? kNoMember : it->second;
}

// `id` must not be negative. New slots start at -1, meaning no handler; setting a pair again
// replaces its handler.
void DispatchSlots::Set(int id, InvokeKind kind, int handler) {
  if (static_cast<size_t>(id) >= slots_.size()) {
    slots_.resize(static_cast<size_t>(id) + 1, {-1, -1, -1, -1});
  }
  slots_[static_cast<size_t>(id)][static_cast<size_t>(kind)] = handler;
}

// Find comes here only when the exact slot is empty or the id is out of range.
int DispatchSlots::FindSlow(int id, InvokeKind kind) const {
  if (id < 0 || static_cast<size_t>(id) >= slots_.size()) NoSuchMember();
  const auto& s = slots_[static_cast<size_t>(id)];
  int h = s[static_cast<size_t>(kind)];
  // A late-bound caller cannot tell a property read from a call without arguments.
  if (h < 0 && kind == InvokeKind::Method) h = s[static_cast<size_t>(InvokeKind::PropertyGet)];
  if (h < 0 && kind == InvokeKind::PropertyGet) h = s[static_cast<size_t>(InvokeKind::Method)];
  if (h < 0) NoSuchMember();
  return h;
}

}  // namespace mdv::base
