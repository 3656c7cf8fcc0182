/*
 * Keeps a list in memory that each update writes through to the settings store, while reads go
 * straight to the store and bypass that list. Assignkey comes first, since its key selects the
 * place for both directions. The Members table unpacks Variant arguments for late-bound callers
 * and fills their array itself, as Carica takes a vector of strings.
 */
#include "framework/services/recent_file.h"

#include <span>

#include "base/error.h"
#include "framework/services/base_utilities.h"
#include "platform/settings.h"

namespace mdv::framework {

std::string RecentFile::Stored(int i) const {
  return platform::Settings().Get(key_, "Settings", "Recent" + std::to_string(i), "");
}

void RecentFile::Assignkey(const std::string& key) {
  key_ = key;
  // The list in memory may hold names of the previous key; without a reload the next Aggiorna
  // would store them under the new one.
  loaded_ = false;
}

void RecentFile::Aggiorna(const std::string& UltimoFile) {
  // A fresh list would overwrite the stored names with empty ones: start from them.
  if (!loaded_) {
    for (int i = 0; i < 4; ++i) list_[static_cast<size_t>(i)] = Stored(i + 1);
    loaded_ = true;
  }
  std::array<std::string, 4> next{};
  next[0] = UltimoFile;
  size_t n = 1;
  // From A, B, C, D, adding C gives C, A, B, D, while adding E gives E, A, B, C and D falls off.
  for (const std::string& entry : list_) {
    if (n == next.size()) break;
    if (entry != UltimoFile) next[n++] = entry;
  }
  list_ = next;
  platform::SettingsStore& settings = platform::Settings();
  for (int i = 0; i < 4; ++i) {
    settings.Save(key_, "Settings", "Recent" + std::to_string(i + 1), list_[static_cast<size_t>(i)]);
  }
}

void RecentFile::Carica(std::vector<std::string>& FileNameRecente) const {
  for (int i = 1; i <= 4; ++i) {
    if (static_cast<size_t>(i) >= FileNameRecente.size()) throw base::Error(base::kErrSubscript);
    FileNameRecente[static_cast<size_t>(i)] = Stored(i);
  }
}

std::string RecentFile::ZipName(const std::string& v) { return Base::ZipName(v); }

std::vector<base::DispatchMember<RecentFile>> RecentFile::Members() {
  using base::RequiredArg;
  using base::Variant;
  using Args = std::span<Variant>;
  return {
      {"Assignkey", base::InvokeKind::PropertyLet,
       [](RecentFile& r, Args a) {
         // The assigned value is the last argument; the empty test keeps size() - 1 from wrapping
         // around to a huge index.
         r.Assignkey(RequiredArg(a, a.empty() ? 0 : a.size() - 1).ToString());
         return Variant();
       }},
      {"Aggiorna", base::InvokeKind::Method,
       [](RecentFile& r, Args a) {
         r.Aggiorna(RequiredArg(a, 0).ToString());
         return Variant();
       }},
      {"Carica", base::InvokeKind::Method,
       [](RecentFile& r, Args a) {
         Variant& names = RequiredArg(a, 0);
         if (!names.IsArray()) throw base::Error(base::kErrTypeMismatch);
         base::VariantArray& array = names.array();
         for (int32_t i = 1; i <= 4; ++i) array.Set(i, Variant(r.Stored(i)));
         return Variant();
       }},
      {"ZipName", base::InvokeKind::Method,
       [](RecentFile&, Args a) { return Variant(ZipName(RequiredArg(a, 0).ToString())); }},
  };
}

}  // namespace mdv::framework
