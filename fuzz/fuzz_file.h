#pragma once
// The readers that take a file name read the fuzzer's bytes from a file of this
// process's own, rewritten for every input and removed at exit.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace mdv::fuzz {

inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const char* suffix) {
  struct Input {
    std::string path;
    ~Input() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  };
  static const Input input{[&] {
    const char* dir = std::getenv("TMPDIR");
    return std::string((dir && *dir) ? dir : "/tmp") + "/mdv_fuzz_" +
           std::to_string(::getpid()) + suffix;
  }()};
  std::ofstream(input.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return input.path;
}

}  // namespace mdv::fuzz
