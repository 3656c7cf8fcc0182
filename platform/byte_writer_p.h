#pragma once
// Little-endian numbers appended to a byte string, as the file formats the platform
// writes hold them.

#include <cstdint>
#include <string>

namespace mdv::platform {

inline void PutU8(std::string& b, std::uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); }
inline void PutU16(std::string& b, std::uint32_t v) {
  PutU8(b, v);
  PutU8(b, v >> 8);
}
inline void PutU32(std::string& b, std::uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

}  // namespace mdv::platform
