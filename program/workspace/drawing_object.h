#pragma once
// A drawing object that is not a point list: a text, a placed picture or an inserted
// DXF drawing. A plain record; the project file carries it as the chunk "obj".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::base {
class BinaryReader;
class BinaryWriter;
}

namespace mdv::workspace {

// The largest magnitude of a number a project holds outside the settings and the
// volumes (a list's elevation and T, a point's coordinates, a line's or a text's numbers,
// the volume plane's points): a million times the plan coordinates a survey takes at a
// prompt or an import (1e9), where a double keeps no more than an eighth of a unit. The
// program writes none beyond it; one read beyond it is damage (a byte of its top turned).
inline constexpr double kMostStoredNumber = 1e15;
// A volume's: the cube of twice kMostStoredNumber (the most an area times a height of
// such surveys gives), and more.
inline constexpr double kMostStoredVolume = 1e48;

// Something a record holds that no save of ours writes: where it lies (as the reader
// counts), the string-table number that says what it is, and the name it concerns.
struct RecordFlaw {
  std::size_t at = 0;
  int text = 0;
  std::string name;
};

class cObj {
 public:
  std::string ClassType;  // "txt", "bmp", "dxf"; compared without regard to case
  std::int32_t Model = 0;
  std::string LinkedMesh;
  bool IsPrivate = false;
  std::string Text;
  double XPos = 0;
  double YPos = 0;
  double width = 0;
  double Height = 0;
  double ScaX = 0;
  double ScaY = 0;
  bool BMP_ShowEdge = false;
  std::int32_t BMP_Stretch = 0;
  std::string Layer;
  std::int16_t LayerVisible = 1;
  std::int16_t LayerLocked = 0;
  std::string FontName = "Arial";
  float FontSize = 8;
  std::int32_t Color = 0;
  std::int32_t FillColor = 0;
  std::string Bitmap;
  bool Selected = false;
  std::int32_t DrawStyle = 0;
  std::int32_t DrawWidth = 1;
  std::int32_t LineMode = 0;
  std::int32_t ArrowPos = 0;
  // An inserted drawing's layers left out: "|" before each name.
  std::string DxfLayersOut;

  // The object record: 19 setting records with empty keys in a fixed order, then the
  // fields the 19 leave out (layer, privacy, frame; an insert's layers left out, when
  // it has any) as keyed records, which readers that stop at 19 never see.
  void SaveToBinary(base::BinaryWriter& out) const;
  // Reads the 19 records (each value converted to its field's type, whatever VarType it
  // carries) and the keyed records after them (unknown keys passed over); the fields
  // not stored keep a new object's values. Throws base::Error for a short or junk
  // record; the object is then unchanged.
  void LoadFromBinary(std::string_view bytes);
  // The same from a reader, which the record takes to its end. With `flaws`, each record
  // whose type is not the one its field is written with, whose key the object does not
  // have (or a key on one of the 19), and a kind other than "txt", "bmp" and "dxf" are
  // listed there; the values are read all the same.
  void LoadFromReader(base::BinaryReader& in, std::vector<RecordFlaw>* flaws = nullptr);
};

}  // namespace mdv::workspace
