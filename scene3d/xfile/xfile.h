#pragma once
// Text X files: the reader of what exporters write and the writer of our meshes.
//
// The reader takes the "xof 0302txt"/"xof 0303txt" text form: comments ("//" and "#"),
// template declarations (skipped: the standard templates' layouts are built in),
// named and unnamed data objects, nesting, references by name ("{ Name }"), and ";" and
// "," wherever exporters put them. Objects of the standard frame, mesh, material and
// animation templates are kept; objects of any other template are skipped with their
// contents. Binary and compressed X files are refused with an error naming the format.
//
// Every failure is base::Error 5 whose description names the line and what was wrong.
// Counts are checked against the bytes left before anything is allocated; numbers
// must be finite; nesting deeper than kMaxDepth objects is refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::scene3d::xfile {

inline constexpr int kMaxDepth = 128;

class XData;
using XDataPtr = std::shared_ptr<XData>;

// A child of a data object: a data object of its own, or a reference by name to an
// object elsewhere in the file (resolved to the first object of that name; null when
// no object has it). A reference does not own its object: it is valid while the file's
// objects live.
struct XChild {
  XDataPtr object;
  bool reference = false;
  std::string name;  // the referenced name
};

class XData {
 public:
  // "TID_D3DRM" + the template's name ("TID_D3DRMFrame", "TID_D3DRMMesh", ...).
  const std::string& GetType() const { return type_; }
  const std::string& TemplateName() const { return template_; }
  const std::string& GetName() const { return name_; }
  std::int32_t Line() const { return line_; }
  const std::vector<XChild>& Children() const { return children_; }
  // The members in the template's binary layout: WORD 2 bytes, DWORD and FLOAT 4
  // bytes each (floats in single precision), arrays and nested templates inline.
  std::span<const std::byte> Data() const { return data_; }
  // STRING members in file order (they take no bytes in Data()).
  const std::vector<std::string>& Strings() const { return strings_; }
  // Copies `size` bytes from `offset`; error 9 when they are not all there.
  void GetDataFromOffset(std::size_t offset, std::size_t size, void* out) const;

 private:
  friend class Parser;
  std::string type_, template_, name_;
  std::int32_t line_ = 0;
  std::vector<std::byte> data_;
  std::vector<std::string> strings_;
  std::vector<XChild> children_;
};

// The top-level data objects of a file, in order.
struct XFile {
  std::vector<XDataPtr> objects;
};

XFile ParseXFile(std::string_view text);
// Error 53 when the file cannot be read.
XFile ReadXFile(const std::string& path);

// Reads data members in order with bounds checks (error 9 past the end).
class DataCursor {
 public:
  explicit DataCursor(const XData& data) : bytes_(data.Data()) {}
  std::uint32_t Dword();
  float Float();
  std::size_t Left() const { return bytes_.size() - pos_; }

 private:
  std::span<const std::byte> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace mdv::scene3d::xfile
