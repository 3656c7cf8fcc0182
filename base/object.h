#pragma once
// Late binding: objects whose members are reached by name, matched without regard to
// case. A caller looks a name up once (GetMemberId) and invokes by id after that, so
// a call in a tight loop costs no string work.
//
// Arguments travel by reference in a span of Variants: the callee may write back into
// them. An optional argument left out is Variant::Missing(); a call may also pass
// fewer arguments than the member takes.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/variant.h"

namespace mdv::base {

// "Object doesn't support this property or method".
inline constexpr int kErrNoSuchMember = 438;
// "Wrong number of arguments or invalid property assignment".
inline constexpr int kErrWrongArguments = 450;
// "Object variable or With block variable not set": a call on Nothing.
inline constexpr int kErrObjectNotSet = 91;

// GetMemberId's answer for an unknown name.
inline constexpr int kNoMember = -1;

enum class InvokeKind { Method, PropertyGet, PropertyLet, PropertySet };

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object();

  // The member's id (>= 0), or kNoMember when the object has no member of that name.
  virtual int GetMemberId(std::string_view name) const = 0;
  // Calls member `id`. For PropertyLet and PropertySet the new value is the last
  // argument. Throws Error 438 for an unknown id or a kind the member lacks; members
  // throw Error 450 for missing required arguments.
  virtual Variant Invoke(int id, InvokeKind kind, std::span<Variant> args) = 0;

 protected:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
};

// Looks `name` up and invokes it: Error 438 when the object has no such member.
Variant CallByName(Object& object, std::string_view name, InvokeKind kind,
                   std::span<Variant> args = {});
// The same on a Variant holding an object: Error 13 unless it holds one, Error 91
// for Nothing.
Variant CallByName(const Variant& object, std::string_view name, InvokeKind kind,
                   std::span<Variant> args = {});

// Helpers for member implementations.
// True when argument i was passed and is not Missing.
inline bool HasArg(std::span<const Variant> args, size_t i) {
  return i < args.size() && !args[i].IsMissing();
}
// Argument i for a required parameter: Error 450 when it was not passed.
Variant& RequiredArg(std::span<Variant> args, size_t i);

// Case-insensitive map from member names to ids: the non-template core of
// DispatchTable. Names that fold alike share one id; ids count from 0 in the order
// names are first added.
class MemberNames {
 public:
  // The id of `name`, added when new.
  int Add(std::string_view name);
  // kNoMember when unknown.
  int Find(std::string_view name) const;
  size_t size() const { return ids_.size(); }

 private:
  std::unordered_map<std::string, int> ids_;  // by folded name
};

// The handlers of one member id, one slot per InvokeKind. Method and PropertyGet
// stand in for each other (a late-bound caller cannot tell a property read from a
// call without arguments); Let and Set do not.
class DispatchSlots {
 public:
  // Records `handler` (an index chosen by the caller) for (id, kind).
  void Set(int id, InvokeKind kind, int handler);
  // The handler for (id, kind): Error 438 when there is none.
  int Find(int id, InvokeKind kind) const {
    // Inline: it sits on the path of every late-bound call, once per triangle drawn.
    if (id >= 0 && static_cast<size_t>(id) < slots_.size()) {
      const auto& s = slots_[static_cast<size_t>(id)];
      if (const int h = s[static_cast<size_t>(kind)]; h >= 0) return h;
    }
    return FindSlow(id, kind);
  }

 private:
  // The rest of Find: a Method answered by a PropertyGet and the reverse, or 438.
  int FindSlow(int id, InvokeKind kind) const;

  std::vector<std::array<int, 4>> slots_;
};

// One member of a typed class: a name, the kind of access and the code. Several
// entries may share a name with different kinds (a property's get and let), and
// several names may name the same code (entries with the same function).
template <class T>
struct DispatchMember {
  std::string_view name;
  InvokeKind kind;
  std::function<Variant(T&, std::span<Variant>)> fn;
};

// The table of a typed class, built once from its members.
template <class T>
class DispatchTable {
 public:
  explicit DispatchTable(std::vector<DispatchMember<T>> members) {
    handlers_.reserve(members.size());
    for (auto& m : members) {
      slots_.Set(names_.Add(m.name), m.kind, static_cast<int>(handlers_.size()));
      handlers_.push_back(std::move(m.fn));
    }
  }
  int Find(std::string_view name) const { return names_.Find(name); }
  Variant Invoke(T& self, int id, InvokeKind kind, std::span<Variant> args) const {
    return handlers_[static_cast<size_t>(slots_.Find(id, kind))](self, args);
  }

 private:
  MemberNames names_;
  DispatchSlots slots_;
  std::vector<std::function<Variant(T&, std::span<Variant>)>> handlers_;
};

// Makes class T callable by name (CRTP): T derives from Dispatch<T> and provides
//   static std::vector<DispatchMember<T>> Members();
// The table is built on first use and shared by all instances, so ids are stable.
template <class T>
class Dispatch : public Object {
 public:
  int GetMemberId(std::string_view name) const override { return Table().Find(name); }
  Variant Invoke(int id, InvokeKind kind, std::span<Variant> args) override {
    return Table().Invoke(static_cast<T&>(*this), id, kind, args);
  }

 protected:
  static const DispatchTable<T>& Table() {
    static const DispatchTable<T> table(T::Members());
    return table;
  }
};

}  // namespace mdv::base
