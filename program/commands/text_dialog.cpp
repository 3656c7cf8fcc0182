/*
 * Edits one text drawing object through a form that holds working values until they are confirmed.
 * ShowTextDialog loads the form, SetObj copies the object into boxes, labels and fields, and the
 * event handlers wired in the constructor keep angle box, slider and preview in step. Font and
 * colour choices also stay in the form. Command1_Click checks every input first and only then
 * writes to the shared object; Command2_Click closes without writing.
 */
#include "program/commands/text_dialog.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/variant.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/commands/command_helpers.h"
#include "program/services/number_text.h"
#include "program/services/shown_number.h"
#include "program/services/typed_number.h"
#include "program/services/string_table.h"
#include "program/workspace/drawing_object.h"

namespace mdv::commands {

namespace {

}  // namespace

// The angle is negated because pixel Y grows downwards. In a 100 x 100 box, 90 degrees gives a =
// -pi/2 and len = 40, so the arrow runs from (50, 50) up to (50, 10).
PreviewArrow PreviewLine(float w, float h, double angle) {
  const float cx = w / 2, cy = h / 2;
  const double a = -angle * 3.14159265358979323846 / 180;
  const double len = 0.4 * w;
  return {cx, cy, static_cast<float>(cx + len * std::cos(a)), static_cast<float>(cy + len * std::sin(a))};
}

FText::FText() : Form("FText") {
  Tag("10300");
  Caption("Testo");
  Resize(6000, 5400);
  lblFont0.Tag("10132");
  lblFont0.Move(120, 120, 1500, 255);
  Label2.Move(1740, 120, 4000, 255);
  lblFont1.Tag("10133");
  lblFont1.Move(120, 480, 1500, 255);
  Label1.Move(1740, 480, 600, 255);
  lblFont2.Tag("10301");
  lblFont2.Move(120, 840, 1500, 255);
  Text2.Move(1740, 840, 700, 315);
  sRot.Move(2520, 840, 2200, 315);
  sRot.SetRange(0, 360);
  sRot.LargeChange(15);
  P.Move(4800, 720, 900, 600);
  lblFont3.Move(120, 1440, 1500, 255);
  Text1.Move(120, 1740, 5640, 1200);
  lblFont4.Tag("10302");
  lblFont4.Move(120, 3060, 1500, 255);
  platform::Label* captions[4] = {&Label30, &Label31, &Label32, &Label33};
  platform::TextBox* boxes[4] = {&Text30, &Text31, &Text32, &Text33};
  const char* tags[4] = {"10215", "10216", "10303", "10304"};
  for (int i = 0; i < 4; ++i) {
    captions[i]->Tag(tags[i]);
    // Columns are 1440 apart and 1320 wide, leaving gaps of 120; the last ends at 120 + 4320 +
    // 1320 = 5760, level with the right edge of Text1.
    captions[i]->Move(120 + 1440.0f * static_cast<float>(i), 3360, 1320, 255);
    boxes[i]->Move(120 + 1440.0f * static_cast<float>(i), 3660, 1320, 315);
  }
  Command1.Tag("10000");
  Command1.Move(3240, 4440, 1200, 375);
  Command2.Tag("10001");
  Command2.Move(4560, 4440, 1200, 375);
  lblFont0.Click = [this] { lblFont_Click(0); };
  lblFont1.Click = [this] { lblFont_Click(1); };
  lblFont2.Click = [this] { lblFont_Click(2); };
  sRot.Scroll = [this] { Text2.Text(std::to_string(sRot.Value())); };
  sRot.Change = [this] { Text2.Text(std::to_string(sRot.Value())); };
  Text2.Change = [this] {
    // A text the check refuses moves nothing: OK says why (the bar had made it 0).
    if (const std::optional<double> typed = TypedValue(Text2.Text())) {
      const double v = std::nearbyint(*typed);
      // The range test precedes the cast, so a huge number never reaches the 32-bit conversion.
      // The inequality test keeps box and slider from setting each other endlessly. Typing 400
      // leaves the slider where it was.
      if (v >= sRot.Min() && v <= sRot.Max() && v != sRot.Value()) sRot.Value(static_cast<std::int32_t>(v));
    }
    ShowPreview();
  };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  // SetObj comes before the box exists on screen: draw again when it gets its size.
  P.Resize = [this] { ShowPreview(); };
}

void FText::Form_Load() {
  program::TranslateForm(*this);
  Label1.Caption("");
}

void FText::SetObj(std::shared_ptr<workspace::cObj> o) {
  obj_ = std::move(o);
  // Without an object the controls keep their contents, and OK later closes the form without
  // writing.
  if (!obj_) return;
  const workspace::cObj& c = *obj_;
  Text1.Text(c.Text);
  TextColor = c.Color;
  Label1.BackColor(c.Color);
  TextSize = ShortText(c.FontSize);
  TextFont = c.FontName;
  Label2.Caption(TextSize + " " + c.FontName);
  Label2.Tag(TextSize);
  // This tag, not the caption, is where OK reads the font size from.
  Text1.Tag(TextSize);
  // For a text object FillColor carries the angle in whole degrees; OK writes it back to the same
  // field.
  Text2.Text(std::to_string(c.FillColor));
  program::ShowNumber(Text30, c.XPos);
  program::ShowNumber(Text31, c.YPos);
  program::ShowNumber(Text32, c.width);
  program::ShowNumber(Text33, c.Height);
}

void FText::ShowPreview() {
  platform::HostSurface* s = P.Surface();
  if (s == nullptr) return;
  // The scale must be set before the width and height are read, since PreviewLine works in pixels.
  s->ScaleMode(platform::kScalePixels);
  s->Cls();
  // A refused or empty angle is drawn as 0, an arrow pointing right.
  const PreviewArrow a = PreviewLine(s->ScaleWidth(), s->ScaleHeight(), TypedValue(Text2.Text()).value_or(0));
  s->Circle(a.cx, a.cy, 1.5f, 0x0000FF, 0, 0);
  s->Line(a.cx, a.cy, a.ex, a.ey, platform::LineShape::kSegment, 0xFF0000);
}

void FText::lblFont_Click(int Index) {
  platform::HostServices& host = platform::Host();
  if (Index == 0) {
    platform::FontChoice initial;
    initial.name = TextFont;
    initial.size = static_cast<float>(program::ToDouble(base::Variant(Label2.Tag())));
    const platform::FontDialogResult r = host.ChooseFont(initial);
    if (!r.accepted) return;
    TextSize = ShortText(r.font.size);
    TextFont = r.font.name;
    Label2.Caption(TextSize + " " + r.font.name);
    Text1.Tag(TextSize);
  } else if (Index == 1) {
    const std::int32_t c = host.ChooseColor(TextColor);
    // A negative result means no colour was chosen; 0 is black and is accepted.
    if (c < 0) return;
    TextColor = c;
    Label1.BackColor(c);
  }
}

void FText::Command1_Click() {
  const std::string& text = Text1.Text();
  if (text.find('{') != std::string::npos || text.find('}') != std::string::npos) {
    platform::Host().MessageBox(program::GetLangString(14410, "Non sono ammessi i caratteri speciali nel testo (parentesi graffe)"),
                                platform::kMbOkOnly, "Mendrova");
    return;
  }
  // The angle, the position and the size through the one number check before the text
  // changes.
  const std::optional<double> angle = CheckedBox(lblFont2.Caption(), Text2, SurveyAxis::kAny);
  if (!angle) return;
  // All four values are collected before any is stored, so a refusal in the last box leaves the
  // object wholly unchanged and the dialog open.
  double placed[4] = {};
  const platform::Label* captions[4] = {&Label30, &Label31, &Label32, &Label33};
  const platform::TextBox* boxes[4] = {&Text30, &Text31, &Text32, &Text33};
  for (int i = 0; i < 4; ++i) {
    const std::optional<double> v =
        CheckedBox(captions[i]->Caption(), *boxes[i], SurveyAxis::kPlan);
    if (!v) return;
    placed[i] = *v;
  }
  if (obj_) {
    workspace::cObj& c = *obj_;
    c.Text = text;
    c.FontName = TextFont;
    c.FontSize = static_cast<float>(program::ToDouble(base::Variant(Text1.Tag())));
    c.Color = TextColor;
    c.FillColor = WholeOf(*angle);
    c.XPos = placed[0];
    c.YPos = placed[1];
    c.width = placed[2];
    c.Height = placed[3];
  }
  Unload();
}

void FText::Command2_Click() { Unload(); }

void ShowTextDialog(std::shared_ptr<workspace::cObj> o) {
  if (!o) return;
  FText dialog;
  dialog.Load();
  // Filling comes after loading, so the translation of captions cannot replace the font name and
  // size shown in Label2.
  dialog.SetObj(std::move(o));
  // The dialog is a local object, so this call must last until the form is closed.
  platform::Host().ShowForm(dialog, true);
}

}  // namespace mdv::commands
