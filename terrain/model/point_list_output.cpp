// The text block of a point list for the program's section files.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text_records.h"
#include "terrain/model/point_list.h"

namespace mdv::terrain {

void PointList::EsportaTxt(const std::string& NomeFile, double Scx, double Scy) const {
  if (NomeFile.empty()) return;
  constexpr std::string_view kEmpty;
  // The whole block is built first: a property that cannot be written as text fails
  // the call before the file is touched.
  base::TextRecordWriter out;
  out.Field(std::string_view("<BEGIN OBJ>"));
  out.Field(kEmpty);
  out.Field(kEmpty);
  out.EndRecord();
  for (const PropertyEntry& e : props().ClassEntries()) {
    out.Field(std::string_view(e.Key));
    out.VariantField(e.Value);
    out.Field(kEmpty);
    out.EndRecord();
  }
  out.Field(std::string_view("Color"));
  out.Field(static_cast<double>(Color));
  out.Field(kEmpty);
  out.EndRecord();
  // Counted in size_t: no 16-bit limit on the number of points or properties.
  for (std::size_t i = 1; i < points_.size(); ++i) {
    out.Field(std::string_view("VERTEXOBJ"));
    out.Field(points_[i].X * Scx);
    out.Field(points_[i].Y * Scy);
    out.EndRecord();
  }
  out.Field(std::string_view("<END OBJ>"));
  out.Field(kEmpty);
  out.Field(kEmpty);
  out.EndRecord();
  out.SaveToFile(NomeFile);
}

}  // namespace mdv::terrain
