#include "program/workspace/drawing_object.h"

#include <utility>

#include "base/binary_io.h"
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

void cObj::LoadFromReader(base::BinaryReader& in) {
  cObj o;  // a new object's values for what the record leaves out
  std::string key;
  base::Variant v;
  auto next = [&]() -> const base::Variant& {
    in.PropertyEntry(key, v);
    return v;
  };
  o.Model = next().ToLong();
  o.ClassType = next().ToString();
  o.Text = next().ToString();
  o.XPos = next().ToDouble();
  o.YPos = next().ToDouble();
  o.width = next().ToDouble();
  o.Height = next().ToDouble();
  o.FontName = next().ToString();
  o.FontSize = next().ToSingle();
  o.Color = next().ToLong();
  o.FillColor = next().ToLong();
  o.Bitmap = next().ToString();
  o.DrawStyle = next().ToLong();
  o.DrawWidth = next().ToLong();
  o.LineMode = next().ToLong();
  o.ArrowPos = next().ToLong();
  o.ScaX = next().ToDouble();
  o.ScaY = next().ToDouble();
  o.BMP_Stretch = next().ToLong();
  while (!in.AtEnd()) {
    next();
    if (base::EqualsNoCase(key, "LinkedMesh")) {
      o.LinkedMesh = v.ToString();
    } else if (base::EqualsNoCase(key, "IsPrivate")) {
      o.IsPrivate = v.ToBool();
    } else if (base::EqualsNoCase(key, "BMP_ShowEdge")) {
      o.BMP_ShowEdge = v.ToBool();
    } else if (base::EqualsNoCase(key, "Layer")) {
      o.Layer = v.ToString();
    } else if (base::EqualsNoCase(key, "LayerVisible")) {
      o.LayerVisible = v.ToInteger();
    } else if (base::EqualsNoCase(key, "LayerLocked")) {
      o.LayerLocked = v.ToInteger();
    } else if (base::EqualsNoCase(key, "DxfLayersOut")) {
      o.DxfLayersOut = v.ToString();
    }
  }
  *this = std::move(o);
}

}  // namespace mdv::workspace
