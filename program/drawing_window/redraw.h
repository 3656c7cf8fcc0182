#pragma once
// The repaint of the drawing window's 2D view: Redraw clears the document's canvas and
// lets every visible thing of the project draw itself in a fixed order (legend,
// pictures and DXF inserts, the TIN, survey points, lines and texts, contours, Voronoi
// lines, scales), then copies the back buffer to the window. The helpers draw one kind
// of thing each; SetTrColors colours a TIN by the ramp the settings choose.
//
// A GrafRedraw works on a Document it does not own; Attach() makes it the document's
// OnRedraw and OnSetTrColors, so every command's Redraw() comes here. What belongs to
// later windows (section views, selection marks) comes in through the On* seams below,
// each doing nothing while empty.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program/services/geometry3d.h"

namespace mdv::terrain {
class PointList;
class TriangleMesh;
}  // namespace mdv::terrain
namespace mdv::workspace {
class Document;
class Mesh;
class cObj;
}  // namespace mdv::workspace

namespace mdv::drawing_window {

// The settings a redraw reads, taken from the document's panel once per redraw: the
// loops over points and triangles never look a setting up.
struct RedrawSettings {
  std::int32_t pntcolor = 0;
  std::int32_t pntsymb = 0;
  std::int32_t pntds = 1;  // at least 1
  std::int32_t pntDecimal = 2;
  double Grip = 3;
  std::int32_t View = 0;  // "2DView": 0 XY, 1 XZ, 2 ZY
  bool ShowLegenda = false;
  std::int32_t TriPaint = 0;
  bool lvlArr = false;
  std::int32_t lvlclr = 0;
  bool ScalaEnabled = false;
  std::string ScalaFont = "Arial";
  double ScalaFontSize = 8;
  std::int32_t ScalaColor = 0;
  std::int32_t ScalaDecimali = 0;
  double ScalaPasso = 20;
  double ScalaPassoY = 20;
  std::int32_t GridMode = 0;
  double HeightLegenda = 20;
  std::int32_t LegTacche = 20;
  std::int32_t ColorTri = 0;
  std::int32_t ColorEdge = 0;
};

class GrafRedraw {
 public:
  explicit GrafRedraw(workspace::Document& doc);
  GrafRedraw(const GrafRedraw&) = delete;
  GrafRedraw& operator=(const GrafRedraw&) = delete;

  // Makes this object the document's OnRedraw and OnSetTrColors. The document must not
  // outlive it while attached (Detach, or destroy the document first).
  void Attach();
  void Detach();

  // The whole repaint.
  void Redraw();

  // One thing each. DrawObj: a text or picture (other classes draw nothing). DrawLine:
  // a polyline, polygon or constraint outline. DrawPoint: a point symbol 0..3 of `size`
  // pixels at world (x, y). DrawPointEx: point i of `pl` with its own colour and symbol.
  void DrawObj(workspace::cObj& o);
  void DrawLine(terrain::PointList& lin);
  void DrawPoint(double x, double y, std::int32_t c, std::int32_t simb, std::int32_t size);
  void DrawPointEx(const terrain::PointList& pl, std::int32_t i, double x, double y,
                   std::int32_t size);
  // The active model's TIN, when it has triangles and is shown.
  void DrawTin();
  // The active model's survey points shown on their layer, in the view plane.
  void DrawSurveyPoints();
  // The elevation legend under the drawing and the coordinate scales and grid along
  // its left and bottom edges; each skips itself when the extents are unset or its
  // own numbers (divisions, steps) would not end.
  void DrawLegendaQuote();
  // The elevations the legend spans: the active TIN's lowest to highest when it is
  // coloured by elevation (the range SetTrColors spread the ramp over), else the drawing
  // extents'. The extents of another survey coloured its legend against this one's TIN.
  void LegendRange(double& z0, double& z1) const;
  void DrawScale();
  // Gives every triangle its ramp colour, the edge colour and the layer "TRI".
  void SetTrColors(terrain::TriangleMesh& tr);
  // The ramp chosen by "ColorTri": `nc` colours in cols[0..nc - 1] (257 entries for
  // the graded ramps), nc 0 for colouring by group.
  void GetRampColor(std::vector<std::int32_t>& cols, std::int32_t& nc);
  // The extents, counts and sizes of the project in status pane 3.
  void ShowExtents();
  // The same extents into the properties panel, listed again when it shows them.
  void ExtentsToPanel();
  // After a command: shows them again when the project changed since the plan view last
  // showed them (a command that changes a model without redrawing left them stale).
  // Nothing while a section view is shown, which shows none.
  void RefreshCounts();
  // World X and Y to canvas pixels; Z unchanged.
  program::Point3D WorldToPix(const program::Point3D& p) const;

  // The layer test: VerifyMode 0 visible, 1 not locked, 2 visible and not locked; 0 for
  // an unknown layer or mode (else -1, the stored True).
  static std::int32_t LayerOn(const std::string& Name, std::int32_t VerifyMode);
  // True when an object may not be picked because of its layer.
  static bool IsLayerLocked(const terrain::PointList& o);
  static bool IsLayerLocked(const workspace::cObj& o);

  // The settings as the last redraw read them (read again by every redraw).
  const RedrawSettings& Settings() const { return s_; }
  // Reads the settings from the panel (done by Redraw; the helpers use the last read).
  void ReadSettings();

  // The pick tolerance in world units, set by every redraw from "Grip".
  double GripDistance = 0;

  // --- Seams -------------------------------------------------------------------------------
  // Draws a section model's profile and table at x offset `x0`; returns the table's width.
  std::function<double(workspace::Mesh& section, double x0)> OnDrawSection;
  // The selection marks, drawn after the back buffer reached the window.
  std::function<void()> OnDrawSelections;

 private:
  void DrawPlan();
  void DrawDxfInsert(workspace::cObj& o);
  // |yPixToPt(pixels) - yPixToPt(0)|; 0 while the canvas has no view or for a size
  // beyond single precision.
  double PixToWorld(double pixels) const;

  std::string ExtentsText() const;

  workspace::Document& doc_;
  RedrawSettings s_;
  std::string shown_extents_;  // the text ShowExtents last showed
};

// The threads the plan's TIN finds its pixels on: the cores this process may run on,
// or, when set (tests: the picture does not depend on it), that many; 0 sets it back.
void SetPlanThreads(unsigned threads);
unsigned PlanThreads();

}  // namespace mdv::drawing_window
