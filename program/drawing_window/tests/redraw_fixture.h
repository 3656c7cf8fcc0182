#pragma once
// A document on a 200 x 150 headless box whose world window is its pixel grid (world
// (x, y) lands on pixel (x, 150 - y)), the program layers loaded, a GrafRedraw attached
// and the status panes recorded.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host_objects.h"
#include "program/drawing_window/redraw.h"
#include "program/services/layers.h"
#include "program/workspace/document.h"
#include "program/workspace/tests/workspace_fixture.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window::testing {

inline constexpr int kW = 200;
inline constexpr int kH = 150;
inline constexpr std::int32_t kWhite = 0xFFFFFF;

class RedrawFixture : public ::testing::Test {
 protected:
  RedrawFixture() {
    program::ResetLayers();
    program::LoadDefaultLayers(nullptr);
    doc.OnSetPanel = [this](int pane, const std::string& text) { panes[pane] = text; };
    redraw.Attach();
    float v0 = 0, v1 = 0, v2 = kW, v3 = kH;
    doc.CAD->SetBoxViewPort(v0, v1, v2, v3);
    double w0 = 0, w1 = 0, w2 = kW, w3 = kH;
    doc.CAD->SetBoxWindow(w0, w1, w2, w3);
    doc.CAD->SetViewPort();
    doc.CAD->BackColor(kWhite);
    doc.CAD->ShowRulers = false;
    // Plain settings: no legend, no scales, points as plain dots, TIN outlines.
    Set("ShowLegenda", false);
    Set("ScalaEnabled", false);
    Set("pntsymb", std::int32_t{0});
    Set("pntds", 1.0);
    Set("TriPaint", std::int32_t{0});
    Set("ColorEdge", std::int32_t{0x00FF00});
    doc.DrawingExtents = {10, 20, 0, 190, 140, 50};
  }
  ~RedrawFixture() override {
    redraw.Detach();
    program::ResetLayers();
  }

  template <class T>
  void Set(const char* key, T value) {
    doc.Panel().Value(key, base::Variant(value));
  }

  // The window's pixel at world (x, y).
  std::int32_t At(int x, int y) const {
    return static_cast<std::int32_t>(box->Pixel(x, kH - y));
  }
  int Ink() const {
    int n = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) n += static_cast<std::int32_t>(box->Pixel(x, y)) != kWhite;
    }
    return n;
  }
  // Every pixel of the window, row by row.
  std::vector<std::uint32_t> Pixels() const {
    std::vector<std::uint32_t> v;
    for (int py = 0; py < kH; ++py) {
      for (int px = 0; px < kW; ++px) v.push_back(static_cast<std::uint32_t>(box->Pixel(px, py)));
    }
    return v;
  }
  // How many pixels of `colour` the window shows.
  int Count(std::int32_t colour) const {
    int n = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) n += static_cast<std::int32_t>(box->Pixel(x, y)) == colour;
    }
    return n;
  }

  // A model made active, with survey points shown on their layer.
  workspace::MeshPtr AddModel(const std::string& name = "m") {
    auto m = std::make_shared<workspace::Mesh>();
    m->Name = name;
    m->Id = "id-" + name;
    m->pt = std::make_shared<terrain::PointList>();
    doc.MeshCollection.push_back(m);
    doc.ActiveMesh = m;
    return m;
  }
  static void AddShownPoint(terrain::PointList& pt, double x, double y, double z) {
    pt.AddVertex(x, y, z);
    pt.PointProperty(pt.Count(), "LayerVisible", base::Variant(std::int32_t{1}));
  }
  // Two triangles over the square (x0, y0)-(x1, y1), elevations z at the corners.
  static std::shared_ptr<terrain::TriangleMesh> Square(double x0, double y0, double x1, double y1,
                                                       double z00, double z10, double z11,
                                                       double z01) {
    auto tr = std::make_shared<terrain::TriangleMesh>();
    tr->AddPoint(x0, y0, z00);
    tr->AddPoint(x1, y0, z10);
    tr->AddPoint(x1, y1, z11);
    tr->AddPoint(x0, y1, z01);
    tr->AddTriangle(x0, y0, z00, 1, x0, y1, z01, 4, x1, y1, z11, 3);
    tr->AddTriangle(x0, y0, z00, 1, x1, y1, z11, 3, x1, y0, z10, 2);
    tr->SetClassProperty("LayerVisible", base::Variant(std::int32_t{1}));
    return tr;
  }

  workspace::testing::WorkspaceEnv env;
  std::shared_ptr<platform::HeadlessPictureBox> box =
      std::make_shared<platform::HeadlessPictureBox>(kW, kH);
  workspace::Document doc{box};
  GrafRedraw redraw{doc};
  std::map<int, std::string> panes;
};

}  // namespace mdv::drawing_window::testing
