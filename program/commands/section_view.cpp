/*
 * Lays out a terrain profile as a drawing, in two stages. The first turns the profile's points
 * into a vertex table in drawing units, with the distances between neighbours; the second only
 * reads that table and puts the profile, the rows below the reference line and the legend above it
 * on the canvas. The table must therefore be built before drawing or exporting. The export skips
 * the canvas and writes real distances and heights.
 */
#include "program/commands/section_view.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "base/atomic_file.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/exchange/dxf.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {

namespace {

// The locale-free text of a number as the profile export writes it: up to 15
// significant digits, "." as the decimal point.
std::string NumberText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Does something only during DXF capture; on screen or paper the call has no effect.
void Layer(drawing::Plandrix& canvas, const char* name) {
  if (canvas.DXF_CaptureOutput() && canvas.mDXF) canvas.mDXF->CurrentLayer = name;
}

}  // namespace

void Generate(workspace::ViewSez& sec) {
  // The order is shared with kCaptions and the switch in Draw; a row moved in one must move in all
  // three.
  sec.Rows[0] = sec.NomePunto;
  sec.Rows[1] = sec.Quota;
  sec.Rows[2] = sec.DistParz;
  sec.Rows[3] = sec.DistPro;
  sec.Rows[4] = sec.DistIncl;
  // A scale of zero would divide by zero below, so it becomes 1.
  if (sec.ScaX == 0) sec.ScaX = 1;
  if (sec.ScaY == 0) sec.ScaY = 1;
  sec.RowHeight = sec.DimRow / 100;
  sec.TextHeight = sec.TextSize / 100;
  // Divided in place, so BaseQ must be set afresh before each call. With ScaY 10, a height of 100
  // becomes 10, and a second call on the same record would make it 1.
  sec.BaseQ /= sec.ScaY;
  sec.Vertices.clear();
  const terrain::PointList& pts = *sec.PTSez;
  const std::int32_t n = pts.Count();
  sec.Vertices.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
  int unnamed = 0;
  double px = 0, py = 0, pz = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    workspace::ViewSez::Vertex& v = sec.Vertices[static_cast<std::size_t>(i - 1)];
    double x = 0, y = 0, z = 0;
    pts.GetPoint(i, x, y, z);
    base::Variant name = pts.PointProperty(i, "Name");
    v.Name = name.IsEmpty() || name.IsNull() ? std::string() : name.ToString();
    // The counter moves only for points without a name: "P", empty, empty gives "P", "a1", "a2".
    if (v.Name.empty()) v.Name = "a" + std::to_string(++unnamed);
    v.Z = z;
    if (i > 1) {
      // Distances stay in ground units and only X is scaled. A step of 3 and 4 in plan with a rise
      // of 12 gives DistPlan 5 and DistIncl 13, and with ScaX 2 moves X on by 2.5.
      v.DistPlan = std::hypot(x - px, y - py);
      v.DistIncl = std::sqrt((x - px) * (x - px) + (y - py) * (y - py) + (z - pz) * (z - pz));
      v.X = sec.Vertices[static_cast<std::size_t>(i - 2)].X + v.DistPlan / sec.ScaX;
    }
    v.Y = z / sec.ScaY;
    px = x;
    py = y;
    pz = z;
  }
  sec.CaptionWidth = 18 * sec.TextHeight;
}

void Draw(const workspace::ViewSez& sec, drawing::Plandrix& canvas, double xo, double& TabWidth,
          const std::string& Name) {
  const std::vector<workspace::ViewSez::Vertex>& v = sec.Vertices;
  if (v.empty()) return;
  const double th = sec.TextHeight;
  const double rh = sec.RowHeight;
  const double base = sec.BaseQ;
  auto X = [&](std::size_t i) { return xo + v[i].X; };
  const std::size_t n = v.size();
  canvas.FontName("Tahoma");

  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      Layer(canvas, "SPEZZATA");
      // Only the profile line is thick, more so on a printer; the width goes back to 1 for what
      // follows.
      canvas.DrawWidth(canvas.PrinterOn() ? 3 : 2);
      canvas.dwLine(X(i), v[i].Y, X(i - 1), v[i - 1].Y, sec.ColorSlope);
      canvas.DrawWidth(1);
    }
    Layer(canvas, "0");
    canvas.DrawStyle(2);
    canvas.dwLine(X(i), base, X(i), v[i].Y, sec.ColorVert);
    canvas.DrawStyle(0);
  }

  // The caption column lies left of the first vertex. T is the top of the current row and moves
  // down from the reference line.
  const double L = xo - sec.CaptionWidth;
  const double right = X(n - 1);
  double T = base;
  Layer(canvas, "0");
  canvas.dwLine(L, T, right, T, sec.ColorTable);
  Layer(canvas, "TABELLA");
  static constexpr std::int32_t kCaptions[5] = {10135, 10432, 10851, 10852, 10853};
  bool any = false;
  for (int r = 0; r < 5; ++r) {
    if (!sec.Rows[r]) continue;
    any = true;
    // A row draws its top and sides only. Its lower edge is the next row's top, and the line after
    // the loop closes the last one.
    canvas.dwLine(L, T, right, T, sec.ColorTable);
    canvas.dwLine(L, T, L, T - rh, sec.ColorTable);
    canvas.dwLine(right, T, right, T - rh, sec.ColorTable);
    Layer(canvas, "QUOTE");
    canvas.dwPrint(" " + program::GetLangString(kCaptions[r]) + " ", L, T - (rh / 2 - th), th, 0,
                   sec.ColorText);
    canvas.dwLine(X(0) - th, T, X(0) - th, T - rh, sec.ColorTable);
    double progressive = 0;
    for (std::size_t i = 0; i < n; ++i) {
      progressive += v[i].DistPlan;
      std::string text;
      switch (r) {
        case 0: text = v[i].Name; break;
        case 1: text = program::FormatNum(v[i].Z); break;
        case 2: text = program::FormatNum(v[i].DistPlan); break;
        case 3: text = program::FormatNum(progressive); break;
        default: text = program::FormatNum(v[i].DistIncl); break;
      }
      // Names, heights and running distances belong to a vertex and stand upright beside it. A
      // partial distance belongs to the interval before its vertex, so the first vertex has none.
      if (r != 2) {
        canvas.dwPrint(text, X(i) - th, T - rh + 0.3 * rh, th, 90, sec.ColorText);
      } else if (i > 0) {
        const double w = th * static_cast<double>(text.size());
        const double mid = (X(i - 1) + X(i)) / 2;
        // The width is estimated at one text height per character. "12.50" at height 0.2 takes
        // 1.0, which overflows an interval of 0.8, so it is turned upright; in an interval of 1.5
        // it lies flat and centred.
        if (mid - w / 2 < X(i - 1)) {
          canvas.dwPrint(text, mid - th / 2, T - rh + th, th, 90, sec.ColorText);
        } else {
          canvas.dwPrint(text, mid - w / 2, T - (rh / 2 - th), th, 0, sec.ColorText);
        }
        canvas.dwLine(X(i), T, X(i), T - rh, sec.ColorTable);
      }
    }
    Layer(canvas, "TABELLA");
    // Reached only for rows shown, so a row switched off leaves no gap.
    T -= rh;
  }
  if (any) canvas.dwLine(L, T, right, T, sec.ColorTable);
  Layer(canvas, "0");
  canvas.FontName("Tahoma");

  // The legend's boxes are stacked upwards from the reference line, each two text heights tall. At
  // text height 0.2 the four of them end 1.6 above it.
  const double g = 2 * th;
  double y = base + g;
  // A drawing unit is ScaX metres of chainage across and ScaY metres of height up. On
  // paper the scales are the ground's as the page shows it, which the page's own scale
  // multiplies: "1:100" at any page scale but 1:1 was false by ten times and more.
  const std::string scale = " " + program::GetLangString(10182);
  canvas.dwPrintGroundScale(scale + " H ", sec.ScaX, false, sec.ScaX, L, y, th, 0, sec.ColorText);
  canvas.dwRect(L, y - g, L + 15 * th, y, sec.ColorTable);
  y += g;
  canvas.dwPrintGroundScale(scale + " V ", sec.ScaY, true, sec.ScaY, L, y, th, 0, sec.ColorText);
  canvas.dwRect(L, y - g, L + 15 * th, y, sec.ColorTable);
  y += g;
  // Multiplying by ScaY undoes the division in Generate, so the legend shows the real height: 10
  // at ScaY 10 reads as 100.
  const std::string legend[2] = {
      " " + Name,
      " " + program::GetLangString(10432) + " Rif.: " + program::FormatNum(base * sec.ScaY),
  };
  for (const std::string& text : legend) {
    canvas.dwPrint(text, L, y, th, 0, sec.ColorText);
    canvas.dwRect(L, y - g, L + 15 * th, y, sec.ColorTable);
    y += g;
  }
  canvas.Refresh();
  // The last term leaves a gap of one ground unit of chainage before the next section.
  TabWidth = sec.CaptionWidth + v[n - 1].X + 1 / sec.ScaX;
}

void Translate(workspace::ViewSez& sec, double dx, double dy) {
  for (workspace::ViewSez::Vertex& v : sec.Vertices) {
    v.X += dx;
    v.Y += dy;
  }
}

void Esporta_edp(const workspace::ViewSez& sec, const std::string& FileName) {
  if (FileName.empty()) return;
  std::ostringstream out;
  double progressive = 0;
  for (const workspace::ViewSez::Vertex& v : sec.Vertices) {
    // Summed from the unscaled DistPlan, so the drawing's scales do not affect the file.
    progressive += v.DistPlan;
    out << "\"VERTEXSEC\",\"" << NumberText(progressive) << "\",\"" << NumberText(v.Z) << "\"\r\n";
  }
  base::WriteFileAtomic(FileName, out.str());
}

}  // namespace mdv::commands
