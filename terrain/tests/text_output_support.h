#pragma once
// Shared by the tests of the text, DXF and VRML writers: a temporary folder per test,
// the golden files, and a "," decimal-comma locale that must not reach the output.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "terrain/model/triangle_mesh.h"
#include "mdv_test_paths.h"

namespace mdv::terrain::testing {

// Installs a global C++ locale whose decimal point is "," for the life of the object.
class CommaLocale {
 public:
  CommaLocale()
      : saved_(std::locale::global(std::locale(std::locale::classic(), new CommaPoint))) {}
  ~CommaLocale() { std::locale::global(saved_); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

 private:
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale saved_;
};

// The lines of a CR LF text (the last line end closes the last line).
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Two triangles sharing the diagonal 1-3, the same in every golden mesh file:
//   4 (10/3, 20, 11)   3 (10, 20, 12)
//     +---------------+
//     |   2       . ' |
//     |       . '     |
//     |   . '       1 |
//     +---------------+
//   1 (0, 0, 10.125)   2 (10, 0, 10.375)
// Triangle 1 (1, 2, 3) is group 1 coloured red, triangle 2 (1, 3, 4) group 2 uncoloured.
inline void FillTwoTriangles(TriangleMesh& mesh) {
  const double x4 = 10.0 / 3;
  mesh.AddPoint(0, 0, 10.125);
  mesh.AddPoint(10, 0, 10.375);
  mesh.AddPoint(10, 20, 12);
  mesh.AddPoint(x4, 20, 11);
  mesh.AddTriangle(0, 0, 10.125, 1, 10, 0, 10.375, 2, 10, 20, 12, 3);
  mesh.AddTriangle(0, 0, 10.125, 1, 10, 20, 12, 3, x4, 20, 11, 4);
  mesh.SetGroup(1, 1);
  mesh.SetColor(1, 255);
  mesh.SetGroup(2, 2);
}

// Every test writes into a fresh folder of its own, under the comma locale.
class TextOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("mdv_text_output_") + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // A path inside a folder that does not exist.
  std::string MissingFolderPath() const { return (dir_ / "no_such_folder" / "out").string(); }

  static std::string Golden(const std::string& name) {
    return base::ReadFileBytes(std::string(MDV_TEST_DATA) + "/" + name);
  }
  static std::string Read(const std::string& path) { return base::ReadFileBytes(path); }

  static std::vector<std::string> Lines(const std::string& text) { return SplitLines(text); }

  CommaLocale comma_;
  std::filesystem::path dir_;
};

}  // namespace mdv::terrain::testing
