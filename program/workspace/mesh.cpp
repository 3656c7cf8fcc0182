#include "program/workspace/mesh.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/binary_io.h"
#include "base/collection.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/text_case.h"
#include "program/services/random_keys.h"
#include "program/services/string_table.h"
#include "program/workspace/drawing_object.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::workspace {

namespace {

constexpr std::size_t kFieldBytes = 100;

void WriteField(base::BinaryWriter& out, const std::string& text) {
  // The length is that of what the field holds, without the blanks after it, so that a
  // length that cuts the text or takes in the padding tells as damage when read. A
  // longer text is cut at 100 characters, as reading it has always cut it.
  std::string bytes = base::Utf8ToCp1252(text);
  if (bytes.size() > kFieldBytes) bytes.resize(kFieldBytes);
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  out.FixedText(text, kFieldBytes);
  out.I32(static_cast<std::int32_t>(bytes.size()));
}

// What a field's stored length says of it: 0 when a save writes it so, else the
// number of the text that names the damage.
int LengthFault(const std::string& field, std::int32_t length, bool empty) {
  if (length < 0) return 13252;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), kFieldBytes);
  const bool text = field.find_first_not_of(' ') != std::string::npos;
  // A length 0 where the record always holds a text is said as such, whether or not
  // the field shows one.
  if (n == 0 && !empty) return text ? 14202 : 13702;
  if (field.find_first_not_of(' ', n) != std::string::npos) return n == 0 ? 14203 : 13700;
  if (n > 0 && field[n - 1] == ' ') return 13701;
  return 0;
}

const char* FaultText(int text) {
  switch (text) {
    case 13252: return "a text length below 0:";
    case 13700: return "a text length that cuts the text the record holds:";
    case 13701: return "a text length that takes in the blanks after the text:";
    case 13702: return "a text length of 0 where a text is always written:";
    case 14202: return "a text length of 0 where the record holds a text and always writes one:";
    case 14803: return "a character no name holds, left out:";
    default: return "a text length of 0 where the record holds a text:";
  }
}

// A control character as a flaw names it: NUL, or its code.
std::string ControlName(char c) {
  if (c == '\0') return "NUL";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(c));
  return buf;
}

// The field's text. A length that no save writes is damage, said where it lies (the
// reader is left at it): below 0, 0 where `empty` is not allowed, one that cuts what the
// field holds or takes in the blanks after it. Earlier saves wrote a text longer than
// the field with its whole length: that reads as the full field, as it always has.
// With `flaws`, the damage is listed and the field reads as it shows, without the
// blanks after its text.
std::string ReadField(base::BinaryReader& in, bool empty, std::vector<RecordFlaw>* flaws) {
  const std::string field = in.Bytes(kFieldBytes);
  const std::size_t at = in.Position();
  base::BinaryReader ahead = in;
  const std::int32_t length = ahead.I32();
  if (const int fault = LengthFault(field, length, empty); fault != 0) {
    if (flaws == nullptr) {
      throw base::Error(base::kErrTypeMismatch, FieldFaultText(fault) + " " + std::to_string(length));
    }
    in.Skip(sizeof length);
    // A control character is none a name holds: one in the padding (a NUL) is damage
    // said by the length, and left out with it, so that the save of this open opens
    // whole.
    std::string shown = field;
    std::erase_if(shown, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    flaws->push_back(RecordFlaw{at, fault, std::to_string(length)});
    return base::Cp1252ToUtf8(shown);
  }
  in.Skip(sizeof length);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), kFieldBytes);
  std::string text = field.substr(0, n);
  // A control character (NUL, a tab, a line end...) inside a name is none any command
  // writes (it read as another name and was saved back): the first is said where it
  // lies, and all are left out.
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (const auto bad = std::find_if(text.begin(), text.end(), control); bad != text.end()) {
    const std::string which = ControlName(*bad);
    if (flaws == nullptr) throw base::Error(base::kErrTypeMismatch, FieldFaultText(14803) + " " + which);
    flaws->push_back(RecordFlaw{at - kFieldBytes + static_cast<std::size_t>(bad - text.begin()), 14803, which});
    std::erase_if(text, control);
  }
  return base::Cp1252ToUtf8(text);
}

}  // namespace

std::string FieldFaultText(int text) { return program::GetLangString(text, FaultText(text)); }

std::string TypedMeshName(std::string_view text) {
  std::string name(text);
  std::erase_if(name, [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; });
  const std::size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  // A tab inside is a blank: the file keeps no control character in a name.
  std::replace(name.begin(), name.end(), '\t', ' ');
  return name;
}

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

void Mesh::LoadFromReader(base::BinaryReader& in, std::vector<RecordFlaw>* flaws) {
  in.CheckCount(1, kMeshRecordBytes);
  // Only a name may be empty: every model has a key and a kind.
  const std::size_t flaws_before = flaws != nullptr ? flaws->size() : 0;
  std::string name = ReadField(in, true, flaws);
  std::string id = ReadField(in, false, flaws);
  const base::BinaryReader kind_at = in;
  std::string model = ReadField(in, false, flaws);
  if (!base::EqualsNoCase(model, "mesh") && !base::EqualsNoCase(model, "Section")) {
    in = kind_at;
    if (flaws != nullptr) flaws->resize(flaws_before);
    throw base::Error(base::kErrTypeMismatch,
                      program::GetLangString(13703, "a kind of survey this program does not write:") +
                          " \"" + model + "\"");
  }
  // A name of blanks only is written as an empty one: the model keeps a new model's.
  if (!name.empty()) Name = std::move(name);
  if (!id.empty()) Id = std::move(id);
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
