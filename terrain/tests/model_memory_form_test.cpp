// The in-memory form of the list and mesh files: the same bytes as the files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "base/error.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

std::string ReadAll(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, and the empty braces give the end-of-stream
  // iterator. A file that cannot be opened reads as an empty string, so the comparison with the
  // streamed bytes then fails.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ModelMemoryForm, HoldsTheFileBytesAndReadsThemBack) {
  std::string folder = (std::filesystem::temp_directory_path() / "mdv-mem-XXXXXX").string();
  // mkdtemp writes the unique suffix over the X characters in place, so it needs the string's own
  // writable buffer, and folder names the new directory from here on.
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);

  PointList list;
  list.AddVertex(0, 0, 1, 0);
  list.AddVertex(10, 0, 2, 0);
  list.AddVertex(0, 10, 3, 0);
  list.ClassProperty("Name", base::Variant("rilievo"));
  list.SaveToBinary(folder + "/l.bin");
  std::ostringstream list_bytes;
  list.SaveToStream(list_bytes);
  EXPECT_EQ(list_bytes.str(), ReadAll(folder + "/l.bin"));
  PointList list_back;
  list_back.LoadFromBytes(list_bytes.str());
  EXPECT_EQ(list_back.Count(), 3);
  // Set as Name and read as name: the property lookup is expected to ignore case.
  EXPECT_EQ(list_back.ClassProperty("name").ToString(), "rilievo");
  // A failed read leaves the list whole.
  EXPECT_THROW(list_back.LoadFromBytes(list_bytes.str().substr(0, 100)), base::Error);
  EXPECT_EQ(list_back.Count(), 3);

  TriangleMesh mesh;
  mesh.AddTriangle(0, 0, 1, 1, 10, 0, 2, 2, 0, 10, 3, 3);
  mesh.Reindex();
  mesh.SaveToBinary(folder + "/m.bin");
  std::ostringstream mesh_bytes;
  ASSERT_TRUE(mesh.SaveToStream(mesh_bytes));
  EXPECT_EQ(mesh_bytes.str(), ReadAll(folder + "/m.bin"));
  TriangleMesh mesh_back;
  ASSERT_TRUE(mesh_back.LoadFromBytes(mesh_bytes.str()));
  EXPECT_EQ(mesh_back.TriangleCount(), 1);
  // A mesh refuses bytes it cannot read by returning false and setting its last error code, where
  // the list above throws.
  EXPECT_FALSE(mesh_back.LoadFromBytes("junk"));
  EXPECT_EQ(mesh_back.LastErrorCode(), ecWrongFormat);

  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mdv::terrain
