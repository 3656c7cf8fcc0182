#include "drawing/exchange/dxf_import_form.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/words.h"
#include "drawing/canvas/number_text.h"
#include "drawing/exchange/dxf_filter.h"

namespace mdv::drawing {

namespace {

struct Place {
  int index;
  const char* caption;
  float left, top, width, height;
  const char* tag = "";  // the caption's number in the host's string tables
};

// Label1(i) in index order.
constexpr std::array<Place, 16> kLabels = {{
    {0, "Pos. Inserim.", 120, 1500, 1515, 195, "11620"},
    {1, "File", 120, 180, 495, 195, "11632"},
    {2, "File", 540, 180, 4695, 435},
    {3, "Scala", 120, 1800, 795, 195, "11621"},
    {4, "X", 1380, 1260, 1155, 195},
    {5, "Y", 2580, 1260, 1275, 195},
    {6, "Esclusione Livelli", 60, 3000, 2415, 195, "11626"},
    {7, "X - DA", 120, 2400, 1215, 195, "11623"},
    {8, "Y - DA", 120, 2700, 1215, 195, "11624"},
    {9, "A ", 2820, 2460, 555, 195, "11625"},
    {10, "Dimensioni in bytes", 120, 660, 1515, 195, "11627"},
    {11, "Numero di linee", 120, 900, 1515, 195, "11628"},
    {12, "111", 1620, 660, 1515, 195},
    {13, " 222", 1620, 900, 1515, 195},
    {14, "A ", 2820, 2760, 555, 195, "11625"},
    {15, "Angolo di rotazione", 60, 4980, 1515, 195, "11629"},
}};

// Text1(i): InsX, InsY, ScaleX, ScaleY, XMin, YMin, ZMin, XMax, YMax, ZMax, Angle.
constexpr std::array<Place, 11> kTexts = {{
    {0, "", 1380, 1440, 1155, 285},
    {1, "", 2580, 1440, 1275, 285},
    {2, "", 1380, 1740, 1155, 285},
    {3, "", 2580, 1740, 1275, 285},
    {4, "", 1320, 2400, 1335, 285},
    {5, "", 1320, 2700, 1335, 285},
    {6, "", 6000, 2400, 1335, 285},  // ZMin: hidden, beyond the client area
    {7, "", 3180, 2400, 1335, 285},
    {8, "", 3180, 2700, 1335, 285},
    {9, "", 6000, 2700, 1335, 285},  // ZMax: hidden
    {10, "", 1560, 4920, 735, 285},
}};

double* Field(DxfFilterRecord& r, int index) {
  const std::array<double*, 11> fields = {&r.InsX, &r.InsY, &r.ScaleX, &r.ScaleY,
                                          &r.XMin, &r.YMin, &r.ZMin,   &r.XMax,
                                          &r.YMax, &r.ZMax, &r.Angle};
  return fields[static_cast<std::size_t>(index)];
}

// A box's text: two decimals. A scale two decimals cannot show (a drawing far larger
// than its box showed 0.00, which came back as a scale of 0) is shown with six
// significant digits instead.
std::string BoxText(double v, bool scale) {
  if (!std::isfinite(v)) return "0.00";
  const std::string text = FmtDecimals(v, 2, 1);
  if (!scale || std::fabs(SafeVal(text) - v) <= std::fabs(v) * 1e-6) return text;
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr;
  std::string general(buf, end);
  for (char& c : general) {
    if (c == 'e') c = 'E';
  }
  return general;
}

}  // namespace

std::string GroupedCount(long long n) {
  if (n == 0) return "";
  const bool negative = n < 0;
  std::string digits = std::to_string(negative ? -n : n);
  // The language's grouping: "17,388" reads as 17.4 to an Italian.
  const std::string group = base::Say(base::Word::kDigitGroup);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += group;
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

FImpDXF::FImpDXF()
    : platform::Form("FImpDXF"),
      Frame1(*this, "Frame1"),
      FiltroC(*this, "FiltroC"),
      Command3(*this, "Command3"),
      List1(*this, "List1"),
      Command2(*this, "Command2"),
      Command1(*this, "Command1") {
  Caption("DXF Import");
  // The client area; the views show it as the window's inside.
  Resize(5475, 5370);
  Frame1.Move(60, 60, 5355, 4755);
  for (const Place& p : kLabels) {
    platform::Label& l = labels_.emplace_back(*this, "Label1", p.index);
    l.Caption(p.caption);
    l.Tag(p.tag);
    l.Move(p.left, p.top, p.width, p.height);
  }
  for (const Place& p : kTexts) {
    platform::TextBox& t = texts_.emplace_back(*this, "Text1", p.index);
    t.Move(p.left, p.top, p.width, p.height);
    const int i = p.index;
    t.GotFocus = [this, i] { Text1_GotFocus(i); };
  }
  for (int i = 4; i <= 9; ++i) Text1(i).Enabled(false);
  Text1(6).Visible(false);
  Text1(9).Visible(false);
  FiltroC.Caption("Filtro coordinate");
  FiltroC.Tag("11622");
  FiltroC.Move(120, 2100, 1635, 255);
  FiltroC.Click = [this] { FiltroC_Click(); };
  // Wide enough for words that say what it does: "s" said nothing.
  Command3.Caption("Seleziona tutti");
  Command3.Tag("11633");
  Command3.Move(3555, 2955, 1635, 270);
  Command3.Click = [this] { Command3_Click(); };
  List1.MultiSelect(1);
  List1.Move(60, 3240, 5235, 1410);
  Command2.Caption("&Annulla");
  Command2.Tag("11630");
  Command2.Move(3360, 4860, 1035, 435);
  Command2.Cancel(true);
  Command2.Click = [this] { Command2_Click(); };
  Command1.Caption("&Continua");
  Command1.Tag("11631");
  Command1.Move(4440, 4860, 975, 435);
  Command1.Click = [this] { Command1_Click(); };
}

platform::Label& FImpDXF::Label1(int index) { return labels_.at(static_cast<std::size_t>(index)); }
platform::TextBox& FImpDXF::Text1(int index) { return texts_.at(static_cast<std::size_t>(index)); }

void FImpDXF::Form_Load() {
  DxfFilterRecord& r = DxfFilter();
  r.Result = "CANCEL";
  Label1(2).Caption(r.FileName);
  Label1(12).Caption(GroupedCount(r.FileSize));
  Label1(13).Caption(GroupedCount(r.LineCount));
  for (int i = 0; i <= 10; ++i) Text1(i).Text(BoxText(*Field(r, i), i == 2 || i == 3));
  FiltroC.Value(r.FilterOn == 1 ? 1 : 0);
  if (!r.LayerList.empty()) {
    // Split at every "|": the empty part before the first one is an entry too.
    std::string_view rest = r.LayerList;
    for (;;) {
      const std::size_t bar = rest.find('|');
      List1.AddItem(std::string(rest.substr(0, bar)));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
}

void FImpDXF::Text1_GotFocus(int Index) {
  platform::TextBox& t = Text1(Index);
  t.SelStart(0);
  t.SelLength(1000);
}

void FImpDXF::FiltroC_Click() {
  for (int i = 4; i <= 9; ++i) Text1(i).Enabled(FiltroC.Value() == 1);
}

void FImpDXF::Command3_Click() {
  for (int i = 0; i < List1.ListCount(); ++i) List1.Selected(i, true);
}

void FImpDXF::Command1_Click() {
  DxfFilterRecord& r = DxfFilter();
  r.Result = "OK";
  for (int i = 0; i <= 10; ++i) {
    // SafeVal raises only for a number beyond a Double; such a box reads 0.
    double v = 0;
    try {
      v = SafeVal(Text1(i).Text());
    } catch (const base::Error&) {
      v = 0;
    }
    *Field(r, i) = v;
  }
  r.FilterOn = FiltroC.Value();
  r.LayerList.clear();
  for (int i = 0; i < List1.ListCount(); ++i) {
    if (List1.Selected(i)) r.LayerList += "|" + List1.List(i);
  }
  Unload();
}

void FImpDXF::Command2_Click() { Unload(); }

}  // namespace mdv::drawing
