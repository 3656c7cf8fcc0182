#include "base/atomic_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <unistd.h>

#include "base/error.h"

namespace mdv::base {

namespace fs = std::filesystem;

namespace {

std::string TempNameBeside(const fs::path& target) {
  static std::mt19937_64 rng{std::random_device{}()};
  std::ostringstream name;
  name << '.' << target.filename().string() << ".tmp" << std::hex << rng();
  return (target.parent_path() / name.str()).string();
}

void FlushToDisk(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "rb+")) {
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
  }
}

}  // namespace

void WriteFileAtomic(const std::string& path, const std::function<void(std::ostream&)>& write) {
  fs::path target(path);
  fs::path dir = target.parent_path();
  if (!dir.empty() && !fs::is_directory(dir)) {
    throw Error(kErrFileNotFound, "Folder not found: " + dir.string());
  }
  const std::string temp = TempNameBeside(target);
  try {
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) throw Error(kErrInvalidCall, "Cannot write " + path);
      write(out);
      out.flush();
      if (!out) throw Error(kErrInvalidCall, "Cannot write " + path);
    }
    FlushToDisk(temp);
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) throw Error(kErrInvalidCall, "Cannot replace " + path + ": " + ec.message());
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  WriteFileAtomic(path, [bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(kErrFileNotFound, "File not found: " + path);
  // One read sized from the file: a character-by-character copy is 30x slower on big
  // meshes. The size is only a hint; whatever follows is appended.
  std::string bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.good()) {
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (in.bad()) throw Error(kErrInvalidCall, "Cannot read " + path);
  return bytes;
}

}  // namespace mdv::base
