#pragma once
// RecentFile: the four most recent file names of an application, newest first, kept
// as "Recent1" to "Recent4" in section "Settings" of its settings key.
// Late-bound as "RecentFile" with its members in interface order.

#include <array>
#include <string>
#include <vector>

#include "base/object.h"

namespace mdv::framework {

class RecentFile : public base::Dispatch<RecentFile> {
 public:
  // Names the settings application key; the stored list is read before the next
  // update, so an update never drops a name stored earlier.
  void Assignkey(const std::string& key);
  // Puts UltimoFile first, keeps the other names in their order (an equal name,
  // compared case-sensitively, is dropped) and stores the four.
  void Aggiorna(const std::string& UltimoFile);
  // Fills elements 1 to 4 of FileNameRecente with the stored names ("" where none).
  // Error 9 after filling the elements it has when it lacks one of them.
  void Carica(std::vector<std::string>& FileNameRecente) const;
  // The rule of Base::ZipName.
  static std::string ZipName(const std::string& v);

  static std::vector<base::DispatchMember<RecentFile>> Members();

 private:
  std::string Stored(int i) const;

  std::string key_;
  std::array<std::string, 4> list_{};
  bool loaded_ = false;
};

}  // namespace mdv::framework
