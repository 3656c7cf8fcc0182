#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/words.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_scan_p.h"

namespace mdv::drawing {

namespace {


// A coordinate as the import filter reads it: "," taken for ".", the leading number
// of the text, 0 when there is none. A number too large for a double is no usable
// coordinate: nullopt.
std::optional<double> FilterCoordinate(std::string_view text) {
  std::string dotted(text);
  for (char& c : dotted) {
    if (c == ',') c = '.';
  }
  try {
    return base::Val(dotted);
  } catch (const base::Error&) {
    return std::nullopt;
  }
}

bool IsMeasuredEntity(std::string_view kind) {
  for (const std::string_view k :
       {"LWPOLYLINE", "POINT", "TEXT", "3DFACE", "ARC", "VERTEX", "LINE", "POLYLINE"}) {
    if (kind == k) return true;
  }
  return false;
}

}  // namespace

std::string_view DXF::ReadLine() {
  if (in_pos_ >= input_.size()) throw base::Error(base::kErrInputPastEnd);
  const std::string_view data = input_;
  const std::size_t start = in_pos_;
  // A plain loop: lines are short, and a search for either of two characters costs
  // more per byte than it saves.
  std::size_t end = start;
  while (end < data.size() && data[end] != '\r' && data[end] != '\n') ++end;
  in_pos_ = end;
  if (end < data.size()) {
    in_pos_ = end + 1;
    if (data[end] == '\r' && in_pos_ < data.size() && data[in_pos_] == '\n') ++in_pos_;
  }
  return data.substr(start, end - start);
}

void DXF::ReadRaw(std::int32_t& Group, std::string_view& raw) {
  if (mode_ == Mode::kNone) throw base::Error(dxf_scan::kErrBadFile, "Bad file name or number");
  if (mode_ != Mode::kInput) throw base::Error(dxf_scan::kErrBadFileMode, "Bad file mode");
  const std::string_view code = ReadLine();
  raw = ReadLine();
  CurLine += 2;
  // Most codes are a few digits, maybe right-aligned: no need for the full number
  // grammar.
  std::size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  const std::size_t first = i;
  std::int32_t n = 0;
  while (i < code.size() && i - first < 9 && code[i] >= '0' && code[i] <= '9') {
    n = n * 10 + (code[i] - '0');
    ++i;
  }
  if (i > first && i == code.size()) {
    Group = n;
  } else if (!dxf_scan::WholeCode(code, Group)) {
    // No group code ("2O", "2.5"): the file is out of step from this line.
    throw base::Error(base::kErrTypeMismatch,
                      base::Say(base::Word::kTypeMismatch) + ": " + base::Say(base::Word::kGroupCode) + " \"" +
                          base::Cp1252ToUtf8(code) + "\" " + base::Say(base::Word::kBeforeLine) + " " +
                          base::CStr(CurLine));
  }
  // The drawing ends at its end marker: what writers leave behind it (an end-of-file
  // character, padding) is no group.
  if (Group == 0 && raw == "EOF") in_pos_ = input_.size();
}

void DXF::dxRead(std::int32_t& Group, std::string& Value) {
  if (file_number_ == 0) return;
  std::string_view raw;
  ReadRaw(Group, raw);
  Text(Value, raw);
}

void DXF::Text(std::string& out, std::string_view raw) const {
  if (in_codec_) {
    in_codec_->Assign(out, raw);
  } else {
    out.assign(raw);
  }
}

bool DXF::dxReadView(std::int32_t& Group, std::string_view& Value, std::string& decoded) {
  if (file_number_ == 0) return false;
  if (mode_ == Mode::kInput && in_pos_ >= input_.size()) return false;
  ReadRaw(Group, Value);  // the errors of a closed file or one open for output
  if (dxf_scan::TextCodec::NeedsDecoding(Value)) {
    Text(decoded, Value);
    Value = decoded;
  }
  return true;
}

bool DXF::dxEOF() const {
  if (file_number_ == 0) return false;
  if (mode_ == Mode::kNone) throw base::Error(dxf_scan::kErrBadFile, "Bad file name or number");
  if (mode_ != Mode::kInput) throw base::Error(dxf_scan::kErrBadFileMode, "Bad file mode");
  return in_pos_ >= input_.size();
}

bool DXF::InputDone() const { return file_number_ == 0 || dxEOF(); }

void DXF::dxSeek(std::int32_t Group, std::string_view Value) {
  std::int32_t code = 0;
  std::string_view raw;
  std::string value;
  while (!InputDone()) {
    ReadRaw(code, raw);
    if (code != Group) continue;
    // Only a value with bytes beyond ASCII needs decoding before the comparison.
    Text(value, raw);
    if (value == Value) return;
  }
}

void DXF::dxJumpToLine(std::int32_t NumLine) {
  std::int32_t code = 0;
  std::string_view raw;
  while (CurLine < NumLine && !InputDone()) ReadRaw(code, raw);
}

void DXF::dxRetreiveLayers() {
  const std::int32_t start_line = CurLine;
  dxSeek(2, "LAYER");
  std::string name;
  std::int32_t colour = 0;
  std::int32_t code = 0;
  std::string value;
  // Every group 0 offers the last name seen; AddLayer keeps the first offer of each.
  while (!InputDone()) {
    dxRead(code, value);
    if (code == 0 && !name.empty()) AddLayer(name, colour);
    if (code == 2) name = value;
    if (code == 62) {
      double index = 0;
      if (!base::TryParseNumber(value, &index)) {
        throw base::Error(base::kErrTypeMismatch,
                          base::Say(base::Word::kTypeMismatch) + ": " + base::Say(base::Word::kLayerColour) +
                              " \"" + value + "\" " + base::Say(base::Word::kBeforeLine) + " " +
                              base::CStr(CurLine));
      }
      colour = QBColor(AutoCADToQBColor(base::CInt(index)));
    }
    if (code == 0 && value == "SECTION") break;
  }
  if (name.empty()) return;
  AddLayer(name, colour);
  const std::string file = open_file_name_;
  OpenForInput(file);
  dxJumpToLine(start_line);
}

std::string DXF::GetLayers() const {
  std::string out;
  for (const LayerEntry& layer : layers_) {
    out += '|';
    out += layer.Name;
  }
  return out;
}

void DXF::GetExtents(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax,
                     double& zmax) {
  xmin = ymin = zmin = 1e30;
  xmax = ymax = zmax = -1e30;
  dxSeek(2, "ENTITIES");
  bool in_entity = false;
  bool vertex = false;
  // An entity's coordinates count once it has ended: a spline-fit polyline's frame
  // control point (VERTEX flag 16) is not drawn and so not measured.
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  bool frame = false;
  auto commit = [&] {
    if (!frame) {
      xmin = std::min(xmin, lo[0]), ymin = std::min(ymin, lo[1]), zmin = std::min(zmin, lo[2]);
      xmax = std::max(xmax, hi[0]), ymax = std::max(ymax, hi[1]), zmax = std::max(zmax, hi[2]);
    }
    lo[0] = lo[1] = lo[2] = 1e30;
    hi[0] = hi[1] = hi[2] = -1e30;
    frame = false;
  };
  std::int32_t code = 0;
  std::string_view value;
  while (!InputDone()) {
    ReadRaw(code, value);
    if (code == 0) {
      commit();
      in_entity = IsMeasuredEntity(value);
      vertex = value == "VERTEX";
      continue;
    }
    if (vertex && code == 70) {
      double flag = 0;
      frame = dxf_scan::FastNumber(value, &flag) && std::fabs(flag) < 1e9 &&
              (static_cast<std::int64_t>(flag) & 16) != 0;
      continue;
    }
    if (!in_entity || code < 10 || code > 39) continue;
    double fast = 0;
    const std::optional<double> v =
        dxf_scan::FastNumber(value, &fast) ? std::optional<double>(fast) : FilterCoordinate(value);
    if (!v || *v < -1e10 || *v > 1e10) continue;
    const int axis = code <= 19 ? 0 : code <= 29 ? 1 : 2;
    lo[axis] = std::min(lo[axis], *v);
    hi[axis] = std::max(hi[axis], *v);
  }
  commit();
}

}  // namespace mdv::drawing
