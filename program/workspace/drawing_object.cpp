#include "program/workspace/drawing_object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/binary_io.h"
#include "base/cp1252.h"
#include "base/text_case.h"
#include "base/variant.h"

namespace mdv::workspace {

void cObj::SaveToBinary(base::BinaryWriter& out) const {
  out.PropertyEntry({}, Model);
  out.PropertyEntry({}, ClassType);
  out.PropertyEntry({}, Text);
  out.PropertyEntry({}, XPos);
  out.PropertyEntry({}, YPos);
  out.PropertyEntry({}, width);
  out.PropertyEntry({}, Height);
  out.PropertyEntry({}, FontName);
  out.PropertyEntry({}, FontSize);
  out.PropertyEntry({}, Color);
  out.PropertyEntry({}, FillColor);
  out.PropertyEntry({}, Bitmap);
  out.PropertyEntry({}, DrawStyle);
  out.PropertyEntry({}, DrawWidth);
  out.PropertyEntry({}, LineMode);
  out.PropertyEntry({}, ArrowPos);
  out.PropertyEntry({}, ScaX);
  out.PropertyEntry({}, ScaY);
  out.PropertyEntry({}, BMP_Stretch);
  // Beyond the 19: what the first format lost at every save and undo.
  out.PropertyEntry("LinkedMesh", LinkedMesh);
  out.PropertyEntry("IsPrivate", IsPrivate);
  out.PropertyEntry("BMP_ShowEdge", BMP_ShowEdge);
  out.PropertyEntry("Layer", Layer);
  out.PropertyEntry("LayerVisible", LayerVisible);
  out.PropertyEntry("LayerLocked", LayerLocked);
  if (!DxfLayersOut.empty()) out.PropertyEntry("DxfLayersOut", DxfLayersOut);
}

void cObj::LoadFromBinary(std::string_view bytes) {
  base::BinaryReader in(bytes);
  LoadFromReader(in);
}

void cObj::LoadFromReader(base::BinaryReader& in, std::vector<RecordFlaw>* flaws) {
  cObj o;  // a new object's values for what the record leaves out
  std::string key;
  base::Variant v;
  // Where the type code of the record last read lies, and a Boolean's stored word.
  std::size_t type_at = 0;
  std::int32_t word = 0;
  auto next = [&]() -> const base::Variant& {
    base::BinaryReader ahead = in;
    const std::uint16_t length = ahead.U16();
    type_at = in.Position() + 2 + length;
    word = 0;
    try {
      ahead.Skip(length);
      if (ahead.U16() == 11) word = ahead.I16();
    } catch (const std::exception&) {
      // The entry's own reading below says what is cut.
    }
    in.PropertyEntry(key, v);
    return v;
  };
  auto flaw = [&](std::size_t at, int text, std::string name) {
    if (flaws != nullptr) flaws->push_back(RecordFlaw{at, text, std::move(name)});
  };
  // A Boolean is written as 0 or -1: any other word (1, 255) is no value of ours, and
  // read as True it would be saved as -1. It takes the usual value.
  const auto Flag = [&](const base::Variant& value, bool usual, std::size_t at) {
    if (value.VarType() != 11 || word == 0 || word == -1) return value.ToBool();
    flaw(at + 2, 14802, key);
    return usual;
  };
  // The 19 as the writer writes them: keys empty, each value in its field's type.
  auto field = [&](int type, const char* name) -> const base::Variant& {
    const std::size_t record_at = in.Position();
    next();
    if (!key.empty()) flaw(record_at, 13707, key);
    if (v.VarType() != type) flaw(type_at, 13706, name);
    return v;
  };
  // A number that is not finite, or beyond any the program writes, is none a command
  // writes: it takes the usual value.
  auto number = [&](int type, const char* name, double usual) {
    const double d = field(type, name).ToDouble();
    if (std::isfinite(d) && std::fabs(d) <= kMostStoredNumber) return d;
    flaw(type_at + 2, std::isfinite(d) ? 15105 : 14804, name);
    return usual;
  };
  // A layer's or a font's name holds no NUL (the writer writes the text typed, and no
  // prompt takes one): one read is left out, said where it lies. A byte 0xFF is the
  // letter y with diaeresis of the code page the names are written in, a name's like
  // any other.
  auto name_text = [&](const base::Variant& value, const char* name) {
    std::string text = value.ToString();
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
      flaw(type_at + 2 + 2 + base::Utf8ToCp1252(std::string_view(text).substr(0, nul)).size(), 15107, name);
      std::erase(text, '\0');
    }
    return text;
  };
  o.Model = field(3, "Model").ToLong();
  o.ClassType = field(8, "ClassType").ToString();
  if (!base::EqualsNoCase(o.ClassType, "txt") && !base::EqualsNoCase(o.ClassType, "bmp") &&
      !base::EqualsNoCase(o.ClassType, "dxf")) {
    flaw(type_at, 13708, o.ClassType);
  }
  o.Text = field(8, "Text").ToString();
  // A text holds its lines and tabs, never another control character (the text form
  // takes none): "Q56" one byte off read "Q\x006", drawn and saved so.
  {
    const auto foreign = [](char ch) {
      return (static_cast<unsigned char>(ch) < 0x20 && ch != '\r' && ch != '\n' && ch != '\t') || ch == 0x7F;
    };
    if (const auto first = std::find_if(o.Text.begin(), o.Text.end(), foreign); first != o.Text.end()) {
      const auto before = static_cast<std::size_t>(first - o.Text.begin());
      flaw(type_at + 2 + 2 + base::Utf8ToCp1252(std::string_view(o.Text).substr(0, before)).size(), 16752, "Text");
      std::erase_if(o.Text, foreign);
    }
  }
  o.XPos = number(5, "XPos", cObj().XPos);
  o.YPos = number(5, "YPos", cObj().YPos);
  o.width = number(5, "width", cObj().width);
  o.Height = number(5, "Height", cObj().Height);
  o.FontName = name_text(field(8, "FontName"), "FontName");
  {
    const base::Variant& size = field(4, "FontSize");
    const double d = size.ToDouble();
    if (std::isfinite(d) && std::fabs(d) <= kMostStoredNumber) {
      o.FontSize = size.ToSingle();
    } else {
      flaw(type_at + 2, std::isfinite(d) ? 15105 : 14804, "FontSize");
    }
  }
  o.Color = field(3, "Color").ToLong();
  o.FillColor = field(3, "FillColor").ToLong();
  o.Bitmap = field(8, "Bitmap").ToString();
  o.DrawStyle = field(3, "DrawStyle").ToLong();
  o.DrawWidth = field(3, "DrawWidth").ToLong();
  o.LineMode = field(3, "LineMode").ToLong();
  o.ArrowPos = field(3, "ArrowPos").ToLong();
  o.ScaX = number(5, "ScaX", cObj().ScaX);
  o.ScaY = number(5, "ScaY", cObj().ScaY);
  o.BMP_Stretch = field(3, "BMP_Stretch").ToLong();
  while (!in.AtEnd()) {
    const std::size_t record_at = in.Position();
    next();
    // The type each key is written with: String 8, Boolean 11, Integer 2.
    int type = 0;
    if (base::EqualsNoCase(key, "LinkedMesh")) {
      o.LinkedMesh = v.ToString();
      type = 8;
    } else if (base::EqualsNoCase(key, "IsPrivate")) {
      o.IsPrivate = Flag(v, cObj().IsPrivate, type_at);
      type = 11;
    } else if (base::EqualsNoCase(key, "BMP_ShowEdge")) {
      o.BMP_ShowEdge = Flag(v, cObj().BMP_ShowEdge, type_at);
      type = 11;
    } else if (base::EqualsNoCase(key, "Layer")) {
      o.Layer = v.VarType() == 8 ? name_text(v, "Layer") : v.ToString();
      type = 8;
    } else if (base::EqualsNoCase(key, "LayerVisible")) {
      o.LayerVisible = v.ToInteger();
      type = 2;
    } else if (base::EqualsNoCase(key, "LayerLocked")) {
      o.LayerLocked = v.ToInteger();
      type = 2;
    } else if (base::EqualsNoCase(key, "DxfLayersOut")) {
      o.DxfLayersOut = v.ToString();
      type = 8;
    } else {
      flaw(record_at, 13707, key);
      continue;
    }
    if (v.VarType() != type) flaw(type_at, 13706, key);
  }
  *this = std::move(o);
}

}  // namespace mdv::workspace
