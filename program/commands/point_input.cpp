/*
 * Runs the dialog that adds a point to the current model or edits one. The drawing window's
 * PointInput record carries the values: SetDati fills the boxes from it, and OK or a mouse capture
 * writes back to it. Mode 0 edits the point at Index, and another mode adds a point. OK checks the
 * numbers and names first, then fills the record, then changes the point list. A point of type 2
 * also has copies in other models, one elevation each, tied to it by a shared "Handle" property.
 */
#include "program/commands/point_input.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/frame.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/quiet_steps.h"
#include "program/services/random_keys.h"
#include "program/services/shown_number.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/services/typed_number.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

// A plain number: the leading number of the text, "." as decimal point; 0 for one the
// number check refuses (a name "1e9999" counts on from 0, never raising Overflow).
double TypedNumber(const std::string& text) {
  program::TypedFault fault = program::TypedFault::kNone;
  return program::ReadTyped(text, program::TypedKind::kAny, fault);
}

// The text of a whole number when it is one, else the number's shortest text.
std::string NumberName(double v) {
  // 12.0 becomes "12", while 12.5 goes through Variant. The finite test is needed because infinity
  // equals its own floor, and below 1e15 the cast to a long long is exact.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
    return std::to_string(static_cast<long long>(v));
  return base::Variant(v).ToString();
}

void FillLayers(platform::ComboBox& combo, const std::string& caption) {
  combo.Clear();
  for (const program::LayerRecord& layer : program::LayerTable) combo.AddItem(layer.Caption);
  for (int i = 0; i < combo.ListCount(); ++i) {
    if (combo.List(i) == caption) {
      combo.ListIndex(i);
      return;
    }
  }
  // A layer the table does not know keeps its name rather than becoming blank.
  combo.Text(caption);
}

std::int32_t LongFlag(bool on) { return on ? 1 : 0; }

}  // namespace

// The width alone decides which controls are in view. At 3240 the window ends before those placed
// from 3300 on, at 6555 it takes in those reaching 6360, and type 2 widens it further for the grid
// of linked models. A control moved across these limits needs the widths changed with it.
float PointDialogWidth(std::int32_t type) {
  switch (type) {
    case 0: return 3240;
    case 2: return 8745;
    default: return 6555;
  }
}

FPnt::FPnt(drawing_window::GrafWindow& Graf) : Form("FPnt"), graf_(Graf) {
  Tag("10159");
  Caption("Nuovo punto");
  Resize(PointDialogWidth(0), 4300);
  cmd4.Tag("10174");
  cmd4.Move(120, 150, 1140, 255);
  Combo1.Style(2);
  Combo1.Move(1320, 120, 1680, 315);
  platform::Label* labels[4] = {&Label1, &Label2, &Label3, &Label4};
  platform::TextBox* boxes[4] = {&Text1, &Text2, &Text3, &Text4};
  const char* tags[4] = {"10175", "10176", "10177", "10178"};
  // The rows stand 360 apart: 540, 900, 1260 and 1620. The handler copies the box's pointer,
  // because the array and the counter are gone when the focus event comes.
  for (int i = 0; i < 4; ++i) {
    const float top = 540 + 360.0f * static_cast<float>(i);
    labels[i]->Tag(tags[i]);
    labels[i]->Move(120, top + 30, 1140, 255);
    boxes[i]->Move(1320, top, 1680, 315);
    // Entering a box selects its whole text, ready to be typed over.
    boxes[i]->GotFocus = [box = boxes[i]] { program::SelectEditText(*box); };
  }
  cmd5.Tag("10179");
  cmd5.Move(120, 2010, 1140, 255);
  Combo2.Move(1320, 1980, 1680, 315);
  Command3.Tag("10915");
  Command3.Move(120, 2460, 2880, 375);
  Command5.Tag("10914");
  Command5.Move(120, 2880, 2880, 375);
  Command1.Tag("10008");
  Command1.Move(120, 3360, 1380, 375);
  Command2.Tag("10003");
  Command2.Move(1560, 3360, 1440, 375);

  cmd1.Tag("10133");
  cmd1.Move(3300, 150, 1200, 255);
  Label9.Move(4560, 120, 900, 315);
  Command4.Caption("...");
  Command4.ToolTipText("Colore");
  Command4.Move(5520, 120, 840, 315);
  cmd3.Tag("10143");
  cmd3.Move(3300, 570, 1200, 255);
  Text5.Move(4560, 540, 1800, 315);
  cmd2.Tag("10180");
  cmd2.Move(3300, 930, 1200, 255);
  Command6.Caption("...");
  Command6.Move(5520, 900, 840, 315);
  Label5.Tag("10175");
  Label5.Move(3300, 1290, 1200, 255);
  simb_nome.Move(4560, 1290, 1800, 255);
  Label6.Tag("10182");
  Label6.Move(3300, 1650, 1200, 255);
  Text6.Move(4560, 1620, 1800, 315);
  Text6.GotFocus = [this] { program::SelectEditText(Text6); };
  Label7.Tag("10179");
  Label7.Move(3300, 2010, 1200, 255);
  Combo3.Move(4560, 1980, 1800, 315);
  Triangolabile.Tag("10183");
  Triangolabile.Move(3300, 2460, 3060, 315);

  cmd0.Tag("12901");
  cmd0.Move(GridLeft, 150, GridWidth, 255);
  // Row 0 is the heading. Below it, column 0 holds the elevation of a copy and column 1 the name
  // of the model that gets it.
  Flex1.Cols(2);
  Flex1.FixedCols(0);
  Flex1.Rows(1);
  Flex1.FixedRows(1);
  Flex1.Editable(2);
  Flex1.ColWidth(0, 900);
  Flex1.ColWidth(1, 1000);

  Combo1.Click = [this] { Combo1_Click(); };
  cmd1.Click = [this] { Command4_Click(); };
  Command4.Click = [this] { Command4_Click(); };
  Command6.Click = [this] { Command6_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  Command5.Click = [this] { Command5_Click(); };
}

void FPnt::Form_Load() {
  program::TranslateForm(*this);
  Command5.ToolTipText(GetLangString(10914, "Cattura la coordinata con il mouse"));
  Command3.ToolTipText(GetLangString(10915, "Usa il mouse"));
  Command6.ToolTipText(L(10181));
  Combo1.Clear();
  // The order of these four captions is the point's type: the list index 0 to 3 is stored as it
  // is, and the code tests for 2 and 3 by position.
  for (std::int32_t t = 10187; t <= 10190; ++t) Combo1.AddItem(L(t));
  drawing_window::PointInputRecord& r = graf_.PointInput;
  if (r.Mode == 0) Caption(L(10191));
  // The defaults go into the record and not just into the boxes. Command1_Click gives a stored
  // point without a layer the same ones, so the two must stay equal.
  if (r.Layer.empty()) r.Layer = L(10192);
  if (r.SymbolLayer.empty()) r.SymbolLayer = L(10193);
  FillLayers(Combo2, r.Layer);
  FillLayers(Combo3, r.SymbolLayer);
  Flex1.TextMatrix(0, 0, L(10185));
  Flex1.TextMatrix(0, 1, L(10186));
}

// The model is looked up by Id at each call, and the result is null when none in the list carries
// it.
workspace::Mesh* FPnt::Current() const {
  for (const workspace::MeshPtr& m : meshes_)
    if (m && m->Id == current_id_) return m.get();
  return nullptr;
}

// Two texts for each row below the heading, elevation then model name. SetDati keeps the list as
// first shown, and OK compares a fresh one with it to learn whether the links were edited.
std::vector<std::string> FPnt::LinkTexts() const {
  std::vector<std::string> texts;
  for (int row = Flex1.FixedRows(); row < Flex1.Rows(); ++row) {
    texts.emplace_back(Flex1.TextMatrix(row, 0));
    texts.emplace_back(Flex1.TextMatrix(row, 1));
  }
  return texts;
}

void FPnt::SetDati(const std::vector<workspace::MeshPtr>& cm1, const std::string& CurMeshId) {
  meshes_ = cm1;
  current_id_ = CurMeshId;
  Load();
  // Whatever way this ends, the links are kept as shown.
  struct KeepLinks {
    FPnt& form;
    ~KeepLinks() { form.shown_links_ = form.LinkTexts(); }
  } keep{*this};
  const drawing_window::PointInputRecord& r = graf_.PointInput;
  // One heading row, then a row for each other model.
  Flex1.Rows(static_cast<int>(std::max<std::size_t>(meshes_.size(), 1)));
  std::string others;
  // Builds the choices of the model column, joined by "|": with models A, B and C and A the
  // current one, the text is "B|C".
  for (const workspace::MeshPtr& m : meshes_) {
    if (!m || m->Id == current_id_) continue;
    others += (others.empty() ? "" : "|") + m->Name;
  }
  Flex1.ColComboList(1, others);
  if (r.Mode == 0) {
    Command3.Visible(false);
    Command1.Caption("&Ok");
  }
  Combo1.ListIndex(r.Type >= 0 && r.Type <= 3 ? r.Type : 0);
  Text1.Text(r.Name);
  program::ShowNumber(Text2, r.X);
  program::ShowNumber(Text3, r.Y);
  program::ShowNumber(Text4, r.Z);
  Text5.Text(r.Dex);
  program::ShowNumber(Text6, r.SymbolScale);
  std::string symbol;
  if (program::Frame* frame = program::CurrentFrame()) {
    // Symbol numbers count from 1, so symbol 3 reads names[2]. A number outside the list shows no
    // name, yet Tag below keeps it, so confirming the form does not lose it.
    const std::vector<std::string>& names = frame->SymbolNames;
    if (r.Symbol >= 1 && static_cast<std::size_t>(r.Symbol) <= names.size())
      symbol = names[static_cast<std::size_t>(r.Symbol - 1)];
  }
  simb_nome.Caption(symbol);
  simb_nome.Tag(std::to_string(r.Symbol));
  // After the type, which clears the box.
  Triangolabile.Value(r.Excluded != 0 ? 1 : 0);
  Label9.BackColor(r.Color);
  // Only an edited point of type 2 can have copies to list; in the other cases the grid stays as
  // it is.
  if (r.Mode != 0 || r.Type != 2) return;
  const workspace::Mesh* current = Current();
  if (current == nullptr || !current->pt || r.Index < 1 || r.Index > current->pt->Count()) return;
  const std::string handle = VariantText(current->pt->PointProperty(r.Index, "Handle"));
  if (handle.empty()) return;
  int row = 1;
  // Each other model gives at most one row, for its first point with the same handle, showing that
  // point's own elevation. The row number moves on only after a match, so a model without a copy
  // leaves no gap.
  for (const workspace::MeshPtr& m : meshes_) {
    if (!m || m->Id == current_id_ || !m->pt) continue;
    const terrain::PointList& pt = *m->pt;
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      if (VariantText(pt.PointProperty(i, "Handle")) != handle) continue;
      double x = 0, y = 0, z = 0;
      pt.GetPoint(i, x, y, z);
      if (row >= Flex1.Rows()) Flex1.Rows(row + 1);
      program::ShowNumber(Flex1, row, 0, z);
      Flex1.TextMatrix(row, 1, m->Name);
      ++row;
      break;
    }
  }
}

// Type 3 ticks the box and the other types clear it, so a choice of type undoes an earlier tick
// made by hand. Type 2 needs a second model to link to; without one the choice falls back to 0.
void FPnt::Combo1_Click() {
  Triangolabile.Value(0);
  const int type = Combo1.ListIndex();
  if (type == 2) {
    if (meshes_.size() <= 1) {
      platform::Host().MessageBox(L(10194), platform::kMbCritical, "");
      Combo1.ListIndex(0);
      return;
    }
  } else if (type == 3) {
    Triangolabile.Value(1);
  }
  Resize(PointDialogWidth(type < 0 ? 0 : type), Height());
}

void FPnt::Command4_Click() {
  const std::int32_t colour = platform::Host().ChooseColor(Label9.BackColor());
  if (colour != -1) Label9.BackColor(colour);
}

void FPnt::Command6_Click() {
  if (!graf_.OnChooseSymbol) return;
  const std::int32_t symbol = WholeOf(TypedNumber(simb_nome.Tag()));
  // The scale in the box is passed on only when a symbol is already chosen; with symbol 0 the
  // chooser starts from a scale of 1.
  const std::string answer =
      symbol != 0 ? graf_.OnChooseSymbol(symbol, TypedNumber(Text6.Text()))
                  : graf_.OnChooseSymbol(0, 1);
  if (answer.empty()) return;
  // The answer is number, name and scale parted by "|", and text after a third bar is dropped. For
  // "7|Tree|2.5|x" the bars are at 1, 6 and 10, giving "7", "Tree" and "2.5". Once a bar is
  // missing the later ones are not looked for, and the controls of the missing parts keep their
  // values.
  const std::size_t a = answer.find('|');
  const std::size_t b = a == std::string::npos ? a : answer.find('|', a + 1);
  const std::size_t c = b == std::string::npos ? b : answer.find('|', b + 1);
  simb_nome.Tag(answer.substr(0, a));
  if (a != std::string::npos) simb_nome.Caption(answer.substr(a + 1, b == std::string::npos ? b : b - a - 1));
  if (b != std::string::npos) Text6.Text(answer.substr(b + 1, c == std::string::npos ? c : c - b - 1));
}

// The steps run from refusable to final: numbers, names, the question about a point in the same
// place, then the point list. Once the point is added or changed nothing below asks or refuses, so
// a new check belongs before that.
void FPnt::Command1_Click() {
  drawing_window::PointInputRecord& r = graf_.PointInput;
  workspace::Mesh* current = Current();
  if (current == nullptr || !current->pt) return;
  terrain::PointList& pt = *current->pt;
  const bool is_new = r.Mode != 0;
  // Every number of the form through the one check before anything changes: a refused
  // one is said, naming its box, and the form stays open as typed.
  using program::TypedKind;
  const std::optional<double> x = program::BoxNumber(Label2.Caption(), Text2, TypedKind::kPlan);
  if (!x) return;
  const std::optional<double> y = program::BoxNumber(Label3.Caption(), Text3, TypedKind::kPlan);
  if (!y) return;
  const std::optional<double> z = program::BoxNumber(Label4.Caption(), Text4, TypedKind::kElevation);
  if (!z) return;
  const std::optional<double> scale = program::BoxNumber(Label6.Caption(), Text6, TypedKind::kAny);
  if (!scale) return;
  // Indexed by grid row, so entry 0, the heading's, goes unused. A row without a model name is
  // passed over, whatever its elevation cell holds.
  std::vector<double> linked(static_cast<std::size_t>(Flex1.Rows()), 0.0);
  for (int row = Flex1.FixedRows(); row < Flex1.Rows(); ++row) {
    if (std::string(Flex1.TextMatrix(row, 1)).empty()) continue;
    const std::optional<double> e =
        program::CellNumber(std::string(Flex1.TextMatrix(row, 1)), Flex1, row, 0, TypedKind::kElevation);
    if (!e) return;
    linked[static_cast<std::size_t>(row)] = *e;
  }
  // One name, one place: a name another point holds is refused before anything changes
  // (an edited point that keeps its name keeps it, whoever else had it before).
  if ((is_new || Text1.Text() != r.Name) && workspace::RefuseHeldName(pt, Text1.Text(), is_new ? 0 : r.Index))
    return;
  if (Combo1.ListIndex() == 2 && CopyNameHeld(is_new)) return;
  bool layer_visible = true, layer_locked = false;
  program::IgnoringErrors([&] {
    r.X = *x;
    r.Y = *y;
    r.Z = *z;
    r.Layer = Combo2.Text();
    program::LayerFlags(r.Layer, layer_visible, layer_locked);
  });
  // Only X and Y are compared, to a tolerance of 0.001, so a point straight above another asks as
  // well. An edited point is not asked about, because it could find itself.
  if (is_new && pt.FindPoint(r.X, r.Y, 0.001) > 0) {
    if (platform::Host().MessageBox(L(10195), platform::kMbYesNo, "Attenzione") != platform::kMbResYes) return;
  }
  bool symbol_visible = true, symbol_locked = false;
  const std::int32_t type = Combo1.ListIndex() < 0 ? 0 : Combo1.ListIndex();
  program::IgnoringErrors([&] {
    r.Name = Text1.Text();
    r.Dex = Text5.Text();
    r.Color = Label9.BackColor();
    r.Symbol = WholeOf(TypedNumber(simb_nome.Tag()));
    r.SymbolScale = *scale;
    r.SymbolLayer = Combo3.Text();
    program::LayerFlags(r.SymbolLayer, symbol_visible, symbol_locked);
    r.Excluded = static_cast<std::int16_t>(Triangolabile.Value() != 0 ? 1 : 0);
    r.Type = type;
  });
  // An edited point takes only what differs from what the form showed of it: an
  // attribute it lacks (an imported point's type, symbol, flags) stays lacking while
  // the form shows its default, and one it holds keeps its stored value and kind.
  drawing_window::PointInputRecord stored;
  if (!is_new) {
    if (r.Index < 1 || r.Index > pt.Count()) return;  // the point went meanwhile
    drawing_window::ReadPointRecord(pt, r.Index, stored);
    // The stored values go through the same defaults as the form. A stored type of 7 was shown as
    // 0 and so compares as 0, and a flag of 5 compares as 1; neither then passes for a change made
    // by the user.
    if (stored.Layer.empty()) stored.Layer = L(10192);
    if (stored.SymbolLayer.empty()) stored.SymbolLayer = L(10193);
    if (stored.Type < 0 || stored.Type > 3) stored.Type = 0;
    stored.Excluded = static_cast<std::int16_t>(stored.Excluded != 0 ? 1 : 0);
  }
  std::int32_t index = 0;
  if (is_new) {
    pt.AddVertex(r.X, r.Y, r.Z, 0);
    // Points count from 1 and the new one is last, so its index is the count.
    index = pt.Count();
  } else {
    if (r.Index < 1 || r.Index > pt.Count()) return;  // the point went meanwhile
    index = r.Index;
    pt.ChangePoint(index, r.X, r.Y, r.Z);
    pt.UpdateBounds();
  }
  // CopyNameHeld works this name out beforehand, taking Count() + 1 as the index of a new point.
  // The two must stay in step, or the name checked would not be the name written.
  if (r.Name.empty()) r.Name = workspace::FreeName(pt, std::to_string(index), index);
  bool written = false;
  // A new point gets each property offered, an edited one just those marked as changed. `written`
  // records that something was stored, which later decides whether the linked copies are made
  // again.
  const auto put = [&](bool changed, const char* key, base::Variant value) {
    if (!is_new && !changed) return;
    pt.PointProperty(index, key, std::move(value));
    written = true;
  };
  program::IgnoringErrors([&] {
    put(r.Name != stored.Name, "Name", base::Variant(r.Name));
    // The two flags belong to the layer, so the three properties are written together or not at
    // all.
    const bool layer = r.Layer != stored.Layer;
    put(layer, "Layer", base::Variant(r.Layer));
    put(layer, "LayerVisible", base::Variant(LongFlag(layer_visible)));
    put(layer, "LayerLocked", base::Variant(LongFlag(layer_locked)));
    put(type != stored.Type, "Type", base::Variant(type));
    // A point of type 0 has no symbol attributes written. This leaves only the lambda, and the
    // steps after it still run.
    if (type == 0) return;
    put(r.Dex != stored.Dex, "Dex", base::Variant(r.Dex));
    put(r.Symbol != stored.Symbol, "Simb", base::Variant(r.Symbol));
    put(!program::SameNumber(r.SymbolScale, stored.SymbolScale), "SimbScale", base::Variant(r.SymbolScale));
    const bool symbol_layer = r.SymbolLayer != stored.SymbolLayer;
    put(symbol_layer, "SimbLay", base::Variant(r.SymbolLayer));
    put(symbol_layer, "SimbLayVis", base::Variant(LongFlag(symbol_visible)));
    put(r.Color != stored.Color, "Color", base::Variant(r.Color));
    put(r.Excluded != stored.Excluded, "prj", base::Variant(r.Excluded));
  });
  // A linked point left as it was keeps its copies and their handle.
  using program::SameNumber;
  // The coordinates are compared here on their own because ChangePoint does not go through `put`,
  // so `written` says nothing of a move.
  const bool links_kept = !is_new && !written && SameNumber(r.X, stored.X) && SameNumber(r.Y, stored.Y) &&
                          SameNumber(r.Z, stored.Z) && LinkTexts() == shown_links_;
  if (type == 2 && !links_kept) {
    program::IgnoringErrors([&] {
      // The copies made last time go before the new ones come.
      const std::string old = VariantText(pt.PointProperty(index, "Handle"));
      if (!old.empty()) {
        for (const workspace::MeshPtr& m : meshes_) {
          if (!m || m.get() == current || !m->pt) continue;
          for (std::int32_t i = 1; i <= m->pt->Count(); ++i) {
            if (VariantText(m->pt->PointProperty(i, "Handle")) != old) continue;
            // The search ends with this removal: each model is taken to hold one copy, and the
            // list being walked has just changed.
            m->pt->RemovePoint(i);
            m->pt->UpdateBounds();
            break;
          }
        }
      }
      // The point and its new copies share this fresh key. It is what SetDati and the next OK
      // search the other models for, so it has to be written on both sides.
      const std::string handle = program::RandomName();
      pt.PointProperty(index, "Handle", base::Variant(handle));
      for (int row = Flex1.FixedRows(); row < Flex1.Rows(); ++row) {
        workspace::Mesh* target = CopyTarget(row);
        if (target == nullptr) continue;
        terrain::PointList& other = *target->pt;
        // A copy has the point's X and Y but the elevation typed in its own row, which was checked
        // before anything changed.
        other.AddVertex(r.X, r.Y, linked[static_cast<std::size_t>(row)], 0);
        const std::int32_t k = other.Count();
        other.PointProperty(k, "Name", base::Variant(r.Name));
        other.PointProperty(k, "Type", base::Variant(type));
        other.PointProperty(k, "Handle", base::Variant(handle));
        other.PointProperty(k, "Dex", base::Variant(r.Dex));
        other.PointProperty(k, "Color", base::Variant(r.Color));
        other.PointProperty(k, "Simb", base::Variant(r.Symbol));
        other.PointProperty(k, "SimbScale", base::Variant(r.SymbolScale));
        other.PointProperty(k, "SimbLay", base::Variant(r.SymbolLayer));
      }
    });
  }
  // Proposes the next name for a form that stays open: after "12" it starts from "13", and
  // FreeName looks in the point list for one to use. An edit closes the form just below.
  Text1.Text(workspace::FreeName(pt, NumberName(TypedNumber(r.Name) + 1)));
  graf_.Redraw();
  if (!is_new) Unload();
}

// Turns a grid row into the model its copy goes to. The first model of that name decides, and null
// means no copy: an empty or unknown name, the current model, or a model without a point list. The
// name check and the writing both use it, so they agree on the targets.
workspace::Mesh* FPnt::CopyTarget(int row) const {
  const std::string name(Flex1.TextMatrix(row, 1));
  if (name.empty()) return nullptr;
  for (const workspace::MeshPtr& m : meshes_) {
    if (!m || m->Name != name) continue;
    // A copy in the point's own model would be a second point on top of it.
    return m.get() == Current() || !m->pt ? nullptr : m.get();
  }
  return nullptr;
}

// Returns true when OK must stop, the user having been told why. It uses Current() without testing
// it, so it may be called only after Command1_Click has found the model and its points. For an
// edited point, r.Index must still be in the list.
bool FPnt::CopyNameHeld(bool is_new) const {
  const drawing_window::PointInputRecord& r = graf_.PointInput;
  const terrain::PointList& pt = *Current()->pt;
  // The name OK gives the point: an empty box takes a free one.
  std::string name = Text1.Text();
  if (name.empty()) name = workspace::FreeName(pt, std::to_string(is_new ? pt.Count() + 1 : r.Index), is_new ? 0 : r.Index);
  // A new point has no copies yet. Its empty handle skips the search below and `copy` stays 0, so
  // no point is exempt from the name check.
  const std::string handle = is_new ? std::string() : VariantText(pt.PointProperty(r.Index, "Handle"));
  std::vector<const workspace::Mesh*> checked;
  for (int row = Flex1.FixedRows(); row < Flex1.Rows(); ++row) {
    const workspace::Mesh* target = CopyTarget(row);
    if (target == nullptr) continue;
    // A second copy in one survey would hold the name the first one takes.
    if (std::find(checked.begin(), checked.end(), target) != checked.end()) {
      workspace::SayHeldName(name, target->Name);
      return true;
    }
    checked.push_back(target);
    // The copy OK replaces gives way to the new one.
    const terrain::PointList& other = *target->pt;
    std::int32_t copy = 0;
    for (std::int32_t i = 1; !handle.empty() && i <= other.Count() && copy == 0; ++i) {
      if (VariantText(other.PointProperty(i, "Handle")) == handle) copy = i;
    }
    // As the point itself, a copy that keeps its name keeps it, whoever else had it before.
    if (copy > 0 && VariantText(other.PointProperty(copy, "Name")) == name) continue;
    if (workspace::RefuseHeldName(other, name, copy, target->Name)) return true;
  }
  return false;
}

void FPnt::Command2_Click() { Unload(); }

// Stores the form's attributes in the window's record with the name of the action, then closes so
// that the drawing can take the mouse. A refused scale returns before anything is stored. At type
// 0 the scale box lies outside the window's width, so it is not checked, and the record keeps its
// earlier symbol and scale.
void FPnt::Capture(const char* action) {
  drawing_window::PointInputRecord& r = graf_.PointInput;
  const std::int32_t type = Combo1.ListIndex() < 0 ? 0 : Combo1.ListIndex();
  std::optional<double> scale;
  if (type > 0) {
    scale = program::BoxNumber(Label6.Caption(), Text6, program::TypedKind::kAny);
    if (!scale) return;
  }
  r.Name = Text1.Text();
  r.Dex = Text5.Text();
  r.Color = Label9.BackColor();
  r.Type = type;
  if (type > 0) {
    r.Symbol = WholeOf(TypedNumber(simb_nome.Tag()));
    r.SymbolScale = *scale;
  }
  r.Excluded = static_cast<std::int16_t>(Triangolabile.Value() != 0 ? 1 : 0);
  r.CaptureMode = action;
  Unload();
}

void FPnt::Command3_Click() { Capture("SELPT"); }

void FPnt::Command5_Click() { Capture("SELPTEDIT"); }

void InstallPointInput(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  // The dialog is a local object, so each call builds a new one, and it lasts as long as the modal
  // ShowForm. What must survive it goes into the window's record.
  g->SetSeam("FPnt", [g] {
    FPnt dialog(*g);
    dialog.Load();
    const workspace::Document& d = g->doc();
    dialog.SetDati(d.MeshCollection, d.ActiveMesh ? d.ActiveMesh->Id : std::string());
    platform::Host().ShowForm(dialog, true);
  });
}

}  // namespace mdv::commands
