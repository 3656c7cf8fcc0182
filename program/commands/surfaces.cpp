/*
 * Menu commands that build or reshape terrain surfaces: kriging, regular grids, B-splines, Voronoi
 * cells, slope arrows, flat planes, generated points and a best-fit plane. A command typically
 * asks its questions first, calls Undo_Add, and gives up if that returns false. It then hands the
 * active mesh's points or TIN to the terrain library, stores the result in the document and
 * redraws the window. Kriging settings live in the point list itself, so the dialog and the later
 * calculation share them. InstallSurfaceCommands binds the commands to the window by name.
 */
#include "program/commands/surfaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "program/workspace/point_names.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using workspace::Document;

constexpr std::int32_t kPalette0 = 0x000000;

// Empty means GenerateRandomPoints seeds itself from std::random_device. A value makes runs
// repeatable and stays in force until SeedRandomPoints is called again.
std::optional<std::uint32_t> random_seed;

// The pointer is borrowed from the mesh's shared Tr. Once a command assigns a new Tr the old TIN
// may be freed, so a pointer fetched earlier must not be used after that.
terrain::TriangleMesh* Tin(Document& d) {
  return d.ActiveMesh && d.ActiveMesh->Tr ? d.ActiveMesh->Tr.get() : nullptr;
}

// The result is a plain string, so a caller cannot tell Cancel from an empty answer. Commands that
// need the difference call AskText, which gives an empty optional on Cancel.
std::string Ask(const std::string& prompt, const std::string& title, const std::string& answer) {
  return platform::Host().InputBox(prompt, title, answer);
}

// An answer through the one number check: nothing when refused (said in words).
std::optional<double> Checked(const std::string& field, const std::string& text,
                              program::TypedKind kind = program::TypedKind::kAny) {
  return program::CheckedNumber(field, text, kind);
}

// An unset value and one that does not convert to a number both read as 0, so callers can compare
// and multiply without handling errors.
double KrigeValue(terrain::PointList& pt, terrain::cKrigingConstants key) {
  base::Variant v;
  pt.KrigeGet(key, v);
  try {
    return v.IsEmpty() ? 0 : v.ToDouble();
  } catch (const base::Error&) {
    return 0;
  }
}

// Defaults with a spherical first variogram when none is set.
void KrigeDefaults(terrain::PointList& pt) {
  // A count of 0 also covers a value that is missing or unreadable. Any other count leaves the
  // user's variograms alone, so this can be called repeatedly.
  if (KrigeValue(pt, terrain::KG_TotalVariograms) == 0)
    pt.KrigeSet(terrain::KG_DEFAULT, base::Variant(std::int32_t{terrain::KG_Spherical}));
}

// A setting that does not convert to a whole number gives colour 0 instead of ending the command
// with an error.
std::int32_t SettingColour(Document& d, const char* key) {
  try {
    return base::CLng(Setting(d, key));
  } catch (const base::Error&) {
    return 0;
  }
}

// Writes the layer's name and both flags onto point i, counted from 1. The flags are copies,
// stored as 16-bit 1 or 0.
void SetLayerProperties(terrain::PointList& pt, std::int32_t i, const std::string& layer, bool visible,
                        bool locked) {
  pt.PointProperty(i, "Layer", base::Variant(layer));
  pt.PointProperty(i, "LayerVisible", base::Variant(static_cast<std::int16_t>(visible ? 1 : 0)));
  pt.PointProperty(i, "LayerLocked", base::Variant(static_cast<std::int16_t>(locked ? 1 : 0)));
}

// Beyond this many points or grid nodes a command asks before it builds.
constexpr std::int64_t kAskAbove = 1'000'000;

}  // namespace

// Passing nullopt returns to a different sequence on each run. The engine is created afresh per
// run, so a fixed seed restarts the same sequence every time and does not continue it.
void SeedRandomPoints(std::optional<std::uint32_t> seed) { random_seed = seed; }

// --- Kriging ------------------------------------------------------------------------------

void ShowKPar(GrafWindow& Graf) {
  // The survey's own point list is edited, so the choices made in the dialog are still there when
  // KrigingSurface reads them back.
  terrain::PointList* pt = ActiveSurvey(Graf.doc());
  if (pt == nullptr) return;
  // Must come before the dialog opens, so that it has a variogram to show.
  KrigeDefaults(*pt);
  // The window's notes in the program's language.
  terrain::KParNotes& notes = terrain::KParTexts();
  // A fresh object supplies the fallback texts. Taking them from notes would not do: that object
  // is shared and may already hold texts of a language chosen earlier.
  const terrain::KParNotes english;
  notes.ranges = GetLangString(14010, english.ranges);
  notes.minor_range_tip = GetLangString(14011, english.minor_range_tip);
  notes.not_kept = GetLangString(14012, english.not_kept);
  notes.far_below = GetLangString(14013, english.far_below);
  notes.keep = GetLangString(14014, english.keep);
  notes.mean_tip = GetLangString(16001, english.mean_tip);
  // The boxes through the one check of every typed number: NaN, an infinity, "1e9999"
  // or a word had been taken, or made 0.
  terrain::KParNumbers() = [](const std::string& field, std::string_view text, terrain::KParBox box) {
    // A limit box is checked by its own kind of rule, and the other boxes accept whatever passes
    // the general number check.
    return program::CheckedHeldNumber(field, text,
                                      box == terrain::KParBox::kLimit ? program::TypedKind::kLimit : program::TypedKind::kAny);
  };
  // Setting this key is what opens the dialog. The texts and the number check above have to be in
  // place first.
  pt->KrigeSet(terrain::KG_DialogShow, base::Variant(std::int32_t{terrain::KG_DialogLangEnglish}));
}

// Runs the dialog, checks the grid size, then replaces the active mesh's TIN with the triangulated
// kriging grid. Cancel, a refused size or a failed undo step returns before the TIN is touched.
void KrigingSurface(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::PointList* pt = ActiveSurvey(d);
  if (pt == nullptr) return;
  ShowKPar(Graf);
  if (KrigeValue(*pt, terrain::KG_DialogStatus) == static_cast<double>(terrain::KG_DialogWasCancelled)) return;
  // Both counts are widened to 64 bits before the product. A 50,000 by 50,000 grid has
  // 2,500,000,000 nodes, which a 32-bit integer cannot hold.
  const auto nodes = static_cast<std::int64_t>(KrigeValue(*pt, terrain::KG_xCells)) *
                     static_cast<std::int64_t>(KrigeValue(*pt, terrain::KG_yCells));
  // Beyond the library's limit kriging would fail after the question: refused first,
  // naming the limit.
  if (nodes > terrain::kKrigingMostNodes) {
    platform::Host().MessageBox(L(11546) + " " + std::to_string(nodes) + " " + L(11547) + " " +
                                    std::to_string(terrain::kKrigingMostNodes) + ".",
                                platform::kMbCritical, d.AppTitle);
    return;
  }
  // Asked before the undo step, so a user who declines leaves no entry behind.
  if (!CountAccepted(nodes, kAskAbove, L(11548), d.AppTitle)) return;
  if (!d.Undo_Add()) return;
  // Does nothing when the dialog left a variogram in place, and supplies the spherical one when it
  // left none.
  KrigeDefaults(*pt);
  // Both scope objects live until the function returns, so the early return below ends them as
  // well.
  PointerScope pointer;
  EscStops esc;
  terrain::TriangleMesh* tr = Tin(d);
  std::shared_ptr<terrain::QuadMesh> grid;
  // The TIN is the preferred source when it has triangles, and the bare points come next. With
  // neither, an empty grid is used, which passes the null test below and leads to a model without
  // a surface.
  if (tr != nullptr && tr->TriangleCount() > 0) {
    grid = tr->GetKriging();
  } else if (pt->Count() > 0) {
    grid = pt->GetKriging();
  } else {
    grid = std::make_shared<terrain::QuadMesh>();
  }
  // Kriging that made no grid (the library said why) keeps the model's TIN.
  if (!grid) return;
  // The shared pointer takes ownership of the new mesh. From here on tr may point to a freed TIN,
  // so only grid and pt are used below.
  d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(grid->GetTriangleMesh());
  d.SetTrColors(*d.ActiveMesh->Tr);
  d.ActiveMesh->Tr->SetEdgeColor(kPalette7);
  Graf.Redraw();
  // Cells round a node without an estimate are not made: a hole the user is told of.
  const std::int64_t cells = (static_cast<std::int64_t>(KrigeValue(*pt, terrain::KG_xCells)) - 1) *
                             (static_cast<std::int64_t>(KrigeValue(*pt, terrain::KG_yCells)) - 1);
  // A grid of 10 by 8 nodes can have 9 x 7 = 63 cells; if 60 were made, the message reports 3 /
  // 63. A grid with no cells at all gets no message here.
  if (grid->QuadCount() > 0 && grid->QuadCount() < cells)
    platform::Host().MessageBox(L(14000) + " " + std::to_string(cells - grid->QuadCount()) + " / " +
                                    std::to_string(cells) + "\r\n" + L(14001),
                                platform::kMbExclamation, d.AppTitle);
}

// --- Grids and B-splines -----------------------------------------------------------------

void InterpolateLinearGrid(GrafWindow& Graf) {
  // Resamples the active TIN onto a regular grid and puts the grid's triangles in its place. The
  // question comes first because the existing triangles are replaced.
  Document& d = Graf.doc();
  const int answer = platform::Host().MessageBox(
      GetLangString(10878, "Interpolazione lineare. Viene prodotta un maglia di triangoli regolari "
                           "interpolati sul modello corrente. (il nuovo set di triangoli sostituirà gli "
                           "attuali)"),
      platform::kMbYesNo, GetLangString(10876, "Interpolazione lineare"));
  if (answer != platform::kMbResYes) return;
  terrain::TriangleMesh* tr = Tin(d);
  if (tr == nullptr) return;
  if (!d.Undo_Add()) return;
  std::unique_ptr<terrain::QuadMesh> grid = tr->GetSquareQuadMesh(25, d.DrawingExtents.zMin);
  // No grid (a TIN without extents) leaves the TIN as it was.
  if (!grid || grid->QuadCount() == 0) {
    Graf.Redraw();
    return;
  }
  // The grid is a temporary: it is released on return, and the mesh keeps just the triangles made
  // from it.
  d.ActiveMesh->Tr = std::shared_ptr<terrain::TriangleMesh>(grid->GetTriangleMesh());
  d.ActiveMesh->Tr->SetEdgeColor(kPalette7);
  d.SetTrColors(*d.ActiveMesh->Tr);
  Graf.Redraw();
}

void InterpolazioneBezier(GrafWindow& Graf) {
  Document& d = Graf.doc();
  const std::string modes =
      Ask(L(10412) + "\r\n\r\n" + L(10413) + "\r\n" + L(10414) + "\r\n" + L(10415), "", "");
  // A refused entry and a number outside 1 to 3 both end the command before anything has changed.
  const std::optional<std::int32_t> chosen = CheckedWhole(L(10412), modes);
  if (!chosen || *chosen < 1 || *chosen > 3) return;
  const std::int32_t mode = *chosen;
  const std::optional<double> typed =
      Checked(L(10416), Ask(L(10416) + "\r\n\r\n" + L(10417) + "\r\n" + L(10418) + "\r\n" + L(10419), "", ""));
  // Written as a negated range so that NaN, for which both comparisons are false, is turned away
  // too.
  if (!typed || !(*typed >= 1 && *typed <= 3)) return;
  const double accuracy = *typed;
  terrain::TriangleMesh* tr = Tin(d);
  if (tr == nullptr) return;
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  tr->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  // The cell size comes from the longer side of the extents. For a TIN of 300 by 200, accuracy 1
  // gives 300 / 15 = 20, accuracy 2 gives 12 and accuracy 3 gives 6.
  double cell = std::max(xmax - xmin, ymax - ymin);
  if (accuracy == 1) cell /= 15;
  if (accuracy == 2) cell /= 25;
  if (accuracy == 3) cell /= 50;
  PointerScope pointer;
  // The progress text goes up before the undo step, which is why the refusal below has to clear it
  // again before returning.
  Graf.SetPanel(2, L(10420), 0, 1);
  if (!d.Undo_Add()) {
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  workspace::Mesh& m = *d.ActiveMesh;
  // Mode 1 reshapes the current TIN in place and ignores the return value. Mode 2 swaps the TIN
  // for the returned surface. Mode 3 keeps the TIN and stores the surface in a new model.
  if (mode == 1) {
    tr->BSPSurface(cell, 300, true, false);
    d.SetTrColors(*tr);
  } else if (mode == 2) {
    std::unique_ptr<terrain::TriangleMesh> surface = tr->BSPSurface(cell, 300, false, false);
    // A TIN too small for a surface stays as it is.
    if (surface) {
      m.Tr = std::shared_ptr<terrain::TriangleMesh>(std::move(surface));
      d.SetTrColors(*m.Tr);
    }
  } else {
    // The surface is computed from a copy, so the active model's TIN stays out of the calculation.
    // If no surface results, no model is added.
    std::unique_ptr<terrain::TriangleMesh> copy = tr->Clone();
    std::unique_ptr<terrain::TriangleMesh> surface = copy->BSPSurface(cell, 300, false, false);
    if (surface) {
      auto model = std::make_shared<workspace::Mesh>();
      model->Name = d.NewMeshName("Cubic interpolation #1");
      model->Tr = std::shared_ptr<terrain::TriangleMesh>(std::move(surface));
      d.SetTrColors(*model->Tr);
      // The new model joins the list but is not activated here, so the current model remains the
      // active one.
      d.MeshCollection.push_back(model);
      d.RefreshMeshList();
    }
  }
  Graf.SetPanel(2, "", 0, 0);
  Graf.Redraw();
}

// --- Voronoi, image map, slope arrows ---------------------------------------------------

void BuildVoronoi(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::TriangleMesh* tr = Tin(d);
  // The cells come from the TIN's triangles: without them the command had done nothing
  // and said nothing.
  if (tr == nullptr || tr->TriangleCount() == 0) {
    platform::Host().MessageBox(GetLangString(14050, "The Voronoi diagram is built on the survey's TIN, and this "
                                                     "survey has none: triangulate it first."),
                                platform::kMbInformation, "Mendrova");
    return;
  }
  if (!d.Undo_Add()) return;
  workspace::Mesh& m = *d.ActiveMesh;
  // Earlier cells go first, so running the command twice replaces the diagram and does not stack a
  // second one on it.
  m.EraseVoronoi();
  const double how = Setting(d, "triVor");
  const std::int32_t kind = how == 0 ? 7 : how == 1 ? 1 : how == 2 ? 6 : 0;
  const std::int32_t colour = SettingColour(d, "triVorCol");
  // The cells of the outline reach to infinity: they end at the survey's extents
  // widened by their own size, and the status says so.
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  tr->GetExtents(x0, y0, z0, x1, y1, z1);
  // Width and height are taken before the bounds move. Extents from x 100 to 300 give w = 200 and
  // bounds of -100 to 500, three times the original width.
  const double w = x1 - x0, h = y1 - y0;
  x0 -= w, x1 += w, y0 -= h, y1 += h;
  // A null result adds no cells, and the redraw below then shows the model without a diagram.
  if (const base::CollectionPtr cells = tr->VoronoiDiagram(kind, x0, y0, x1, y1)) {
    for (const base::Variant& item : *cells) {
      // Items that are not point lists are skipped by the cast, so an unexpected entry in the
      // collection does no harm to the others.
      if (auto list = std::dynamic_pointer_cast<terrain::PointList>(item.ToObject())) {
        list->Color = colour;
        m.Vor.push_back(std::move(list));
      }
    }
  }
  Graf.Redraw();
  Graf.SetPanel(2, L(11939) + " X " + program::FormatNum(x0) + " - " + program::FormatNum(x1) + ", Y " +
                       program::FormatNum(y0) + " - " + program::FormatNum(y1),
                0, 0);
}

// Paints straight onto the canvas and stores nothing in the document, hence no undo step. It ends
// with the canvas's Refresh and not with the window's Redraw.
void ShowImageMap(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::TriangleMesh* tr = Tin(d);
  if (tr == nullptr || !d.CAD) return;
  tr->DrawImageMap(d.CAD.get(), 0);
  d.CAD->Refresh();
}

void MakeVectorMap(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::TriangleMesh* tr = Tin(d);
  if (tr == nullptr || !d.CAD) return;
  // Five screen pixels expressed in drawing units at the current zoom. Subtracting two converted
  // positions cancels the scroll offset. Arrows made at another zoom therefore get another size.
  const double unit = d.CAD->xPixToPt(5) - d.CAD->xPixToPt(0);
  const base::CollectionPtr arrows = tr->GetVectorMap(15, 15, 2 * std::abs(unit));
  if (!d.Undo_Add()) return;
  // The layer has to be selected before CurrentLayer is read. The record is copied, so the arrows
  // share one set of layer values throughout the loop.
  program::SelectLayer("LINES");
  const program::LayerRecord layer = program::CurrentLayer;
  workspace::PropHandler& panel = d.Panel();
  const std::int32_t colour = SettingColour(d, "linColor");
  if (arrows) {
    for (const base::Variant& item : *arrows) {
      auto arrow = std::dynamic_pointer_cast<terrain::PointList>(item.ToObject());
      // Anything in the collection that is not a point list is passed over.
      if (!arrow) continue;
      arrow->ClassProperty("style", panel.Value("linstyle"));
      arrow->ClassProperty("Width", panel.Value("linThick"));
      arrow->ClassProperty("geo", base::Variant(std::int32_t{0}));
      arrow->ClassProperty("arr", base::Variant(std::int32_t{2}));
      arrow->ClassProperty("arrs", base::Variant(std::int32_t{1}));
      arrow->ClassProperty("arrds", base::Variant(unit));
      arrow->ClassProperty("Layer", base::Variant(layer.Caption));
      arrow->ClassProperty("LayerVisible", base::Variant(std::int32_t{layer.Visible ? 1 : 0}));
      arrow->ClassProperty("LayerLocked", base::Variant(std::int32_t{layer.Locked ? 1 : 0}));
      arrow->Color = colour;
      // The move empties arrow, so its properties and colour must be set before this line.
      d.DrawingObjects.emplace_back(std::move(arrow));
    }
  }
  Graf.Redraw();
}

// --- Planes and generated points ------------------------------------------------------------

namespace {

// The polygon the user selected (a platform's outline), or null.
std::shared_ptr<terrain::PointList> SelectedPolygon(GrafWindow& Graf) {
  // ObjectIndex counts from 1 while the vector counts from 0. The range is checked before the
  // subtraction, so index 0 or a stale index past the end gives null and never reaches the vector.
  const drawing_window::SelectionRef& s = Graf.CurrentSelection;
  Document& d = Graf.doc();
  if (!base::EqualsNoCase(s.Kind, "pol") || s.ObjectIndex < 1 ||
      static_cast<std::size_t>(s.ObjectIndex) > d.DrawingObjects.size())
    return nullptr;
  // get_if yields null when the object at that index holds another type, such as a text, so a
  // selection that no longer matches is treated as no polygon.
  const auto* list = std::get_if<workspace::PointListPtr>(&d.DrawingObjects[static_cast<std::size_t>(s.ObjectIndex - 1)]);
  if (list == nullptr || !*list) return nullptr;
  const terrain::cEnumModel m = (*list)->Model;
  if (m != terrain::tdPolygon && m != terrain::csHull && m != terrain::csHole) return nullptr;
  return *list;
}

}  // namespace

// Builds a flat TIN at one typed height, over the selected polygon or, failing that, over the
// drawing's extents. The result either replaces the active model's TIN and points or becomes a new
// model.
void MakePlaneDtm(GrafWindow& Graf) {
  Document& d = Graf.doc();
  // Cancel or Esc ends the command; an empty answer confirmed with OK reads 0.
  const std::optional<std::string> typed = platform::Host().AskText("Quota", "", "");
  if (!typed) return;
  const std::optional<double> typed_z = Checked("Quota", *typed, program::TypedKind::kElevation);
  if (!typed_z) return;
  const double z = *typed_z;
  const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  auto corners = std::make_shared<terrain::PointList>();
  std::shared_ptr<base::Collection> outline;
  if (const std::shared_ptr<terrain::PointList> polygon = SelectedPolygon(Graf)) {
    // Over the selected polygon only, its outline kept (a concave platform too).
    for (std::int32_t i = 1; i <= polygon->Count(); ++i) {
      double x = 0, y = 0, pz = 0;
      polygon->GetPoint(i, x, y, pz);
      double x1 = 0, y1 = 0, z1 = 0;
      // The last vertex is dropped when its x and y equal the first one's exactly; height is
      // ignored. The test i > 1 keeps a single-point polygon from matching itself.
      if (i == polygon->Count() && i > 1) {
        polygon->GetPoint(1, x1, y1, z1);
        if (x1 == x && y1 == y) break;  // the ring's closing vertex
      }
      // The polygon supplies x and y only. Its own height pz is replaced by the typed one, which
      // makes the plane flat.
      corners->AddVertex(x, y, z);
    }
    if (corners->Count() >= 3) {
      // The hull is a separate copy because it needs a closing vertex and corners must not have
      // one. A square gives 4 corners and a ring of 5 vertices.
      auto hull = corners->Clone();
      hull->Model = terrain::csHull;
      double x1 = 0, y1 = 0, z1 = 0;
      corners->GetPoint(1, x1, y1, z1);
      hull->AddVertex(x1, y1, z1);  // outlines are closed rings
      outline = std::make_shared<base::Collection>();
      outline->Add(base::Variant(std::static_pointer_cast<base::Object>(hull)));
    } else {
      // Fewer than three corners enclose no area. Emptying the list sends the code to the
      // rectangle below.
      corners = std::make_shared<terrain::PointList>();
    }
  }
  if (corners->Count() == 0) {
    corners->AddVertex(e.xMin, e.yMin, z);
    corners->AddVertex(e.xMin, e.yMax, z);
    corners->AddVertex(e.xMax, e.yMax, z);
    corners->AddVertex(e.xMax, e.yMin, z);
  }
  terrain::Triangulator own;
  // The document's triangulator is used when there is one, otherwise the local one, which lives
  // until the function ends. For the rectangle outline is null, so no boundary is passed.
  terrain::Triangulator& t = d.Triangulator ? *d.Triangulator : own;
  t.Initialise(*corners, outline.get());
  std::shared_ptr<terrain::TriangleMesh> plane(t.GetTriangleMesh());
  // An empty mesh stands in when triangulation gives nothing, so plane can be dereferenced below.
  if (!plane) plane = std::make_shared<terrain::TriangleMesh>();
  d.SetTrColors(*plane);
  const int answer = platform::Host().MessageBox(L(10778), platform::kMbYesNo, L(10779));
  if (!d.Undo_Add()) return;
  // Any answer but Yes overwrites the active model, its survey points included. Yes leaves that
  // model as it is and adds the plane beside it.
  if (answer != platform::kMbResYes) {
    d.ActiveMesh->Tr = plane;
    d.ActiveMesh->pt = corners;
    Graf.Redraw();
    return;
  }
  auto model = std::make_shared<workspace::Mesh>();
  model->Name = d.NewMeshName(L(10779));
  model->Tr = plane;
  model->pt = corners;
  // The model must be in the collection before ActivateMesh, which is given its name and not the
  // object.
  d.MeshCollection.push_back(model);
  d.RefreshMeshList();
  d.ActivateMesh(model->Name, false);
}

// Adds points to the active survey, either scattered at random through the drawing's extents or,
// in mode 1, on a regular grid with flat, stepped or wavy heights. The questions come first; the
// points are then made by one shared lambda.
void GenerateRandomPoints(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::PointList* pt = ActiveSurvey(d);
  if (pt == nullptr) return;
  const std::string typed = Ask(L(10757), d.AppTitle, "30");
  const std::optional<std::int32_t> typed_n = CheckedWhole(L(10757), typed);
  if (!typed_n) return;
  const std::int32_t n = *typed_n;
  // Beyond the Integer the count was typed into nothing is made; below 1 neither (a
  // negative step never reached the far edge of the grid). Said, unless the box was
  // cancelled or left empty: a count out of range or a word had stopped it silently.
  if (n < 1 || n > 32767) {
    if (typed.find_first_not_of(" \t") != std::string::npos) {
      platform::Host().MessageBox(GetLangString(11802, "The number of points must be a whole number from 1 to 32767."),
                                  platform::kMbExclamation, d.AppTitle);
    }
    return;
  }
  const std::optional<std::int32_t> typed_mode = CheckedWhole(
      GetLangString(10871, "Modello a maglia regolare"),
      Ask(GetLangString(10871, "Modello a maglia regolare") + ":1", d.AppTitle, "0"));
  if (!typed_mode) return;
  const std::int32_t mode = *typed_mode;
  // In mode 1, n is the number of steps per side, so there are n + 1 points each way: 30 gives 31
  // x 31 = 961. With 1000 the count is 1,002,001, which is above kAskAbove.
  const std::int64_t count = mode == 1 ? (std::int64_t{n} + 1) * (std::int64_t{n} + 1) : n;
  if (!CountAccepted(count, kAskAbove, L(11412), d.AppTitle)) return;
  // The grid's elevations are asked before anything changes: Cancel or Esc ends the
  // command with nothing done.
  std::string answer;
  if (mode == 1) {
    const std::optional<std::string> typed =
        platform::Host().AskText(GetLangString(10877, "Quota massima|Quota minima"), d.AppTitle, "100|S");
    if (!typed) return;
    answer = *typed;
  }
  double za = 0, zb = 0, dz = 0;
  char shape = 0;
  if (mode == 1) {
    // An elevation no survey holds is refused before anything changes.
    const std::string field = GetLangString(10877, "Quota massima|Quota minima");
    // Writes z only when the text is accepted, and the caller returns on false.
    const auto elevation = [&](const std::string& text, double& z) {
      const std::optional<double> v = Checked(field, text, program::TypedKind::kElevation);
      if (v) z = *v;
      return v.has_value();
    };
    // "100|S" gives za = zb = 100 with a sine shape and no step. "100|50" with n = 10 gives zb =
    // 50 and dz = 5. A single number gives a level grid, since dz and shape stay 0.
    const std::size_t bar = answer.find('|');
    if (bar != std::string::npos) {
      if (!elevation(answer.substr(0, bar), za)) return;
      std::string second = answer.substr(bar + 1);
      // Lower-case s and c are accepted this way. The cast to unsigned char is needed because
      // toupper is undefined for negative char values.
      for (char& c : second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (second == "S" || second == "C") {
        shape = second[0];
        zb = za;
      } else if (!elevation(second, zb)) {
        return;
      }
      dz = std::abs(zb - za) / n;
    } else {
      if (!elevation(answer, za)) return;
      zb = za;
    }
  }
  EscStops esc;
  terrain::Status& status = terrain::CurrentStatus();
  std::mt19937 engine(random_seed ? *random_seed : std::random_device{}());
  std::uniform_real_distribution<double> rnd(0.0, 1.0);
  // Replaces the document's triangulator, so whatever the old one held from the earlier points is
  // dropped.
  d.Triangulator = std::make_unique<terrain::Triangulator>();
  if (!d.Undo_Add()) return;
  d.ActiveMesh->EraseLevels();
  pt->Color = kPalette1;
  const std::string layer = L(10192);
  bool visible = true, locked = false;
  // Read once before the loop, so the new points carry the same flags. Visible and unlocked are
  // the starting values.
  program::LayerFlags(layer, visible, locked);
  const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  // With extents 300 wide and n = 30, dx is 10, and columns 0 to 30 span the full width.
  const double dx = (e.xMax - e.xMin) / n, dy = (e.yMax - e.yMin) / n;
  std::int32_t made = 0;
  // Beside the survey's points, numbers none of them holds: a second grid had named its
  // points 1, 2, ... again.
  const std::int64_t first_name = workspace::FirstFreeNumber(*pt);
  // Progress now and then, and Esc keeps the points made so far.
  bool stopped = false;
  auto add = [&](double x, double y, double z) {
    // The low 12 bits are zero at 0, 4096, 8192 and so on, so progress and Esc are handled once
    // per 4096 points. This happens before the vertex is added, so a stop leaves no half-made
    // point.
    if ((made & 0xFFF) == 0) {
      status.SendEvents(static_cast<std::int32_t>(100.0 * static_cast<double>(made) / static_cast<double>(count)),
                        true);
      stopped = terrain::TakeCancel();
      if (stopped) return;
    }
    pt->AddVertex(x, y, z);
    // The vertex was appended, so the new count is its index, counted from 1.
    const std::int32_t i = pt->Count();
    ++made;
    pt->PointProperty(i, "Type", base::Variant(std::int32_t{0}));
    // made has already been raised, hence the - 1: with first_name 41 the first point is named 41
    // and the second 42.
    const std::int64_t name = first_name + made - 1;
    // Names are whole numbers while they fit 32 bits and become text beyond that, so they do not
    // wrap round to negative values.
    pt->PointProperty(i, "Name", name <= std::numeric_limits<std::int32_t>::max()
                                     ? base::Variant(static_cast<std::int32_t>(name))
                                     : base::Variant(std::to_string(name)));
    SetLayerProperties(*pt, i, layer, visible, locked);
  };
  if (mode == 1) {
    // Rows and columns counted by index, so long runs gather no drift; at most n + 1
    // each way, so flat extents end too.
    for (std::int32_t m = 1; m <= n + 1 && !stopped; ++m) {
      const double y = e.yMin + (m - 1) * dy;
      if (!(y <= e.yMax)) break;
      const double row = zb + m * dz;
      double a = 0;
      for (std::int32_t k = 0; k <= n && !stopped; ++k) {
        const double x = e.xMin + k * dx;
        if (!(x <= e.xMax)) break;
        // a restarts at 0 for each row, so the rows share one wave. Dividing by 57.35 turns steps
        // of 15 into radians, roughly degrees, which repeats the wave about every 24 columns with
        // a swing of 25 either way.
        a += 15;
        double z = row;
        if (shape == 'S') z = row + 25 * std::sin(a / 57.35);
        if (shape == 'C') z = row + 25 * std::cos(a / 57.35);
        add(x, y, z);
      }
    }
  } else {
    for (std::int32_t i = 0; i < n && !stopped; ++i) {
      // The three draws are named because C++ does not fix the order in which call arguments are
      // evaluated. Drawn inside the call, a fixed seed could give x, y and z in a different order.
      const double r1 = rnd(engine), r2 = rnd(engine), r3 = rnd(engine);
      add(e.xMin + r1 * (e.xMax - e.xMin), e.yMin + r2 * (e.yMax - e.yMin), e.zMin + r3 * (e.zMax - e.zMin));
    }
  }
  // Reached after Esc as well, so the progress display is finished off in both cases.
  status.SendEvents(100);
  Graf.Redraw();
}

// Fits a plane to the survey, shows each point's distance from it as a bar in the 3D preview, and
// then offers to change the heights. Declining at the last question leaves the survey untouched.
void ShowBestFitPlane(GrafWindow& Graf) {
  Document& d = Graf.doc();
  terrain::PointList* pt = ActiveSurvey(d);
  if (pt == nullptr || pt->Count() == 0) return;
  std::vector<double> dist;
  double cx = 0, cy = 0, cz = 0, vx = 0, vy = 0, vz = 0;
  pt->GetBestFitPlane(dist, cx, cy, cz, vx, vy, vz);
  d.Q3DClear();
  const std::int32_t count = pt->Count();
  // Distances are read at index 1 to count, with slot 0 unused, so count + 1 entries are needed.
  // Missing ones read as 0.
  if (dist.size() < static_cast<std::size_t>(count) + 1) dist.resize(static_cast<std::size_t>(count) + 1, 0);
  double lo = 0, hi = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    const double v = dist[static_cast<std::size_t>(i)];
    // The first point sets both ends, so the range is right even when all distances have the same
    // sign. Distances of -2, 0.5 and 3 give a spread of 5.
    if (i == 1 || v < lo) lo = v;
    if (i == 1 || v > hi) hi = v;
  }
  const std::string prompt =
      L(10785) + " " + program::FormatNum(base::Variant(hi - lo)) + "\r\n" + L(10786);
  const std::optional<double> typed = Checked(L(10786), Ask(prompt, "", "1"));
  // A factor of 0 would flatten the bars to nothing and ends the command. The factor scales the
  // drawn bars only and plays no part in the height change below.
  if (!typed || *typed == 0) return;
  const double t = *typed;
  // Without a viewer the drawing is skipped, but the question about changing the heights is still
  // asked.
  if (drawing::Daviv3I* view = Graf.preview3d().Viewer()) {
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
    pt->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
    // The scene is shifted so that the middle of the extents lies at the origin. The grid and the
    // bars must use the same shift to line up.
    const double xc = (xmin + xmax) / 2, yc = (ymin + ymax) / 2;
    const double sx = (xmax - xmin) / 10, sy = (ymax - ymin) / 10;
    const std::int32_t grid = view->NewObject();
    // Eleven lines each way make ten squares a side. They lie at height 0, which stands for the
    // fitted plane.
    for (int k = 0; k <= 10; ++k) {
      const double x = xmin + k * sx - xc, y = ymin + k * sy - yc;
      view->Add3DLine(grid, x, ymin - yc, 0, x, ymax - yc, 0, kPalette0);
      view->Add3DLine(grid, xmin - xc, y, 0, xmax - xc, y, 0, kPalette0);
    }
    const std::int32_t bars = view->NewObject();
    for (std::int32_t i = 1; i <= count; ++i) {
      double x = 0, y = 0, z = 0;
      pt->GetPoint(i, x, y, z);
      const double di = dist[static_cast<std::size_t>(i)];
      // A distance of 0.2 with a factor of 10 is drawn 2 units high. Negative distances point the
      // other way and are red, the rest blue.
      view->Add3DLine(bars, x - xc, y - yc, 0, x - xc, y - yc, di * t, di < 0 ? kRed : kBlue);
    }
    view->NormalizeScene();
    view->AutoCenter();
    view->DrawScene();
  }
  if (platform::Host().MessageBox(L(10787), platform::kMbYesNo, L(10788)) != platform::kMbResYes) return;
  if (!d.Undo_Add()) return;
  for (std::int32_t i = 1; i <= count; ++i) {
    double x = 0, y = 0, z = 0;
    pt->GetPoint(i, x, y, z);
    pt->ChangePoint(i, std::nullopt, std::nullopt, z - dist[static_cast<std::size_t>(i)] * vz);
  }
  // The bounds are refreshed once after the loop, when the heights are final, and before the
  // redraw.
  pt->UpdateBounds();
  Graf.Redraw();
}

void InstallSurfaceCommands(GrafWindow& Graf) {
  // The handlers copy this pointer, not the window, so the window must outlive the seams it holds.
  // The names are plain string keys: a changed one no longer matches a caller that uses the old
  // spelling.
  GrafWindow* g = &Graf;
  g->SetSeam("Graf.ShowKPar", [g] { ShowKPar(*g); });
  g->SetSeam("Graf.KrigingSurface", [g] { KrigingSurface(*g); });
  g->SetSeam("InterpolateLinearGrid", [g] { InterpolateLinearGrid(*g); });
  g->SetSeam("Graf.InterpolazioneBezier", [g] { InterpolazioneBezier(*g); });
  g->SetSeam("BuildVoronoi", [g] { BuildVoronoi(*g); });
  g->SetSeam("ShowImageMap", [g] { ShowImageMap(*g); });
  g->SetSeam("MakeVectorMap", [g] { MakeVectorMap(*g); });
  g->SetSeam("MakePlaneDtm", [g] { MakePlaneDtm(*g); });
  g->SetSeam("GenerateRandomPoints", [g] { GenerateRandomPoints(*g); });
  g->SetSeam("ShowBestFitPlane", [g] { ShowBestFitPlane(*g); });
}

}  // namespace mdv::commands
