#include "program/commands/sections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_buffer.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/section_view.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "program/workspace/document.h"
#include "program/workspace/mesh_namer.h"
#include "program/workspace/section_lines.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using workspace::Document;

// Beyond this many equidistant sections the command asks first: each is a model of its
// own with a profile, a perpendicular and a label.
constexpr std::int64_t kSectionsAskAbove = 10'000;
// What one equidistant section takes at the least, in bytes: its model with trace,
// profile and view, its perpendicular and its label (6.8 KB measured with the smallest
// profile, two points). A count whose sections take more than the memory free is
// refused before anything is made.
constexpr double kSectionBytes = 6656;

base::Variant Value(Document& d, const char* key) {
  try {
    return d.Panel().Value(key);
  } catch (const base::Error&) {
    return {};
  }
}
double PanelNumber(Document& d, const char* key) { return program::ToDouble(Value(d, key)); }
std::int32_t Colour(Document& d, const char* key) {
  return static_cast<std::int32_t>(std::lround(PanelNumber(d, key)));
}

bool NothingSelected(GrafWindow& g) {
  return g.CurrentSelection.Kind.empty() || g.CurrentSelection.ObjectIndex < 1;
}

// A closed trace (its last vertex on its first) comes back to its start: the TIN's
// section keeps one point a place, so the return is put back at the trace's length.
void ReturnToStart(const terrain::PointList& trace, terrain::PointList& profile) {
  const std::int32_t n = trace.Count();
  if (n < 3 || profile.Count() == 0) return;
  double x1 = 0, y1 = 0, z1 = 0, xn = 0, yn = 0, zn = 0;
  trace.GetPoint(1, x1, y1, z1);
  trace.GetPoint(n, xn, yn, zn);
  if (!(std::fabs(x1 - xn) < terrain::kGeomTolerance && std::fabs(y1 - yn) < terrain::kGeomTolerance)) return;
  double length = 0;
  for (std::int32_t i = 1; i < n; ++i) {
    double xa = 0, ya = 0, za = 0, xb = 0, yb = 0, zb = 0;
    trace.GetPoint(i, xa, ya, za);
    trace.GetPoint(i + 1, xb, yb, zb);
    length += terrain::Distance2D(xa, ya, xb, yb);
  }
  double x = 0, y = 0, z = 0, t = 0;
  profile.GetPoint(1, x, y, z, t);
  // Only a profile that starts at the first vertex returns there.
  if (!(std::fabs(x - x1) < terrain::kGeomTolerance && std::fabs(y - y1) < terrain::kGeomTolerance)) return;
  double xl = 0, yl = 0, zl = 0, tl = 0;
  profile.GetPoint(profile.Count(), xl, yl, zl, tl);
  if (!(tl < length - terrain::kGeomTolerance)) return;
  profile.AddVertex(xn, yn, z, length);
}

// The active TIN's profile along the trace, or the trace itself without triangles; its
// points named after the survey points they fall on.
std::shared_ptr<terrain::PointList> Profile(Document& d, const terrain::PointList& trace) {
  std::shared_ptr<terrain::PointList> profile;
  workspace::Mesh& m = *d.ActiveMesh;
  if (m.Tr && m.Tr->TriangleCount() > 0) {
    profile = std::shared_ptr<terrain::PointList>(m.Tr->GetCrossSection(&trace, false));
    ReturnToStart(trace, *profile);
  }
  if (!profile) profile = trace.Clone();
  if (m.pt) {
    for (std::int32_t i = 1; i <= profile->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      profile->GetPoint(i, x, y, z);
      const std::int32_t k = m.pt->FindPoint(x, y, 0.001);
      if (k < 1) continue;
      std::string name = VariantText(m.pt->PointProperty(k, "Name"));
      if (name.empty()) name = "b" + std::to_string(k);
      profile->PointProperty(i, "Name", base::Variant(name));
    }
  }
  return profile;
}

workspace::MeshPtr NewSection(Document& d, const terrain::PointList& trace,
                              std::shared_ptr<terrain::PointList> profile, std::string name) {
  auto s = std::make_shared<workspace::Mesh>();
  s->Model = "Section";
  s->Name = std::move(name);
  s->sec.PT2D = trace.Clone();
  s->sec.PTSez = std::move(profile);
  GenerateSection(d, s->sec);
  d.MeshCollection.push_back(s);
  return s;
}

std::shared_ptr<workspace::cObj> Label(Document& d, const std::string& text, const std::string& measure,
                                       double x, double y) {
  auto o = std::make_shared<workspace::cObj>();
  o->ClassType = "txt";
  o->Model = 1500;
  o->Text = text;
  o->XPos = x;
  o->YPos = y;
  o->FontSize = 9;
  o->Color = Colour(d, "txtColor");
  const std::string font = VariantText(Value(d, "txtFont"));
  if (!font.empty()) o->FontName = font;
  for (const program::LayerRecord& layer : program::LayerTable) {
    if (base::EqualsNoCase(layer.Key, "TEXT")) {
      o->Layer = layer.Caption;
      o->LayerVisible = layer.Visible ? 1 : 0;
      o->LayerLocked = layer.Locked ? 1 : 0;
      break;
    }
  }
  if (d.CAD) {
    // Font and box from one world height, an 8-point text at the view's scale: a text
    // is clipped to its box, and a fixed size of 9 units in a box measured in pixels
    // left a black fragment of a letter on a small site.
    drawing::Plandrix& cad = *d.CAD;
    const float px = static_cast<float>(cad.FontSizeToPixels(8));
    const double h = std::fabs(cad.yPixToPt(px) - cad.yPixToPt(0));
    o->FontSize = static_cast<float>(h);
    o->width = cad.TextWidth(measure, h);
    o->Height = cad.TextHeight("X", h);
  }
  return o;
}

void ActivateNewModel(GrafWindow& g, const std::string& name) {
  Document& d = g.doc();
  d.RefreshMeshList();
  g.DeselectAll();
  d.ActivateMesh(name, true);
}

template <typename Pred>
void RemoveTexts(Document& d, Pred pred) {
  std::erase_if(d.DrawingObjects, [&](const workspace::DrawingObject& o) {
    const auto* obj = std::get_if<std::shared_ptr<workspace::cObj>>(&o);
    return obj != nullptr && *obj && base::EqualsNoCase((*obj)->ClassType, "txt") && pred((*obj)->Text);
  });
}

// Where the equidistant sections cross segment i of the path: at 0, step, 2 x step, ...
// A station on the segment's end vertex belongs to the next segment, which starts
// there, or to the last segment when there is none; it is found whatever the rounding of
// the segment's length (25 m at a national-grid origin is 24.999999996), so every
// origin gives the same sections.
struct Stations {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, ux = 0, uy = 0, length = 0;
  std::int64_t count = 0;
  double stations = 0;          // count, or beyond a whole number the count in a double
  bool ends_on_vertex = false;  // the last station is the segment's end vertex
};
Stations SegmentStations(const terrain::PointList& path, std::int32_t i, double step) {
  Stations st;
  double z = 0;
  path.GetPoint(i, st.x1, st.y1, z);
  path.GetPoint(i + 1, st.x2, st.y2, z);
  st.length = std::hypot(st.x2 - st.x1, st.y2 - st.y1);
  if (!(st.length > 0) || !std::isfinite(st.length)) return st;
  st.ux = (st.x2 - st.x1) / st.length;
  st.uy = (st.y2 - st.y1) / st.length;
  const double magnitude = std::max({std::fabs(st.x1), std::fabs(st.y1), std::fabs(st.x2), std::fabs(st.y2)});
  const double tolerance = 1e-6 * step + 16 * magnitude * std::numeric_limits<double>::epsilon();
  const double stations = std::floor((st.length + tolerance) / step) + 1;
  if (!(stations < 9.0e18)) {
    st.count = INT64_MAX;
    st.stations = stations;
    return st;
  }
  st.count = static_cast<std::int64_t>(stations);
  st.ends_on_vertex = std::fabs(static_cast<double>(st.count - 1) * step - st.length) <= tolerance;
  if (st.ends_on_vertex && i + 1 < path.Count()) {
    --st.count;
    st.ends_on_vertex = false;
  }
  st.stations = static_cast<double>(st.count);
  return st;
}

}  // namespace

void GenerateSection(Document& d, workspace::ViewSez& sec) {
  sec.ScaX = PanelNumber(d, "SezScaleX");
  sec.ScaY = PanelNumber(d, "SezScaleY");
  sec.BaseQ = PanelNumber(d, "SezBaseQ");
  sec.NomePunto = SettingFlag(d, "SezNome");
  sec.Quota = SettingFlag(d, "SezQuota");
  sec.DistParz = SettingFlag(d, "SezDistP");
  sec.DistPro = SettingFlag(d, "SezDistPr");
  sec.DistIncl = SettingFlag(d, "SezDistInc");
  sec.ColorSlope = Colour(d, "SezSlopeClr");
  sec.ColorTable = Colour(d, "SezTabClr");
  sec.ColorText = Colour(d, "SezFontClr");
  sec.ColorVert = Colour(d, "SezVertClr");
  sec.TextSize = PanelNumber(d, "SezFontSize");
  sec.DimRow = PanelNumber(d, "SezDimRow");
  Generate(sec);
}

// A section is cut from the plan: a line drawn on a section view lies in chainage and
// height, which the command took for plan coordinates. Refused while a section shows,
// or for a line drawn on one (linked to a section model), whatever the names.
bool RefusedOnSectionView(const Document& d, const terrain::PointList* line, const std::string& title) {
  if (!workspace::SectionShown(d) && (line == nullptr || !workspace::LinkedToSection(d, *line))) return false;
  platform::Host().MessageBox(GetLangString(14703), platform::kMbExclamation, title);
  return true;
}

void DoSezione(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (NothingSelected(Graf)) {
    host.MessageBox(GetLangString(10392), platform::kMbCritical, GetLangString(5660));
    return;
  }
  std::shared_ptr<terrain::PointList> line = SelectedPointList(Graf);
  if (RefusedOnSectionView(d, line.get(), GetLangString(5660))) return;
  if (!line || (line->Model != terrain::csPath && line->Model != terrain::tdPolyline &&
                line->Model != terrain::tdSection) || !d.ActiveMesh) {
    host.MessageBox(GetLangString(10393), platform::kMbCritical, GetLangString(5660));
    return;
  }
  std::shared_ptr<terrain::PointList> trace = line->Clone();
  std::shared_ptr<terrain::PointList> profile = Profile(d, *trace);
  if (profile->Count() < 2) {
    host.MessageBox(GetLangString(14351), platform::kMbInformation, GetLangString(5660));
    return;
  }
  // One snapshot for the section and its label: Undo takes back the whole command.
  if (!d.Undo_Add()) return;
  workspace::MeshPtr s = NewSection(d, *trace, profile, d.NewMeshName("Sec #1"));
  if (trace->Count() > 0) {
    double x = 0, y = 0, z = 0;
    trace->GetPoint(trace->Count(), x, y, z);
    std::shared_ptr<workspace::cObj> label = Label(d, s->Name, s->Name + "xxxxxxxx", x, y);
    label->Selected = true;
    d.DrawingObjects.emplace_back(label);
  }
  ActivateNewModel(Graf, s->Name);
}

void SezioneSuPath(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (NothingSelected(Graf)) {
    host.MessageBox(GetLangString(10869), platform::kMbInformation, GetLangString(5670));
    return;
  }
  std::shared_ptr<terrain::PointList> path = SelectedPointList(Graf);
  if (RefusedOnSectionView(d, path.get(), GetLangString(5670))) return;
  if (!path || (path->Model != terrain::csPath && path->Model != terrain::tdPolyline) ||
      !d.ActiveMesh) {
    host.MessageBox(GetLangString(10376), platform::kMbCritical, GetLangString(10714));
    return;
  }
  const std::string prompt =
      GetLangString(10708) + "\r\n\r\n" + GetLangString(10709) + "\r\n" + GetLangString(10710);
  const std::optional<std::int32_t> chosen = CheckedWhole(GetLangString(10708), host.InputBox(prompt, d.AppTitle, "1"));
  if (!chosen || *chosen == 0) return;
  const std::int32_t mode = *chosen;
  const std::int32_t n = path->Count();
  double step = 0;
  if (mode == 1) {
    const std::optional<double> typed = program::CheckedNumber(
        GetLangString(10711), host.InputBox(GetLangString(10711), d.AppTitle, "5"), program::TypedKind::kPlan);
    if (!typed || !(*typed > 0)) return;
    step = *typed;
  } else {
    const std::optional<std::int32_t> typed =
        CheckedWhole(GetLangString(10712), host.InputBox(GetLangString(10712), d.AppTitle, ""));
    if (!typed || *typed <= 0) return;
    const std::int32_t count = *typed;
    double total = 0;
    for (std::int32_t i = 1; i < n; ++i) {
      double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
      path->GetPoint(i, x1, y1, z1);
      path->GetPoint(i + 1, x2, y2, z2);
      total += std::hypot(x2 - x1, y2 - y1);
    }
    step = total / count;
    if (!(step > 0)) return;
  }
  // A width beyond any survey puts the perpendiculars' ends where no project holds them.
  const std::optional<double> typed_width = program::CheckedNumber(
      GetLangString(10713), host.InputBox(GetLangString(10713), d.AppTitle, "5"), program::TypedKind::kPlan);
  if (!typed_width || !(*typed_width > 0)) return;
  const double width = *typed_width;
  // The sections the step gives, counted before anything is made: a step typed too
  // small (or a count too large) made millions of them until memory ran out.
  double sections = 0;
  for (std::int32_t i = 1; i < n; ++i) sections += SegmentStations(*path, i, step).stations;
  // Beyond what memory holds, a Yes ran until the system ended the program: refused,
  // naming the real count and the most that fit.
  const double most = std::floor(static_cast<double>(base::MemoryFree()) / kSectionBytes);
  if (!(sections <= most)) {
    host.MessageBox(GetLangString(16750, "The step gives more sections than the free memory holds:") + " " +
                        CountText(sections) + " (" + GetLangString(11552, "at most") + " " + CountText(most) + "). " +
                        GetLangString(11553, "Choose a larger step."),
                    platform::kMbCritical, GetLangString(5670));
    return;
  }
  const auto count = static_cast<std::int64_t>(sections);
  if (!CountAccepted(count, kSectionsAskAbove, GetLangString(11549), d.AppTitle)) return;
  if (!d.Undo_Add()) return;

  // Progress over both passes, and Esc: the sections made so far stay, each with its
  // perpendicular and label; perpendiculars without a section yet go.
  PointerScope pointer;
  EscStops esc;
  terrain::Status& status = terrain::CurrentStatus();
  std::int64_t done = 0;
  bool stopped = false;
  // Esc is read by the clock, at every step: a step is cheap on a small model and
  // dear on a large one, so no count of steps answers in time on both.
  const auto step_done = [&] {
    ++done;
    status.SendEvents(static_cast<std::int32_t>(50.0 * static_cast<double>(done) / static_cast<double>(count)),
                      true);
    stopped = terrain::TakeCancel();
    return !stopped;
  };
  std::vector<std::shared_ptr<terrain::PointList>> perpendiculars;
  std::vector<double> along;  // each perpendicular's distance from the path's start
  double start = 0;           // of the segment
  for (std::int32_t i = 1; i < n && !stopped; ++i) {
    const Stations st = SegmentStations(*path, i, step);
    for (std::int64_t k = 0; k < st.count && step_done(); ++k) {
      const bool at_end = st.ends_on_vertex && k + 1 == st.count;
      const double dist = at_end ? st.length : static_cast<double>(k) * step;
      const double px = at_end ? st.x2 : st.x1 + st.ux * dist;
      const double py = at_end ? st.y2 : st.y1 + st.uy * dist;
      auto perp = std::make_shared<terrain::PointList>();
      perp->Model = terrain::tdPolyline;
      perp->AddVertex(px - st.uy * width / 2, py + st.ux * width / 2, 0);
      perp->AddVertex(px + st.uy * width / 2, py - st.ux * width / 2, 0);
      Graf.ApplyLineStyle(*perp);
      perpendiculars.push_back(perp);
      along.push_back(start + dist);
    }
    start += st.length;
  }
  if (stopped) perpendiculars.clear();

  std::vector<std::shared_ptr<workspace::cObj>> labels;
  workspace::MeshNamer names(d);
  std::size_t kept = 0;
  std::vector<double> left_out;  // where perpendiculars without a profile lie
  std::string last;
  for (const auto& perp : perpendiculars) {
    if (!step_done()) break;
    ++kept;
    std::shared_ptr<terrain::PointList> profile = Profile(d, *perp);
    // A perpendicular that misses the TIN, or meets it in one point, has no profile.
    if (profile->Count() < 2) {
      left_out.push_back(along[kept - 1]);
      continue;
    }
    workspace::MeshPtr s = NewSection(d, *perp, profile, names.Take("Sec #1"));
    last = s->Name;
    std::string text = s->Name.substr(0, 1);
    const std::size_t hash = s->Name.find('#');
    if (hash != std::string::npos) {
      std::string tail = s->Name.substr(hash + 1);
      const std::size_t a = tail.find_first_not_of(' ');
      const std::size_t b = tail.find_last_not_of(' ');
      text += a == std::string::npos ? std::string() : tail.substr(a, b - a + 1);
    }
    double x = 0, y = 0, z = 0;
    perp->GetPoint(1, x, y, z);
    labels.push_back(Label(d, text, s->Name + "xxxxxx", x, y));
  }
  status.SendEvents(100);
  // All the perpendiculars first, then the labels, in order.
  for (std::size_t i = 0; i < kept; ++i) d.DrawingObjects.emplace_back(perpendiculars[i]);
  for (auto& label : labels) d.DrawingObjects.emplace_back(std::move(label));
  if (!left_out.empty()) {
    // How many and where: those off the ground were left out without a word.
    constexpr std::size_t kNamed = 20;
    std::string text = GetLangString(14702);
    const auto put = [&text](const char* mark, const std::string& what) {
      const std::size_t at = text.find(mark);
      if (at != std::string::npos) text.replace(at, 2, what);
    };
    put("%1", std::to_string(left_out.size()));
    put("%2", std::to_string(kept));
    std::string places;
    for (std::size_t i = 0; i < left_out.size() && i < kNamed; ++i) {
      places += (i > 0 ? ", " : "") + program::FormatNum(left_out[i]);
    }
    if (left_out.size() > kNamed) places += ", ...";
    if (text.find("%3") != std::string::npos) {
      put("%3", places);
    } else {
      text += " " + places;
    }
    host.MessageBox(text, platform::kMbInformation, GetLangString(5670));
  }
  if (last.empty()) {
    d.RefreshMeshList();
    Graf.DeselectAll();
    Graf.Redraw();
    return;
  }
  ActivateNewModel(Graf, last);
}

void EliminaTesti(Document& d, const std::string& txt) {
  RemoveTexts(d, [&](const std::string& t) { return base::EqualsNoCase(t, txt); });
}

void EliminaTuttiTestiSezioni(Document& d) {
  RemoveTexts(d, [](const std::string& t) { return t.find('#') != std::string::npos; });
}

void RemoveSection(GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.Undo_Add()) return;
  const auto drawn = workspace::SectionLines(d);
  const std::string name = ListedModel(d);
  if (base::EqualsNoCase(name, "ALL SEC")) {
    if (host.MessageBox(GetLangString(10875), platform::kMbYesNo | platform::kMbInformation,
                        d.AppTitle) == platform::kMbResYes) {
      std::erase_if(d.MeshCollection, [](const workspace::MeshPtr& m) {
        return m->IsSection() && !base::FoldCase(m->Name).starts_with("dtm");
      });
    }
    EliminaTuttiTestiSezioni(d);
  } else {
    std::size_t found = d.MeshCollection.size();
    for (std::size_t i = 0; i < d.MeshCollection.size(); ++i) {
      const workspace::MeshPtr& m = d.MeshCollection[i];
      if (m->IsSection() && base::EqualsNoCase(m->Name, name)) found = i;
    }
    if (found < d.MeshCollection.size()) {
      std::string text = GetLangString(10868);
      const std::string folded = base::FoldCase(text);
      const std::size_t at = folded.find("<sez>");
      if (at != std::string::npos) text.replace(at, 5, name);
      if (host.MessageBox(text, platform::kMbYesNo | platform::kMbInformation, d.AppTitle) ==
          platform::kMbResYes) {
        d.MeshCollection.erase(d.MeshCollection.begin() + static_cast<std::ptrdiff_t>(found));
      }
    }
    EliminaTesti(d, name);
  }
  d.DropObjectsOfGoneSurveys();
  workspace::DropLinesOfGoneSections(d, drawn);
  if (d.ActiveMesh && std::find(d.MeshCollection.begin(), d.MeshCollection.end(), d.ActiveMesh) ==
                          d.MeshCollection.end()) {
    d.ActiveMesh = d.MeshCollection.empty() ? nullptr : d.MeshCollection.front();
  }
  d.RefreshMeshList();
  const std::string shown = ListedModel(d);
  if (!shown.empty()) d.ActivateMesh(shown, false);
  Graf.Redraw();
}

void RemoveAllSections(GrafWindow& Graf) {
  Document& d = Graf.doc();
  if (!d.Undo_Add()) return;
  const auto drawn = workspace::SectionLines(d);
  std::erase_if(d.MeshCollection, [](const workspace::MeshPtr& m) { return m->IsSection(); });
  d.DropObjectsOfGoneSurveys();
  workspace::DropLinesOfGoneSections(d, drawn);
  if (d.ActiveMesh && d.ActiveMesh->IsSection()) {
    d.ActiveMesh = d.MeshCollection.empty() ? nullptr : d.MeshCollection.front();
  }
  d.RefreshMeshList();
  const std::string shown = ListedModel(d);
  if (!shown.empty()) d.ActivateMesh(shown, false);
  Graf.Redraw();
}

void ExportSectionDxf(Document& d, const std::string& FileName) {
  if (!d.CAD) throw base::Error(base::kErrObjectNotSet);
  drawing::Plandrix& cad = *d.CAD;
  // The extents of what the section draws, measured by a redraw.
  cad.ZoomCaptureExtents(true);
  d.Redraw();
  cad.ZoomCaptureExtents(false);
  cad.Zoom(drawing::VIEW_ZOOM_EXTENTS);
  d.Redraw();
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  cad.GetExtents(xmin, ymin, xmax, ymax);
  cad.DXF_CaptureOutput(true);
  const std::shared_ptr<drawing::DXF> dxf = cad.mDXF;
  try {
    dxf->OpenForOutput(FileName);
    for (const program::LayerRecord& layer : program::LayerTable) dxf->AddLayer(layer.Caption, 7);
    for (const char* layer : {"SPEZZATA", "QUOTE", "TABELLA"}) dxf->AddLayer(layer, 7);
    dxf->WriteHeader(xmin, ymin, 0, xmax, ymax, 0);
    d.Redraw();
    dxf->WriteEOF();
    dxf->CloseFile();
  } catch (...) {
    // The half-written file must not replace the old one.
    dxf->Abandon();
    cad.DXF_CaptureOutput(false);
    throw;
  }
  cad.DXF_CaptureOutput(false);
  d.Redraw();
}

void InstallSectionCommands(GrafWindow& Graf) {
  drawing_window::SetSectionDxfExport(ExportSectionDxf);
  GrafWindow* g = &Graf;
  g->SetSeam("Graf.DoSezione", [g] { DoSezione(*g); });
  g->SetSeam("Graf.SezioneSuPath", [g] { SezioneSuPath(*g); });
  g->SetSeam("RemoveSection", [g] { RemoveSection(*g); });
  g->SetSeam("RemoveAllSections", [g] { RemoveAllSections(*g); });
  g->doc().OnGenerateSection = [g](workspace::ViewSez& sec) { GenerateSection(g->doc(), sec); };
  g->redraw().OnDrawSection = [g](workspace::Mesh& m, double x0) {
    double width = 0;
    if (g->doc().CAD) Draw(m.sec, *g->doc().CAD, x0, width, m.Name);
    return width;
  };
}

}  // namespace mdv::commands
