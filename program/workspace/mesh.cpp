#include "program/workspace/mesh.h"

#include <algorithm>
#include <limits>

#include "base/binary_io.h"
#include "base/collection.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/text_case.h"
#include "program/services/random_keys.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::workspace {

namespace {

constexpr std::size_t kFieldBytes = 100;

void WriteField(base::BinaryWriter& out, const std::string& text) {
  const std::string bytes = base::Utf8ToCp1252(text);
  out.FixedText(text, kFieldBytes);
  const std::size_t n =
      std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max());
  out.I32(static_cast<std::int32_t>(n));
}

// The field's text when its length says there is one; otherwise `keep`.
std::string ReadField(base::BinaryReader& in, const std::string& keep) {
  const std::string field = in.Bytes(kFieldBytes);
  // Looked at before it is taken, so that a bad length is said where it lies.
  base::BinaryReader ahead = in;
  const std::int32_t length = ahead.I32();
  if (length < 0) {
    throw base::Error(base::kErrTypeMismatch,
                      program::GetLangString(13252, "a text length below 0:") + " " + std::to_string(length));
  }
  in.Skip(sizeof length);
  if (length == 0) return keep;
  return base::Cp1252ToUtf8(
      field.substr(0, std::min<std::size_t>(static_cast<std::size_t>(length), kFieldBytes)));
}

}  // namespace

ViewSez::ViewSez()
    : PT2D(std::make_shared<terrain::PointList>()), PTSez(std::make_shared<terrain::PointList>()) {}

Mesh::Mesh()
    : Id(program::RandomName()),
      Tr(std::make_shared<terrain::TriangleMesh>()),
      pt(std::make_shared<terrain::PointList>()) {}

void Mesh::SaveToBinary(base::BinaryWriter& out) const {
  WriteField(out, Name);
  WriteField(out, Id);
  WriteField(out, Model);
}

void Mesh::LoadFromBinary(std::string_view bytes) {
  if (bytes.size() < kMeshRecordBytes) {
    throw base::Error(base::kErrInputPastEnd, "A model record of " + std::to_string(bytes.size()) +
                                                  " bytes (312 expected)");
  }
  base::BinaryReader in(bytes);
  LoadFromReader(in);
}

void Mesh::LoadFromReader(base::BinaryReader& in) {
  in.CheckCount(1, kMeshRecordBytes);
  std::string name = ReadField(in, Name);
  std::string id = ReadField(in, Id);
  std::string model = ReadField(in, Model);
  Name = std::move(name);
  Id = std::move(id);
  Model = std::move(model);
}

void Mesh::InterpolateCurveLevel(double vHeight, double zStart) {
  // The library refuses a run of too many levels before it starts: the contours the
  // model has then stay.
  const base::CollectionPtr lines = Tr->InterpolateCurveLevel(vHeight, zStart, 2, 1);
  Levels.clear();
  if (!lines) return;
  for (const base::Variant& item : *lines) {
    if (auto list = std::dynamic_pointer_cast<terrain::PointList>(item.ToObject())) {
      Levels.push_back(std::move(list));
    }
  }
}

bool Mesh::IsSection() const { return base::EqualsNoCase(Model, "Section"); }

}  // namespace mdv::workspace
