#pragma once
// A stand-in for the canvas and the 3D viewer: an Object that answers to any member
// name (or only to those it is told), records every call with its arguments as they
// arrived, and counts name lookups so tests can check each name is looked up once.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"

namespace mdv::terrain::testing {

struct RecordedCall {
  std::string name;  // as first looked up
  base::InvokeKind kind = base::InvokeKind::Method;
  std::vector<base::Variant> args;
  friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const RecordedCall& c) {
  os << c.name << "(";
  for (size_t i = 0; i < c.args.size(); ++i) {
    const base::Variant& a = c.args[i];
    if (i) os << ", ";
    if (a.IsArray()) {
      os << "[";
      for (const base::Variant& e : a.array().elements()) os << e.ToString() << " ";
      os << "]";
    } else if (a.IsObject()) {
      os << "<object>";
    } else {
      os << a.ToString() << ":" << a.VarType();
    }
  }
  return os << ")";
}

class RecordingCanvas : public base::Object {
 public:
  using Responder = std::function<base::Variant(std::span<base::Variant>)>;

  // The result of member `name` (any case); members without one return Empty.
  void On(const std::string& name, Responder r) { responders_[Fold(name)] = std::move(r); }
  // Restricts the object to the members given (others are unknown names).
  void OnlyMembers(std::vector<std::string> names) {
    only_.clear();
    for (auto& n : names) only_.push_back(Fold(n));
  }

  int GetMemberId(std::string_view name) const override {
    const std::string f = Fold(name);
    ++lookups_[f];
    if (!only_.empty() && std::find(only_.begin(), only_.end(), f) == only_.end()) {
      return base::kNoMember;
    }
    const auto it = std::find(ids_.begin(), ids_.end(), f);
    if (it != ids_.end()) return static_cast<int>(it - ids_.begin());
    ids_.push_back(f);
    names_.emplace_back(name);
    return static_cast<int>(ids_.size()) - 1;
  }

  base::Variant Invoke(int id, base::InvokeKind kind, std::span<base::Variant> args) override {
    if (id < 0 || static_cast<size_t>(id) >= ids_.size()) throw base::Error(base::kErrNoSuchMember);
    const size_t i = static_cast<size_t>(id);
    if (record_) calls.push_back({names_[i], kind, {args.begin(), args.end()}});
    ++invokes_[ids_[i]];
    const auto r = responders_.find(ids_[i]);
    return r == responders_.end() ? base::Variant() : r->second(args);
  }

  // How often `name` was looked up / invoked.
  int Lookups(std::string_view name) const {
    const auto it = lookups_.find(Fold(name));
    return it == lookups_.end() ? 0 : it->second;
  }
  int Invokes(std::string_view name) const {
    const auto it = invokes_.find(Fold(name));
    return it == invokes_.end() ? 0 : it->second;
  }
  // Every name was looked up at most once since the last ResetCounts.
  bool EachNameLookedUpOnce() const {
    return std::all_of(lookups_.begin(), lookups_.end(), [](const auto& e) { return e.second == 1; });
  }
  void ResetCounts() {
    lookups_.clear();
    invokes_.clear();
    calls.clear();
  }
  // Off: calls are counted but not kept (large benchmarks).
  void SetRecording(bool on) { record_ = on; }

  // Calls of one member only.
  std::vector<RecordedCall> CallsOf(std::string_view name) const {
    std::vector<RecordedCall> out;
    for (const auto& c : calls) {
      if (Fold(c.name) == Fold(name)) out.push_back(c);
    }
    return out;
  }

  std::vector<RecordedCall> calls;

 private:
  static std::string Fold(std::string_view s) {
    std::string f(s);
    for (char& ch : f) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return f;
  }

  std::map<std::string, Responder> responders_;
  std::vector<std::string> only_;
  mutable std::vector<std::string> ids_;
  mutable std::vector<std::string> names_;
  mutable std::map<std::string, int> lookups_;
  std::map<std::string, int> invokes_;
  bool record_ = true;
};

// A Double array 0..n-1 with the values given (entry 0 included).
inline base::Variant Doubles(std::initializer_list<double> v) {
  base::VariantArray a = base::VariantArray::Vector(base::VarKind::Double, 0,
                                                    static_cast<std::int32_t>(v.size()) - 1);
  size_t i = 0;
  for (double d : v) a.Set(i++, base::Variant(d));
  return base::Variant(std::move(a));
}

}  // namespace mdv::terrain::testing
