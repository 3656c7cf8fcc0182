#pragma once
// Small text steps shared by the application's windows.

#include <string>

namespace mdv::program {

// ASCII a-z to upper case; every other byte kept.
inline std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace mdv::program
