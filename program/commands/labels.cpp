/*
 * Turns the active model's points, contours and picked paths into text labels stored among the
 * document's drawing objects, and removes or resizes them. The dialog and the commands share one
 * request record: the dialog fills it before it unloads, the generators copy its font, size and
 * colour into each new label, and stored settings supply its defaults. A label is tied to its
 * model by the model's id and to its kind by a name kept in the Bitmap field, and removal matches
 * on both. A layer is selected before labels are made, because each new label copies the current
 * layer.
 */
#include "program/commands/labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <memory>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/settings.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

// Outlives the dialog, so the kind and offset of the last accepted run are there when it opens
// again; font, size and colour are read afresh from the settings by Form_Load.
LabelRequestRecord LabelRequest;

namespace {

using program::GetLangString;
using workspace::Document;

constexpr const char* kSection = "etichi";

// `name` is what a label carries in its Bitmap field and what removal searches for; `layer` is
// selected before labels of that kind are made.
struct KindRow {
  const char* name;
  const char* layer;
};
// The row number is the kind number. The dialog's list, LabelSample and PointLabelText rely on the
// same order, so a row moved here must move in all of them. Rows 0 to 3 label points; row 4 labels
// contours and has its own branch in GenerateLabels.
constexpr KindRow kKinds[5] = {{"ptname", "ETI-NOME"},
                               {"ptelev", "ETI-QT"},
                               {"ptdex", "ETI-DEX"},
                               {"ptcoord", "ETI-CRD"},
                               {"levels", "ISOL"}};

std::string Stored(const char* key, const std::string& fallback) {
  return platform::Settings().Get(program::kAppKey, kSection, key, fallback);
}

// A stored size, "," read as ".", as every number typed.
float StoredSize(float fallback) {
  const std::string text = Stored("FontSize", "");
  if (text.empty()) return fallback;
  return static_cast<float>(program::ToDouble(base::Variant(text)));
}

// The colour is stored as decimal text, as Command3_Click writes it, and is rounded to a whole
// number on the way back.
std::int32_t StoredColour() {
  const std::string text = Stored("FontColor", "");
  if (text.empty()) return kBlue;
  return static_cast<std::int32_t>(std::nearbyint(program::ToDouble(base::Variant(text))));
}

// Contour heights as the dialog's run writes them: 12.34 becomes "12.3". Labels along a picked
// path go through FormatNum instead.
std::string OneDecimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A new label of the active model with the request's colour and font and the current
// layer's fields.
std::shared_ptr<workspace::cObj> NewLabel(const workspace::Mesh& m, const std::string& kind) {
  // The caller must select the layer first and still has to set text, position and size.
  // ClassType, LinkedMesh and Bitmap together are what RemoveLabelObjects matches, so a label made
  // without them would survive its own removal.
  auto o = std::make_shared<workspace::cObj>();
  o->ClassType = "TXT";
  o->LinkedMesh = m.Id;
  o->IsPrivate = true;
  o->Color = LabelRequest.FontColor;
  o->FontName = LabelRequest.FontName;
  o->FontSize = LabelRequest.FontSize;
  o->Bitmap = kind;
  const program::LayerRecord& layer = program::CurrentLayer;
  o->Layer = layer.Caption;
  o->LayerVisible = layer.Visible ? 1 : 0;
  o->LayerLocked = layer.Locked ? 1 : 0;
  return o;
}

// The collection shares the contours with the model rather than copying them. Null entries are
// skipped, so a position in the collection can differ from the one in Levels.
base::CollectionPtr LevelsOf(const workspace::Mesh& m) {
  auto c = std::make_shared<base::Collection>();
  for (const workspace::PointListPtr& l : m.Levels) {
    if (l) c->Add(base::Variant(std::static_pointer_cast<base::Object>(l)));
  }
  return c;
}

// Canvas measures that a canvas without a surface cannot give read as 0.
template <typename F>
double Measure(F f) {
  try {
    return f();
  } catch (const base::Error&) {
    return 0;
  }
}

// The text of a point label of kind `k` for point i.
std::string PointLabelText(terrain::PointList& pt, std::int32_t k, std::int32_t i) {
  // Points count from 1. Kind 4 and unknown kinds give an empty text, which GenerateLabels takes
  // as no label.
  double x = 0, y = 0, z = 0;
  pt.GetPoint(i, x, y, z);
  switch (k) {
    case 0:
      return VariantText(pt.PointProperty(i, "name"));
    case 1:
      return program::FormatNum(z);
    case 2:
      return VariantText(pt.PointProperty(i, "dex"));
    case 3:
      return program::FormatNum(x) + "," + program::FormatNum(y);
    default:
      return {};
  }
}

}  // namespace

// Kinds outside 0 to 4, such as the -1 of a list with nothing selected, give an empty name, and
// ShowLabelDialog then generates and removes nothing.
std::string LabelKindName(std::int32_t kind) {
  return kind >= 0 && kind <= 4 ? kKinds[kind].name : "";
}

std::string LabelSample(std::int32_t kind) {
  switch (kind) {
    case 0:
      return " " + GetLangString(10135) + " ";
    case 1:
    case 4:
      return " ###0.00 ";
    case 2:
      return " " + GetLangString(10136) + " ";
    case 3:
      return " ###0.00, ###0.00 ";
    default:
      return {};
  }
}

std::string SlopeText(double percent) {
  const double r = std::round(percent);  // a format rounds halves away from zero
  // A slope that rounds to 0 shows the bare sign, as does an infinite or undefined one from two
  // points at the same plan position. So 0.4 gives "%" and 12.5 gives "13%", where printf alone
  // would round the tie to 12.
  if (r == 0 || !std::isfinite(r)) return "%";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f%%", r);
  return buf;
}

// --- The dialog ---------------------------------------------------------------------------

fEtichi::fEtichi() : Form("fEtichi") {
  // Sizes and positions in this constructor are in twips; the preview's arithmetic converts them
  // with ToPixels.
  Tag("10161");
  Caption("Etichette");
  Resize(6720, 5000);
  Label2.Tag("10130");
  Label2.Move(120, 120, 6240, 480);
  Label2.BackColor(0xF0E0D0);
  Label4.Tag("10131");
  Label4.Move(120, 720, 2700, 255);
  Combo1.Style(2);
  Combo1.Move(120, 1000, 2700, 315);
  cmd0.Tag("10132");
  cmd0.Move(120, 1500, 1200, 255);
  lblFont.Move(1380, 1500, 1500, 255);
  cmd1.Tag("10133");
  cmd1.Move(120, 1860, 1200, 255);
  Label1.Move(1380, 1860, 600, 255);
  cmd2.Tag("10134");
  cmd2.Move(3000, 720, 3360, 255);
  P.Move(3000, 1000, 3360, 2700);
  // With the sample inside the box P, its Left and Top count from the box's corner, so they can be
  // compared with the mouse positions P reports.
  Label3.Container(&P);
  Label3.BackColor(0xFFFFFF);
  Command1.Tag("10007");
  Command1.Move(120, 4020, 1150, 375);
  Command4.Tag("2030");
  Command4.Move(1350, 4020, 1150, 375);
  Command3.Move(2580, 4020, 2700, 375);
  Command2.Tag("10001");
  Command2.Move(5360, 4020, 1150, 375);

  Combo1.Click = [this] { Combo1_Click(); };
  cmd0.Click = [this] { cmd_Click(0); };
  cmd1.Click = [this] { cmd_Click(1); };
  P.MouseDown = [this](int b, int s, float x, float y) { P_MouseDown(b, s, x, y); };
  P.MouseUp = [this](int b, int s, float x, float y) { P_MouseUp(b, s, x, y); };
  P.Paint = [this] { P_Paint(); };
  P.Resize = [this] { P_Paint(); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  Command4.Click = [this] { Command4_Click(); };
}

// The screen may have different ratios across and down, hence the flag. At 15 twips per pixel the
// 3360 wide preview is 224 pixels.
float fEtichi::ToPixels(bool horizontal, float v) const {
  const platform::HostScreen& s = platform::Screen();
  return v / (horizontal ? s.TwipsPerPixelX() : s.TwipsPerPixelY());
}

float fEtichi::SampleLeft() const { return ToPixels(true, Label3.Left()); }
float fEtichi::SampleTop() const { return ToPixels(false, Label3.Top()); }
float fEtichi::SampleHeight() const { return ToPixels(false, Label3.Height()); }

// Takes pixels, the inverse of SampleLeft and SampleTop, and keeps the sample's size.
void fEtichi::PlaceSample(float left, float top) {
  const platform::HostScreen& s = platform::Screen();
  Label3.Move(left * s.TwipsPerPixelX(), top * s.TwipsPerPixelY(), Label3.Width(), Label3.Height());
}

void fEtichi::Form_Load() {
  program::TranslateForm(*this);
  Command3.Caption(GetLangString(10950, base::Variant("Salva le impostazioni come predefinite")));
  Command3.ToolTipText(GetLangString(10950, base::Variant("Salva le impostazioni come predefinite")));
  Command4.ToolTipText(GetLangString(10951));
  // The list must be filled before ListIndex is set below, and in the order of kKinds, since the
  // selected index is used as the kind.
  for (int i = 0; i < 5; ++i) Combo1.AddItem(GetLangString(10138 + i));
  // The anchor stands for the labelled point at the middle of the preview: at 15 twips per pixel,
  // 112 across and 90 down.
  anchor_x_ = ToPixels(true, P.Width()) / 2;
  anchor_y_ = ToPixels(false, P.Height()) / 2;
  LabelRequest.FontName = Stored("FontName", "Tahoma");
  LabelRequest.FontSize = StoredSize(1);
  LabelRequest.FontColor = StoredColour();
  if (LabelRequest.Kind >= 0 && LabelRequest.Kind <= 4) Combo1.ListIndex(LabelRequest.Kind);
  ChosenFont = LabelRequest.FontName;
  ChosenSize = ShortText(LabelRequest.FontSize);
  lblFont.Caption(ChosenSize + " " + ChosenFont);
  Label1.BackColor(LabelRequest.FontColor);
  // Gives the sample its size first, because the placement below subtracts its height.
  Label3.Move(0, 0, 1500, 255);
  // The offset runs from the anchor to the sample's lower left corner, so the height comes off to
  // get the top. With the anchor at 90, a height of 17 and an offset of 0, the top is 73 and the
  // lower edge rests on the anchor.
  PlaceSample(anchor_x_ + static_cast<float>(LabelRequest.Offset.X),
              anchor_y_ + static_cast<float>(LabelRequest.Offset.Y) - SampleHeight());
}

void fEtichi::Combo1_Click() { Label3.Caption(LabelSample(Combo1.ListIndex())); }

// Choices stay in ChosenFont, ChosenSize and the colour of Label1; the request takes them over
// only in Command1_Click, so leaving the dialog otherwise does not pass them on.
void fEtichi::cmd_Click(int Index) {
  platform::HostServices& host = platform::Host();
  if (Index == 0) {
    platform::FontChoice initial;
    initial.name = ChosenFont;
    initial.size = static_cast<float>(program::ToDouble(base::Variant(ChosenSize)));
    const platform::FontDialogResult r = host.ChooseFont(initial);
    if (!r.accepted) return;
    ChosenFont = r.font.name;
    ChosenSize = ShortText(r.font.size);
    lblFont.Caption(ChosenSize + " " + ChosenFont);
  } else if (Index == 1) {
    const std::int32_t c = host.ChooseColor(Label1.BackColor());
    // A negative result leaves the colour as it was; 0, which is black, is a valid choice.
    if (c >= 0) Label1.BackColor(c);
  }
}

// The box reports positions in its scale mode; the preview works in pixels.
void fEtichi::FromSurface(float& X, float& Y) const {
  // Converts both values in place. Without a surface, or once P_Paint has set the box to pixels,
  // they stay as they are.
  const platform::HostSurface* s = P.Surface();
  if (s == nullptr || s->ScaleMode() == platform::kScalePixels) return;
  X = s->ScaleX(X, s->ScaleMode(), platform::kScalePixels);
  Y = s->ScaleY(Y, s->ScaleMode(), platform::kScalePixels);
}

void fEtichi::P_MouseDown(int Button, int, float X, float Y) {
  if (Button != 1) return;
  FromSurface(X, Y);
  const float left = SampleLeft(), top = SampleTop();
  if (X < left || Y < top || X > left + ToPixels(true, Label3.Width()) || Y > top + SampleHeight()) {
    return;
  }
  // The grab point within the sample is remembered so that the drop keeps it under the mouse. The
  // sample stays hidden until P_MouseUp shows it again.
  dragging_ = true;
  grab_x_ = X - left;
  grab_y_ = Y - top;
  Label3.Visible(false);
}

void fEtichi::P_MouseUp(int, int, float X, float Y) {
  // A release counts only if the press began on the sample.
  if (!dragging_) return;
  FromSurface(X, Y);
  dragging_ = false;
  // Kept inside the preview, so a drop beyond its edge cannot lose the sample.
  const float w = ToPixels(true, Label3.Width()), h = SampleHeight();
  // The inner max keeps the upper bound from falling below 0 when the sample is larger than the
  // box, a case std::clamp does not allow. In a box 224 wide with a sample 100 wide, a drop at 200
  // grabbed at 20 asks for 180 and lands at 124.
  PlaceSample(std::clamp(X - grab_x_, 0.0f, std::max(0.0f, ToPixels(true, P.Width()) - w)),
              std::clamp(Y - grab_y_, 0.0f, std::max(0.0f, ToPixels(false, P.Height()) - h)));
  Label3.Visible(true);
}

void fEtichi::P_Paint() {
  platform::HostSurface* s = P.Surface();
  if (s == nullptr) return;
  // The anchor is held in pixels, so the scale mode has to be set before the cross is drawn.
  s->ScaleMode(platform::kScalePixels);
  s->Cls();
  s->Line(anchor_x_ - 4, anchor_y_, anchor_x_ + 5, anchor_y_, platform::LineShape::kSegment, 0x0000FF);
  s->Line(anchor_x_, anchor_y_ - 4, anchor_x_, anchor_y_ + 5, platform::LineShape::kSegment, 0x0000FF);
}

void fEtichi::Command1_Click() {
  LabelRequest.Answer = "OK";
  LabelRequest.Kind = Combo1.ListIndex();
  LabelRequest.FontName = ChosenFont;
  LabelRequest.FontSize = static_cast<float>(program::ToDouble(base::Variant(ChosenSize)));
  LabelRequest.FontColor = Label1.BackColor();
  LabelRequest.Offset.X = SampleLeft() - anchor_x_;
  // Undoes the sum in Form_Load: a top of 73 with the anchor at 90 and a height of 17 gives 0
  // again, so reopening the dialog puts the sample back in the same place.
  LabelRequest.Offset.Y = SampleTop() - anchor_y_ + SampleHeight();
  Unload();
}

void fEtichi::Command4_Click() {
  // Only the kind goes with this answer, since removal needs no font, colour or offset.
  LabelRequest.Answer = "DELETE";
  LabelRequest.Kind = Combo1.ListIndex();
  Unload();
}

void fEtichi::Command3_Click() {
  platform::SettingsStore& s = platform::Settings();
  // Saves the choices for later runs and closes. Answer is left at "CANCEL", so ShowLabelDialog
  // makes no labels after it.
  s.Save(program::kAppKey, kSection, "FontName", ChosenFont);
  s.Save(program::kAppKey, kSection, "FontSize", ChosenSize);
  s.Save(program::kAppKey, kSection, "FontColor", std::to_string(Label1.BackColor()));
  Unload();
}

void fEtichi::Command2_Click() { Unload(); }

// --- The commands -------------------------------------------------------------------------

void ShowLabelDialog(GrafWindow& Graf) {
  // Set beforehand, so closing the form by any way other than the OK or delete buttons counts as
  // cancelling.
  LabelRequest.Answer = "CANCEL";
  {
    fEtichi dialog;
    platform::Host().ShowForm(dialog, true);
  }
  if (base::EqualsNoCase(LabelRequest.Answer, "CANCEL")) return;
  Document& d = Graf.doc();
  if (!d.Undo_Add()) return;
  const std::string kind = LabelKindName(LabelRequest.Kind);
  if (!kind.empty()) GenerateLabels(Graf, kind, base::EqualsNoCase(LabelRequest.Answer, "DELETE"));
  Graf.Redraw();
}

void RemoveLabelObjects(Document& d, const std::string& what) {
  if (!d.ActiveMesh) return;
  if (!d.Undo_Add()) return;
  const std::string& id = d.ActiveMesh->Id;
  // Only text objects of this kind and this model go; other kinds of drawing object, and labels of
  // other models, stay. Labels made along a path with the kind "levels" match too, while slope
  // labels carry "slope", which is not a name in kKinds.
  std::erase_if(d.DrawingObjects, [&](const workspace::DrawingObject& o) {
    const auto* obj = std::get_if<std::shared_ptr<workspace::cObj>>(&o);
    return obj != nullptr && *obj && base::EqualsNoCase((*obj)->ClassType, "txt") &&
           base::EqualsNoCase((*obj)->Bitmap, what) && base::EqualsNoCase((*obj)->LinkedMesh, id);
  });
}

void GenerateLabels(GrafWindow& Graf, const std::string& what, bool deleteOnly) {
  Document& d = Graf.doc();
  // The old labels go first, so a repeated run replaces them instead of adding a second set. This
  // happens even when nothing new can be made afterwards.
  RemoveLabelObjects(d, what);
  if (deleteOnly || !d.ActiveMesh) return;
  workspace::Mesh& m = *d.ActiveMesh;
  std::int32_t k = -1;
  for (std::int32_t i = 0; i < 5; ++i) {
    if (base::EqualsNoCase(what, kKinds[i].name)) k = i;
  }
  if (k < 0) return;
  drawing::Plandrix* cad = d.CAD.get();
  const float size = LabelRequest.FontSize;

  if (k == 4) {
    if (!m.Tr) return;
    Graf.SetPanel(2, GetLangString(10399), 0, 1);
    // The mesh keeps the labels it works out; the loop below reads them back by number, from 1 to
    // LabelCount.
    m.Tr->GenerateLabels(LevelsOf(m).get(), Setting(d, "ScalaPasso"), Setting(d, "ScalaPassoY"), 300,
                         false);
    double w = 0, h = 0;
    if (cad != nullptr) {
      const double p = Measure([&] { return cad->FontSizeToPixels(size); });
      // One width, that of seven letters, serves every contour label instead of measuring each
      // text. Without a canvas both measures stay 0.
      w = Measure([&] { return cad->TextWidth("XXXXXXX", p); });
      h = Measure([&] { return cad->TextHeight("X", p); });
    }
    program::SelectLayer("ISOL");
    for (std::int32_t i = 1; i <= m.Tr->LabelCount(); ++i) {
      double x = 0, y = 0, z = 0;
      float angle = 0;
      m.Tr->GetLabel(i, x, y, z, angle);
      auto o = NewLabel(m, "levels");
      o->Text = OneDecimal(z);
      o->XPos = x;
      // Contour labels are shifted by one text height, unlike point labels, which sit at the
      // point's own coordinates.
      o->YPos = y + h;
      o->width = w;
      o->Height = h;
      // For contour labels FillColor carries the text's angle in whole units, not a colour: 44.6
      // is stored as 45.
      o->FillColor = static_cast<std::int32_t>(std::nearbyint(angle));
      d.DrawingObjects.emplace_back(std::move(o));
    }
    Graf.SetPanel(2, "", 0, 0);
    return;
  }

  if (!m.pt) return;
  program::SelectLayer(kKinds[k].layer);
  terrain::PointList& pt = *m.pt;
  for (std::int32_t i = 1; i <= pt.Count(); ++i) {
    // Points whose text is empty or blank get no label, so unnamed points leave no empty objects
    // in the drawing.
    const std::string text = Trimmed(PointLabelText(pt, k, i));
    if (text.empty()) continue;
    double x = 0, y = 0, z = 0;
    pt.GetPoint(i, x, y, z);
    auto o = NewLabel(m, kKinds[k].name);
    o->Text = text;
    o->XPos = x;
    o->YPos = y;
    if (cad != nullptr) {
      // The width is half as much again as the measured text: 40 becomes 60. Without a canvas the
      // object keeps its initial width and height.
      o->width = 1.5 * Measure([&] { return cad->TextWidth(text, size); });
      o->Height = Measure([&] { return cad->TextHeight(text, size); });
    }
    d.DrawingObjects.emplace_back(std::move(o));
  }
}

void GenerateDinamicLabels(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  LabelRequest.FontName = Stored("FontName", "Tahoma");
  // The fallback here is 6, against 1 in the dialog; it applies only while no size is stored.
  LabelRequest.FontSize = StoredSize(6);
  const std::string prompt =
      program::GetLangString(14403, "Font size should be assigned in drawing units. Other options GENERATE LABEL");
  const std::string answer = host.InputBox(prompt, d.AppTitle, ShortText(LabelRequest.FontSize));
  // A size no drawing takes is refused in words, before the undo step.
  const std::optional<double> typed = program::CheckedNumber(prompt, answer, program::TypedKind::kAny);
  if (!typed) return;
  if (!d.Undo_Add()) return;
  // A 0 or negative entry does not stop the command: the stored or fallback size stays in use and
  // nothing is saved.
  if (*typed > 0) {
    LabelRequest.FontSize = static_cast<float>(*typed);
    platform::Settings().Save(program::kAppKey, kSection, "FontSize", ShortText(*typed));
  }
  LabelRequest.FontColor = StoredColour();
  const std::vector<program::Point3D>& picked = program::PickedPoints();
  // The path runs between the first two picked points; further ones are ignored. A size typed
  // above has already been saved when this ends the command.
  if (picked.size() < 2 || !d.ActiveMesh || !d.ActiveMesh->Tr) {
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  workspace::Mesh& m = *d.ActiveMesh;
  terrain::TriangleMesh& tr = *m.Tr;
  const double x1 = picked[0].X, y1 = picked[0].Y, x2 = picked[1].X, y2 = picked[1].Y;
  // Shape 29 selects slopes; any other value labels the contour heights along the path.
  const bool slopes = Graf.Shape == 29;
  // Held in a variable because the calls below receive only a plain pointer to the collection.
  const base::CollectionPtr levels = LevelsOf(m);
  if (slopes) {
    tr.GenerateSlopeOnPath(levels.get(), x1, y1, x2, y2, true);
  } else {
    tr.GenerateLabelsOnPath(levels.get(), x1, y1, x2, y2, true);
  }
  double w = 0, h = 0;
  if (d.CAD) {
    w = Measure([&] { return d.CAD->TextWidth("XXXXXXX", LabelRequest.FontSize); });
    h = Measure([&] { return d.CAD->TextHeight("X", LabelRequest.FontSize); });
  }
  program::SelectLayer("ETI-LVL");
  const std::int32_t n = tr.LabelCount();
  if (slopes) {
    // Labels come in pairs, the two ends of one stretch: 1 with 2, 3 with 4. An odd last one has
    // no partner and is left out, so 5 labels give two slopes.
    for (std::int32_t a = 1; a < n; a += 2) {
      double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
      float angle = 0;
      tr.GetLabel(a, ax, ay, az, angle);
      tr.GetLabel(a + 1, bx, by, bz, angle);
      const double plan = std::hypot(bx - ax, by - ay);
      // Rise over plan length, without sign: 2 up or down over 16 is 12.5, shown as "13%". A plan
      // length of 0 gives no finite value, which SlopeText turns into the bare sign.
      const float percent = static_cast<float>(std::fabs(az - bz) / plan * 100);
      auto line = std::make_shared<terrain::PointList>();
      line->Model = terrain::tdPolyline;
      line->AddVertex(ax, ay, az);
      line->AddVertex(bx, by, bz);
      Graf.ApplyLineStyle(*line);
      d.DrawingObjects.emplace_back(line);
      auto o = NewLabel(m, "slope");
      o->Text = SlopeText(percent);
      // The text sits halfway between the ends of the line just added.
      o->XPos = (ax + bx) / 2;
      o->YPos = (ay + by) / 2;
      o->width = w;
      o->Height = h;
      d.DrawingObjects.emplace_back(std::move(o));
    }
  } else {
    // The setting decides whether labels take the angle worked out by the mesh; otherwise
    // FillColor keeps its initial value.
    const bool follow = SettingFlag(d, "lvllabels");
    for (std::int32_t i = 1; i <= n; ++i) {
      double x = 0, y = 0, z = 0;
      float angle = 0;
      tr.GetLabel(i, x, y, z, angle);
      auto o = NewLabel(m, "levels");
      o->Text = program::FormatNum(z);
      o->XPos = x;
      o->YPos = y;
      o->width = w;
      o->Height = h;
      if (follow) o->FillColor = static_cast<std::int32_t>(std::nearbyint(angle));
      d.DrawingObjects.emplace_back(std::move(o));
    }
  }
  Graf.SetPanel(2, "", 0, 0);
}

void Etichette_Cambia_dimensione(GrafWindow& Graf) {
  Document& d = Graf.doc();
  const std::string answer =
      platform::Host().InputBox("Font Size", d.AppTitle, ShortText(LabelRequest.FontSize));
  const std::optional<double> typed = program::CheckedNumber("Font Size", answer, program::TypedKind::kAny);
  // Here 0 or a negative size ends the command, unlike in GenerateDinamicLabels.
  if (!typed || !(*typed > 0)) return;
  const double size = *typed;
  // Goes through the whole document, so height labels of every model change, not just those of the
  // active one; point and slope labels keep their size.
  for (workspace::DrawingObject& o : d.DrawingObjects) {
    const auto* obj = std::get_if<std::shared_ptr<workspace::cObj>>(&o);
    if (obj != nullptr && *obj && base::EqualsNoCase((*obj)->Bitmap, "levels")) {
      (*obj)->FontSize = static_cast<float>(size);
    }
  }
  platform::Settings().Save(program::kAppKey, kSection, "FontSize", ShortText(size));
  Graf.Redraw();
}

void InstallLabelCommands(GrafWindow& Graf) {
  // The handlers capture a plain pointer that does not keep the window alive, so none may run
  // after the window is gone.
  GrafWindow* g = &Graf;
  g->SetSeam("ShowLabelDialog", [g] { ShowLabelDialog(*g); });
  g->SetSeam("GenerateDinamicLabels", [g] { GenerateDinamicLabels(*g); });
  g->SetSeam("Graf.Etichette_Cambia_dimensione", [g] { Etichette_Cambia_dimensione(*g); });
}

}  // namespace mdv::commands
