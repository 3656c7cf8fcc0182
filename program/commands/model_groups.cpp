/*
 * Runs the window that manages a project's terrain models and the display properties of the
 * triangle groups in a TIN. Picking a model leads to SelectModel, which shows its counts and
 * extents and reads its groups into groups_; picking a group then shows its properties and builds
 * a preview mesh of its triangles. Group edits wait in groups_ until Command3_Click writes them to
 * the TIN, so picking another model first drops them. The flag filling_ is raised while code fills
 * the controls, so that handlers don't take this for the user's input. Handlers that change models
 * or the collection call Changing first and stop if it refuses.
 */
#include "program/commands/model_groups.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/picture_file.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "program/commands/command_helpers.h"
#include "program/services/number_text.h"
#include "program/services/quiet_steps.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/mesh.h"
#include "program/workspace/section_lines.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;      // palette colour 15
constexpr std::int32_t kGrey = 0x808080;       // palette colour 8

// Builds the class property name of a group: id 3 with "-Color" gives "K3-Color". ReadGroups and
// Command3_Click both go through it, so what one writes the other finds.
std::string Key(std::int32_t id, const char* what) { return "K" + std::to_string(id) + what; }

// An empty path, a folder or a failed lookup gives false; the error code overload keeps the file
// system from throwing.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Groups come out in the order their first triangle appears, while seen is kept sorted for the
// binary search: triangles of groups 5, 2, 5 give the groups 5, 2 and leave seen as 2, 5. A TIN
// without triangles gives an empty list.
std::vector<c3DProp> ReadGroups(const terrain::TriangleMesh& tin) {
  std::vector<c3DProp> groups;
  std::vector<std::int32_t> seen;  // sorted ids, to find a group once
  for (std::int32_t t = 1; t <= tin.TriangleCount(); ++t) {
    const std::int32_t n = tin.Group(t);
    const auto at = std::lower_bound(seen.begin(), seen.end(), n);
    if (at != seen.end() && *at == n) continue;
    seen.insert(at, n);
    c3DProp g;
    g.Id = n;
    // The properties are read in separate guarded steps, so that one that fails leaves its default
    // and the others are still read.
    program::IgnoringViewerErrors([&] { g.Texture = tin.ClassProperty(Key(n, "-Texture")).ToString(); });
    program::IgnoringViewerErrors([&] {
      const base::Variant v = tin.ClassProperty(Key(n, "-Color"));
      if (!v.IsEmpty()) g.Color = base::CLng(v.ToDouble());
    });
    program::IgnoringViewerErrors([&] {
      const base::Variant v = tin.ClassProperty(Key(n, "-Alpha"));
      if (!v.IsEmpty()) g.Alpha = base::CLng(v.ToDouble());
    });
    program::IgnoringViewerErrors([&] {
      const base::Variant v = tin.ClassProperty(Key(n, "-Hidden"));
      // A missing value means shown, and so does a number other than 1; Command3_Click writes 1 or
      // 0.
      g.Hidden = !v.IsEmpty() && v.ToDouble() == 1;
    });
    groups.push_back(std::move(g));
  }
  return groups;
}

// Lays out the controls and wires their events; the viewer comes with Form_Load and the models
// with Load. The document is held by reference and has to outlive the window. Numeric tags are
// string table ids, and controls with fixed words get a Caption instead.
frmGroups::frmGroups(workspace::Document& doc) : Form("frmGroups"), doc_(doc) {
  Tag("10848");
  Caption("Gestione Rilievi/DTM");
  Resize(10320, 6960);
  Combo2.Move(120, 120, 2700, 315);
  cNew.Tag("10941");
  cNew.Move(2940, 90, 1800, 375);
  cDup.Tag("10943");
  cDup.Move(4800, 90, 2580, 375);
  cDel.Tag("10942");
  cDel.Move(7440, 90, 2700, 375);
  SSTab1.Move(120, 600, 10020, 375);

  Frame1.Tag("10205");
  Frame1.Move(120, 1020, 10020, 4920);
  platform::Label* names[] = {&Label6_0, &Label6_1, &Label6_2, &Label6_3, &Label6_4};
  platform::Label* counts[] = {&Label7_0, &Label7_1, &Label7_2, &Label7_3, &Label7_4};
  for (int k = 0; k < 5; ++k) {
    const float top = 360 + 360.0F * static_cast<float>(k);
    names[k]->Container(&Frame1);
    names[k]->Tag(std::to_string(10206 + k));
    names[k]->Move(240, top, 2400, 285);
    counts[k]->Container(&Frame1);
    counts[k]->Move(2700, top, 1200, 285);
  }
  // The four parts that can be emptied sit beside their counts (points, triangles,
  // contour lines, Voronoi lines).
  platform::CommandButton* empties[] = {&Command5_0, &Command5_1, &Command5_2, &Command5_3};
  // The row of the button's count: button 2 goes to row 3, at 330 + 1080 = 1410, beside Label7_3
  // at 1440. Row 2, the TIN's own points, has no button, since those go with the triangles.
  const int rows[] = {0, 1, 3, 4};
  for (int k = 0; k < 4; ++k) {
    empties[k]->Container(&Frame1);
    empties[k]->Tag("10945");
    empties[k]->Move(4020, 330 + 360.0F * static_cast<float>(rows[k]), 1800, 330);
    // k is captured by value because the handler runs long after the loop has ended.
    empties[k]->Click = [this, k] { Command5_Click(k); };
  }

  Frame2.Tag("10218");
  Frame2.Move(120, 1020, 10020, 4920);
  Combo1.Container(&Frame2);
  Combo1.Style(2);
  Combo1.Move(240, 300, 1800, 315);
  P3.Container(&Frame2);
  P3.Move(240, 720, 4200, 3960);
  Frame3.Container(&Frame2);
  Frame3.Tag("10221");
  Frame3.Move(4620, 240, 2040, 2160);
  Image1.Container(&Frame3);
  Image1.Move(120, 270, 1800, 1440);
  Label9.Container(&Frame3);
  Label9.Move(120, 1770, 1800, 285);
  Frame4.Container(&Frame2);
  Frame4.Tag("10133");
  Frame4.Move(6780, 240, 1920, 1080);
  Label3.Container(&Frame4);
  Label3.Move(120, 300, 600, 600);
  Command2.Container(&Frame4);
  Command2.Move(780, 300, 1020, 285);
  Command2.ToolTipText("Selezione Colore");
  Command2.Caption("Colore");
  Command6.Container(&Frame4);
  Command6.Move(780, 630, 1020, 285);
  Command6.ToolTipText("Colore Automatico");
  Command6.Caption("Auto");
  Command1.Container(&Frame2);
  Command1.Move(4620, 2520, 2040, 330);
  Command1.ToolTipText("Apri Texture");
  Command1.Caption("Apri Texture");
  Check1.Container(&Frame2);
  Check1.Move(4620, 2970, 2040, 300);
  Check1.ToolTipText("Ombreggiatura");
  Check1.Caption("Ombreggiatura");
  Check2.Container(&Frame2);
  Check2.Tag("10222");
  Check2.Move(6780, 1440, 1920, 300);
  Label4.Container(&Frame2);
  Label4.Tag("10223");
  Label4.Move(6780, 1860, 1920, 285);
  Alpha.Container(&Frame2);
  Alpha.SetRange(0, 100);
  Alpha.Move(6780, 2160, 1380, 420);
  Label5.Container(&Frame2);
  Label5.Move(8190, 2220, 600, 285);
  Command3.Container(&Frame2);
  Command3.Tag("10008");
  Command3.Move(7260, 4380, 1440, 375);
  Command4.Tag("10003");
  Command4.Move(8700, 6060, 1440, 375);

  Combo2.Click = [this] { Combo2_Click(); };
  Combo2.Change = [this] { Combo2_Change(); };
  Combo2.LostFocus = [this] { ShowNames(); };
  // Enter ends the typing as leaving the box does.
  Combo2.KeyPress = [this](int& key) {
    // 13 is the Enter key; setting key to 0 consumes the keystroke.
    if (key != 13) return;
    key = 0;
    ShowNames();
  };
  Combo1.Click = [this] { Combo1_Click(); };
  cNew.Click = [this] { cNew_Click(); };
  cDup.Click = [this] { cDup_Click(); };
  cDel.Click = [this] { cDel_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  Label9.Click = [this] { Label9_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command6.Click = [this] { Command6_Click(); };
  Check1.Click = [this] { Check1_Click(); };
  Check2.Click = [this] { Check2_Click(); };
  Alpha.Change = [this] { Alpha_Change(); };
  // Dragging the slider shares the handler of a finished change, so the percentage follows the
  // thumb.
  Alpha.Scroll = [this] { Alpha_Change(); };
  Command3.Click = [this] { Command3_Click(); };
  Command4.Click = [this] { Unload(); };
  // The two frames lie on the same spot, so showing one has to go with hiding the other.
  SSTab1.Click = [this](int) {
    Frame1.Visible(SSTab1.CurrentTab() == 0);
    Frame2.Visible(SSTab1.CurrentTab() == 1);
  };
  Image1.Resize = [this] { ShowTexture(); };
  // The surface may have been replaced along with the size, so binding comes first; a surface with
  // no width or height is left alone.
  P3.Resize = [this] {
    BindViewer();
    if (bound_ != nullptr && bound_->ScaleWidth() > 0 && bound_->ScaleHeight() > 0) {
      program::IgnoringViewerErrors([&] { viewer_->Resize(); });
      DrawPreview();
    }
  };
  P3.MouseDown = [this](int button, int, float x, float y) {
    BindViewer();
    if (bound_ != nullptr) program::IgnoringViewerErrors([&] { viewer_->TrackBall_Init(x, y, button == 1 ? 0 : 2); });
  };
  P3.MouseMove = [this](int button, int, float x, float y) {
    // No binding here: a drag starts with MouseDown, which has bound the viewer already. Moves
    // without a button held are not a drag.
    if (button == 0 || bound_ == nullptr) return;
    program::IgnoringViewerErrors([&] { viewer_->TrackBall_Run(x, y); });
    DrawPreview();
  };
}

frmGroups::~frmGroups() = default;

// Has to run before a model is picked, since BuildPreview does nothing without a viewer.
// Load(cmColl) sees to that by calling the form's own Load first.
void frmGroups::Form_Load() {
  program::TranslateForm(*this);
  SSTab1.ClearTabs();
  SSTab1.AddTab(L(10205));
  SSTab1.AddTab(L(10218));
  SSTab1.CurrentTab(0);
  // The tab may have been the first already, which raises no click.
  Frame1.Visible(true);
  Frame2.Visible(false);
  viewer_ = std::make_shared<drawing::Daviv3I>();
  BindViewer();
  Flex.Rows(4);
  Flex.Cols(4);
  Flex.FixedRows(1);
  Flex.FixedCols(1);
  // The heading ids run from 10211 to 10214 across the top row and from 10215 to 10217 down the
  // first column; SelectModel fills the nine cells between.
  for (int c = 0; c < 4; ++c) Flex.TextMatrix(0, c, L(10211 + c));
  for (int r = 1; r < 4; ++r) Flex.TextMatrix(r, 0, L(10214 + r));
}

// Ties the viewer to the picture box's current surface. It can be called again at will: with no
// surface yet, or the same one as before, it returns at once.
void frmGroups::BindViewer() {
  if (!viewer_) return;
  platform::HostSurface* s = P3.Surface();
  if (s == nullptr || s == bound_) return;
  // Cleared before the attempt and set after Init has succeeded, so a failed Init leaves it null
  // and the next call tries again.
  bound_ = nullptr;
  program::IgnoringViewerErrors([&] {
    viewer_->Init(std::static_pointer_cast<platform::HostSurface>(s->shared_from_this()));
    viewer_->BackColor(kWhite);
    bound_ = s;
    if (s->ScaleWidth() > 0 && s->ScaleHeight() > 0) viewer_->Resize();
  });
}

void frmGroups::DrawPreview() {
  BindViewer();
  if (bound_ == nullptr || bound_->ScaleWidth() <= 0 || bound_->ScaleHeight() <= 0) return;
  program::IgnoringViewerErrors([&] { viewer_->DrawScene(); });
}

// Keeps a pointer to the caller's collection, not a copy, so the vector must live as long as the
// window uses it. A model picked earlier is forgotten and the first one is shown.
void frmGroups::Load(std::vector<workspace::MeshPtr>& cmColl) {
  Load();
  coll_ = &cmColl;
  filling_ = true;
  Combo2.Clear();
  // A null entry still gets a blank row, so that a row number in the box stays an index into the
  // collection.
  for (const workspace::MeshPtr& m : cmColl) Combo2.AddItem(m ? m->Name : std::string());
  filling_ = false;
  const bool any = !cmColl.empty();
  // Comes before the picking below, because SelectModel then disables the group controls of a
  // model without groups; the other way round this loop would enable them again.
  for (platform::Control* c : Controls()) c->Enabled(any);
  selected_ = 0;
  renaming_ = false;
  // filling_ is down by now, so the click this raises reaches Combo2_Click, which sets selected_
  // to 1 and shows the model.
  if (any) Combo2.ListIndex(0);
}

// Brings the window back in line with a collection changed from outside, keeping the picked model
// by its Id even if its position or name is different. A rename in progress is ended without
// restoring the earlier name.
void frmGroups::Follow() {
  if (coll_ == nullptr || !Loaded()) return;
  // By key: Undo and Open bring new objects for the same models. While it is not
  // there (an open empties the project before it reads it) the first is shown and the
  // key kept.
  const std::string wanted = picked_id_;
  std::size_t at = 0;
  bool found = false;
  for (std::size_t i = 0; i < coll_->size(); ++i) {
    if ((*coll_)[i] && (*coll_)[i]->Id == wanted) at = i, found = true;
  }
  filling_ = true;
  // The box is refilled only if its rows no longer match the models' names one for one; a null
  // entry counts as a mismatch.
  bool same = Combo2.ListCount() == static_cast<int>(coll_->size());
  for (std::size_t i = 0; same && i < coll_->size(); ++i) {
    same = (*coll_)[i] && Combo2.List(static_cast<int>(i)) == (*coll_)[i]->Name;
  }
  if (!same) {
    Combo2.Clear();
    for (const workspace::MeshPtr& m : *coll_) Combo2.AddItem(m ? m->Name : std::string());
  }
  const bool any = !coll_->empty();
  for (platform::Control* c : Controls()) c->Enabled(any);
  selected_ = 0;
  renaming_ = false;
  if (any) {
    // filling_ is still up, so the click is ignored and selected_ has to be set by hand, 1-based.
    Combo2.ListIndex(static_cast<int>(at));
    Combo2.Text(Combo2.List(static_cast<int>(at)));
    selected_ = static_cast<std::int32_t>(at) + 1;
  }
  filling_ = false;
  SelectModel();
  // SelectModel has just put the key of the model shown in its place; the wanted key goes back so
  // that a later call can find that model again.
  if (!found) picked_id_ = wanted;
}

// Ends a rename: settles the model's name, then makes the box and its rows agree with it.
void frmGroups::ShowNames() {
  if (coll_ == nullptr || filling_) return;
  // A name typed to the end that could not be taken leaves the name the model had
  // before the typing, not the last free text on the way to it; one another model has
  // is said.
  std::string taken;
  // For example, "Site" is being renamed to "Hill", which another model has. Combo2_Change took
  // the text as far as "Hil" and refused "Hill", so box and model differ here: the name goes back
  // to "Site" and "Hill" is kept for the message.
  if (workspace::Mesh* m = Model(); m != nullptr && workspace::TypedMeshName(Combo2.Text()) != m->Name) {
    if (doc_.MeshNameTaken(workspace::TypedMeshName(Combo2.Text()), m)) taken = workspace::TypedMeshName(Combo2.Text());
    if (renaming_ && !doc_.MeshNameTaken(name_before_, m)) {
      // Retagging takes the current name as the one to look for, so it has to come before the name
      // is put back.
      if (m->IsSection()) workspace::RetagSectionLines(doc_, m->Name, name_before_);
      m->Name = name_before_;
    }
  }
  // A typing that ends on the name it began with changed nothing: no undo step, and
  // the project is as changed as it was.
  if (const workspace::Mesh* m = Model(); renaming_ && Modeless && m != nullptr && m->Name == name_before_)
    doc_.Undo_TakeBack({rename_snapshots_, rename_changed_});
  filling_ = true;
  for (std::size_t i = 0; i < coll_->size() && static_cast<int>(i) < Combo2.ListCount(); ++i) {
    if ((*coll_)[i] && Combo2.List(static_cast<int>(i)) != (*coll_)[i]->Name)
      Combo2.List(static_cast<int>(i), (*coll_)[i]->Name);
  }
  if (const workspace::Mesh* m = Model(); m != nullptr && Combo2.Text() != m->Name) Combo2.Text(m->Name);
  filling_ = false;
  renaming_ = false;
  // Without a modal loop nothing refreshes the ribbon's list after the window.
  if (Modeless) doc_.RefreshMeshList();
  // Shown last, with names and flags settled: if the box losing focus runs this method again, it
  // finds nothing left to restore.
  if (!taken.empty()) {
    platform::Host().MessageBox(L(12694) + " " + taken, platform::kMbExclamation, L(10848));
  }
}

// To be called before the model is touched. A modeless window takes an undo step and a false
// answer means the change must not go on; a modal one takes no step here and goes ahead.
bool frmGroups::Changing() { return !Modeless || doc_.Undo_Add(); }

// selected_ is 1-based, with 0 for none. The upper bound also covers a collection that has shrunk
// since the pick, and the entry itself may be null, so callers test the result.
workspace::Mesh* frmGroups::Model() const {
  if (coll_ == nullptr || selected_ < 1 || selected_ > static_cast<std::int32_t>(coll_->size()))
    return nullptr;
  return (*coll_)[static_cast<std::size_t>(selected_ - 1)].get();
}

// Points into groups_, so the result is valid only until SelectModel fills that list again.
c3DProp* frmGroups::Group() {
  const int i = Combo1.ListIndex();
  if (i < 0 || i >= static_cast<int>(groups_.size())) return nullptr;
  return &groups_[static_cast<std::size_t>(i)];
}

void frmGroups::ShowCount(platform::Label& label, std::int64_t count) {
  label.Caption(std::to_string(count));
  label.ForeColor(count > 0 ? kRed : -1);
}

void frmGroups::Combo2_Click() {
  if (filling_ || Combo2.ListIndex() < 0) return;
  selected_ = Combo2.ListIndex() + 1;
  SelectModel();
}

// Shows the picked model and reads its groups afresh, dropping group edits not yet applied.
// Without a model the display stays as it was.
void frmGroups::SelectModel() {
  workspace::Mesh* m = Model();
  renaming_ = false;
  if (m == nullptr) return;
  picked_id_ = m->Id;
  const terrain::TriangleMesh* tin = m->Tr.get();
  // Two different point counts: this one is of the survey's list, Label7_2 has the points held by
  // the TIN.
  ShowCount(Label7_0, m->pt ? m->pt->Count() : 0);
  ShowCount(Label7_1, tin ? tin->TriangleCount() : 0);
  ShowCount(Label7_2, tin ? tin->PointCount() : 0);
  ShowCount(Label7_3, static_cast<std::int64_t>(m->Levels.size()));
  ShowCount(Label7_4, static_cast<std::int64_t>(m->Vor.size()));
  double e[6] = {};
  bool extents = true;
  // A TIN with triangles gives the extents; the survey's points serve only when there is none.
  if (tin && tin->TriangleCount() > 0) {
    tin->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  } else if (m->pt && m->pt->Count() > 0) {
    m->pt->GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  } else {
    extents = false;  // an empty survey has none (the lists' sentinels showed as 1e30)
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 1; c <= 3; ++c) {
      // e holds the three lower limits, then the three upper ones. With e[0] = 100 and e[3] = 350
      // the first row reads 100, 350 and the difference, 250.
      const double v = c == 1 ? e[r] : c == 2 ? e[r + 3] : e[r + 3] - e[r];
      Flex.TextMatrix(r + 1, c, extents ? program::FormatNum(base::Variant(v)) : std::string());
    }
  }
  groups_ = tin ? ReadGroups(*tin) : std::vector<c3DProp>();
  filling_ = true;
  Combo1.Clear();
  for (const c3DProp& g : groups_) Combo1.AddItem(std::to_string(g.Id));
  filling_ = false;
  const bool any = !groups_.empty();
  Combo1.Enabled(any);
  Command1.Enabled(any);
  Command2.Enabled(any);
  if (any) {
    // Raises the click that shows the first group and builds its preview, which is why filling_ is
    // lowered before this.
    Combo1.ListIndex(0);
  } else {
    preview_.reset();
    if (viewer_) viewer_->ClearScene();
    DrawPreview();
  }
  Command3.Enabled(false);
}

// Renames the model while the user types. The first accepted change takes the undo step and the
// following ones join it, until ShowNames ends the typing.
void frmGroups::Combo2_Change() {
  if (filling_) return;
  workspace::Mesh* m = Model();
  if (m == nullptr) return;
  // The name without the blanks around it, which the project file would not keep; the
  // box keeps them while the user types.
  const std::string text = workspace::TypedMeshName(Combo2.Text());
  // The model lists, the levelling chooser and activation find a model by its name: a
  // name another model has, or none, is not taken (the model keeps its last one, shown
  // when the box is left).
  if (text.empty() || text == m->Name || doc_.MeshNameTaken(text, m)) return;
  if (!renaming_) {
    // Read before Changing adds its step: ShowNames hands these values to Undo_TakeBack if the
    // typing ends on the name it began with.
    const workspace::Document::UndoMark mark = doc_.Undo_Mark();
    rename_snapshots_ = mark.snapshots;
    rename_changed_ = mark.changed;
    // A refusal leaves renaming_ down, so the next keystroke asks again.
    if (!Changing()) return;
    renaming_ = true;
    name_before_ = m->Name;
  }
  // Lines drawn on a section are linked to it by its name.
  if (m->IsSection()) workspace::RetagSectionLines(doc_, m->Name, text);
  // Set after the retagging, which still needs the old name.
  m->Name = text;
}

// The surface is cleared first, so a group without a texture file leaves the box blank. The
// picture is stretched to the whole box, without keeping its proportions.
void frmGroups::ShowTexture() {
  const c3DProp* g = Group();
  platform::HostSurface* s = Image1.Surface();
  if (s == nullptr) return;
  program::IgnoringViewerErrors([&] {
    s->Cls();
    if (g == nullptr || !FileExists(g->Texture)) return;
    const std::shared_ptr<drawing::PictureObject> pic = drawing::LoadPicture(g->Texture);
    namespace gdi = platform::gdi;
    gdi::BITMAP bm;
    gdi::GetObject(pic->BitmapHandle(), sizeof bm, &bm);
    const gdi::HDC dc = gdi::CreateCompatibleDC(s->hDC());
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, pic->BitmapHandle());
    // StretchBlt is given pixels here, so the size is converted from the surface's own unit to
    // scale mode 3, pixels.
    const int w = static_cast<int>(s->ScaleX(s->ScaleWidth(), s->ScaleMode(), 3));
    const int h = static_cast<int>(s->ScaleY(s->ScaleHeight(), s->ScaleMode(), 3));
    gdi::StretchBlt(s->hDC(), 0, 0, w, h, dc, 0, 0, bm.bmWidth, bm.bmHeight, gdi::SRCCOPY);
    // The bitmap must be out of the device context before the context is deleted and the picture
    // lets go of its handle.
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
  });
  // Outside the step above, so that it also runs when that one returned early or failed.
  program::IgnoringViewerErrors([&] { s->Refresh(); });
}

void frmGroups::Combo1_Click() {
  if (filling_) return;
  c3DProp* g = Group();
  if (g == nullptr) return;
  // Setting the tick and the slider would otherwise run their handlers as if the user had edited
  // the group.
  filling_ = true;
  Label9.Caption(g->Texture);
  Label3.BackColor(g->Color);
  Check2.Value(g->Hidden ? 1 : 0);
  // A stored value outside the slider's range is only shown clamped: 130 shows as 100, and the
  // group keeps 130 until the slider is moved.
  Alpha.Value(std::clamp(g->Alpha, Alpha.Min(), Alpha.Max()));
  Label5.Caption(std::to_string(Alpha.Value()) + "%");
  filling_ = false;
  ShowTexture();
  Command3.Enabled(false);
  BuildPreview();
}

// Builds a separate mesh of the picked group's triangles in the group's colour, leaving the
// model's TIN untouched.
void frmGroups::BuildPreview() {
  const c3DProp* g = Group();
  workspace::Mesh* m = Model();
  if (g == nullptr || m == nullptr || !m->Tr || !viewer_) return;
  const terrain::TriangleMesh& tin = *m->Tr;
  auto p = std::make_shared<terrain::TriangleMesh>();
  // Points are copied in order, unused ones too, so that the TIN's triangle indexes name the same
  // points in the new mesh. Copying only the used ones would call for renumbering.
  for (std::int32_t i = 1; i <= tin.PointCount(); ++i) {
    double x = 0, y = 0, z = 0;
    tin.GetPoint(i, x, y, z);
    p->AddPoint(x, y, z);
  }
  for (std::int32_t t = 1; t <= tin.TriangleCount(); ++t) {
    if (tin.Group(t) != g->Id) continue;
    std::int32_t a = 0, b = 0, c = 0;
    tin.GetTriangleIndexes(t, a, b, c);
    p->AddTriangleOfPoints(a, b, c);
    // The triangle just added is the last one, so its index is the count.
    p->SetColor(p->TriangleCount(), g->Color);
  }
  p->Reindex();
  p->SetEdgeColor(tin.EdgeColor());
  // Kept after drawing, so that Command2_Click can recolour it without going through the TIN
  // again.
  preview_ = p;
  viewer_->ClearScene();
  program::IgnoringViewerErrors([&] { preview_->InitQ3D(viewer_.get()); });
  DrawPreview();
}

void frmGroups::Edited() {
  if (!filling_) Command3.Enabled(true);
}

// A cancelled dialog or a path that is not a file leaves the texture as it was. The choice goes
// into groups_ and reaches the TIN with Command3_Click.
void frmGroups::Command1_Click() {
  c3DProp* g = Group();
  if (g == nullptr) return;
  platform::FileDialogRequest request;
  request.filter = "Images (*.bmp,*.jpg)|*.jpg;*.bmp";
  const platform::FileDialogResult answer = platform::Host().OpenFileDialog(request);
  if (!answer.accepted || !FileExists(answer.path)) return;
  g->Texture = answer.path;
  Label9.Caption(g->Texture);
  ShowTexture();
  Edited();
}

// A click on the path shown removes the texture from the group.
void frmGroups::Label9_Click() {
  c3DProp* g = Group();
  if (g == nullptr) return;
  g->Texture.clear();
  Label9.Caption("");
  ShowTexture();
  Edited();
}

void frmGroups::Command2_Click() {
  c3DProp* g = Group();
  if (g == nullptr) return;
  const std::int32_t colour = platform::Host().ChooseColor(g->Color);
  // A cancelled chooser keeps the colour.
  if (colour < 0) return;
  g->Color = colour;
  Label3.BackColor(colour);
  if (preview_) {
    // The preview holds triangles of the picked group alone, so they can all take the new colour;
    // the geometry is unchanged and needs no rebuilding.
    for (std::int32_t t = 1; t <= preview_->TriangleCount(); ++t) preview_->SetColor(t, colour);
    viewer_->ClearScene();
    program::IgnoringViewerErrors([&] { preview_->InitQ3D(viewer_.get()); });
    DrawPreview();
  }
  Edited();
}

namespace {
std::optional<std::uint32_t> colour_seed;
}  // namespace

// With a seed set, the automatic colours can be repeated; an empty value goes back to random ones.
void SeedGroupColours(std::optional<std::uint32_t> seed) { colour_seed = seed; }

// Gives new colours to all groups of the model, not just the picked one, and like other edits they
// wait for Command3_Click.
void frmGroups::Command6_Click() {
  // The generator is made anew for each click, so with a seed set a second click gives the same
  // colours again.
  std::mt19937 rng(colour_seed ? *colour_seed : std::random_device{}());
  std::uniform_real_distribution<double> r(0, 1);
  // r lies from 0 up to but not including 1, so a channel runs from 1 to 255: 0.5 gives 127 + 1 =
  // 128.
  auto channel = [&] { return static_cast<std::int32_t>(std::floor(r(rng) * 255)) + 1; };
  for (c3DProp& g : groups_) {
    const std::int32_t red = channel(), green = channel(), blue = channel();
    // Red sits in the low byte: red 255, green 128 and blue 1 make 0x0180FF.
    g.Color = red | (green << 8) | (blue << 16);
  }
  if (const c3DProp* g = Group()) Label3.BackColor(g->Color);
  BuildPreview();
  Edited();
}

// Changes how the viewer draws, not the group, so there is nothing to apply and Edited is not
// called.
void frmGroups::Check1_Click() {
  if (!viewer_) return;
  // Ticked is shaded: the flat mode, as the main preview's shading button gives.
  viewer_->RenderMode = Check1.Value() == 1 ? drawing::kRenderFlat : drawing::kRenderWireframe;
  DrawPreview();
}

void frmGroups::Check2_Click() {
  if (filling_) return;
  if (c3DProp* g = Group()) g->Hidden = Check2.Value() == 1;
  Edited();
}

void frmGroups::Alpha_Change() {
  // Ahead of the filling_ test, so the percentage is right also when code moves the slider.
  Label5.Caption(std::to_string(Alpha.Value()) + "%");
  if (filling_) return;
  if (c3DProp* g = Group()) g->Alpha = Alpha.Value();
  Edited();
}

// Writes the properties of all groups at once, under one undo step, so edits made to several
// groups are applied together.
void frmGroups::Command3_Click() {
  workspace::Mesh* m = Model();
  if (m == nullptr || !m->Tr) return;
  if (!Changing()) return;
  for (const c3DProp& g : groups_) {
    m->Tr->SetClassProperty(Key(g.Id, "-Texture"), base::Variant(g.Texture));
    m->Tr->SetClassProperty(Key(g.Id, "-Color"), base::Variant(g.Color));
    m->Tr->SetClassProperty(Key(g.Id, "-Alpha"), base::Variant(g.Alpha));
    m->Tr->SetClassProperty(Key(g.Id, "-Hidden"), base::Variant(static_cast<std::int32_t>(g.Hidden ? 1 : 0)));
  }
  Command3.Enabled(false);
}

// Follows a change in the number of models. Load starts over from the first entry, so after New or
// Duplicate the window shows the first model, not the one just added.
void frmGroups::Reload() {
  if (coll_ == nullptr) return;
  // A deleted active model leaves the window's commands nothing to work on: the first
  // model takes its place.
  if (std::find(coll_->begin(), coll_->end(), doc_.ActiveMesh) == coll_->end())
    doc_.ActiveMesh = coll_->empty() ? nullptr : coll_->front();
  Load(*coll_);
  doc_.RefreshMeshList();
}

void frmGroups::cNew_Click() {
  if (coll_ == nullptr) return;
  // Asked before Changing, so that an empty answer leaves no undo step behind.
  const std::string name = workspace::TypedMeshName(platform::Host().InputBox(L(10228), "", ""));
  if (name.empty()) return;
  if (!Changing()) return;
  auto m = std::make_shared<workspace::Mesh>();
  // A name another model has becomes the next free one, as Duplicate names its copy,
  // and a box says so.
  m->Name = doc_.FreeMeshNameSaid(name);
  coll_->push_back(m);
  Reload();
}

// Copies the TIN, the survey points and the lines bound to the survey; contour and Voronoi lines
// are not carried over.
void frmGroups::cDup_Click() {
  workspace::Mesh* from = Model();
  if (from == nullptr) return;
  const std::string answer =
      workspace::TypedMeshName(platform::Host().InputBox("Nome del nuovo DTM", "", doc_.NewMeshName(from->Name)));
  if (answer.empty()) return;
  if (!Changing()) return;
  auto m = std::make_shared<workspace::Mesh>();
  m->Name = doc_.FreeMeshNameSaid(answer);
  // Cloned, as sharing the pointer would let an edit of one model show up in the other.
  if (from->Tr) m->Tr = std::shared_ptr<terrain::TriangleMesh>(from->Tr->Clone());
  if (from->pt) m->pt = from->pt->Clone();
  // The breaklines, holes and outlines bound to the survey shape its TIN: the copy gets
  // its own, bound to it, or triangulating it gave another ground without a word.
  std::vector<workspace::DrawingObject> bound;
  // The copies gather in bound and are added after the loop, because growing DrawingObjects while
  // walking it could invalidate the iteration.
  for (const workspace::DrawingObject& o : doc_.DrawingObjects) {
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list == nullptr || !*list) continue;
    const terrain::cEnumModel kind = (*list)->Model;
    // Other kinds of list are passed over, even if bound to this survey.
    if (kind != terrain::csHull && kind != terrain::csPath && kind != terrain::csHole) continue;
    const std::optional<std::string> id = workspace::BoundSurvey(**list);
    if (!id || !base::EqualsNoCase(*id, from->Id)) continue;
    std::shared_ptr<terrain::PointList> copy = (*list)->Clone();
    copy->Color = (*list)->Color;
    copy->Elevation = (*list)->Elevation;
    // Left bound to the source, the copy would count as one more line of that survey.
    workspace::BindToSurvey(*copy, m->Id);
    bound.emplace_back(std::move(copy));
  }
  doc_.DrawingObjects.insert(doc_.DrawingObjects.end(), bound.begin(), bound.end());
  coll_->push_back(m);
  Reload();
}

void frmGroups::cDel_Click() {
  if (Model() == nullptr) return;
  platform::HostServices& host = platform::Host();
  // The last model cannot be deleted, so the collection doesn't become empty from here.
  if (coll_->size() == 1) {
    host.MessageBox(L(10224), platform::kMbCritical, L(10225));
    return;
  }
  if (host.MessageBox(L(10226), platform::kMbYesNo, L(10227)) != platform::kMbResYes) return;
  if (!Changing()) return;
  // Model() was not null, so selected_ lies between 1 and the size and the position exists.
  coll_->erase(coll_->begin() + (selected_ - 1));
  // After the erase, since it looks for objects whose survey is no longer there. Reload then
  // replaces the active model if that was the one deleted.
  doc_.DropObjectsOfGoneSurveys();
  Reload();
}

void frmGroups::Command5_Click(int Index) {
  workspace::Mesh* m = Model();
  if (m == nullptr) return;
  platform::Label* label = nullptr;
  // Checked before Changing, so that an unknown index takes no undo step.
  if (Index < 0 || Index > 3) return;
  if (!Changing()) return;
  switch (Index) {
    case 0:
      // A new list takes the place of the old one, which stays intact for others that still hold
      // it.
      m->pt = std::make_shared<terrain::PointList>();
      label = &Label7_0;
      break;
    case 1:
      m->Tr = std::make_shared<terrain::TriangleMesh>();
      label = &Label7_1;
      break;
    case 2:
      m->EraseLevels();
      label = &Label7_3;
      break;
    case 3:
      m->EraseVoronoi();
      label = &Label7_4;
      break;
    default:
      return;
  }
  label->Caption("0");
  // Grey marks a part just emptied; the next SelectModel colours the count through ShowCount
  // again.
  label->ForeColor(kGrey);
}

// The window lives on this function's stack, which works because the modal call returns only once
// it is closed.
void ShowModelManager(workspace::Document& doc) {
  frmGroups f(doc);
  f.Load(doc.MeshCollection);
  platform::Host().ShowForm(f, true);
}

// The caller's pointer owns the window, which has to outlive this call because a modeless show
// returns at once. A later call reuses the same window and loads the collection again, starting
// from the first model.
void ShowModelManagerModeless(workspace::Document& doc, std::unique_ptr<frmGroups>& window) {
  if (!window) {
    window = std::make_unique<frmGroups>(doc);
    window->Modeless = true;
  }
  window->Load(doc.MeshCollection);
  platform::Host().ShowForm(*window, false);
}

}  // namespace mdv::commands
