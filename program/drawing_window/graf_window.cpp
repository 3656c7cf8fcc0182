#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/preview3d.h"
#include "program/drawing_window/view3d.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/text_case.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/settings.h"
#include "program/drawing_window/redraw.h"
#include "program/services/file_tests.h"
#include "program/services/frame.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "terrain/model/status.h"

namespace mdv::drawing_window {

namespace {

std::string& CommandLineText() {
  static std::string line;
  return line;
}

// One step of the load: an error is shown with its description and the next step runs.
template <class F>
void LoadStep(F&& step) {
  try {
    step();
  } catch (const base::Error& e) {
    platform::Host().MessageBox(e.description(), platform::kMbOkOnly, "");
  } catch (const std::exception& e) {
    platform::Host().MessageBox(e.what(), platform::kMbOkOnly, "");
  }
}

// A step of the layout, whose errors are passed over; false when it failed.
template <class F>
bool Quietly(F&& step) {
  try {
    step();
    return true;
  } catch (const base::Error&) {
    return false;
  }
}

float Tpp() { return platform::Screen().TwipsPerPixelX(); }
float TppY() { return platform::Screen().TwipsPerPixelY(); }

void PlacePixels(platform::Control& c, float left, float top, float width, float height) {
  c.Move(left * Tpp(), top * TppY(), width * Tpp(), height * TppY());
}

}  // namespace

void SetCommandLine(std::string line) { CommandLineText() = std::move(line); }
const std::string& CommandLine() { return CommandLineText(); }

GrafWindow::GrafWindow()
    : Graf("Graf"),
      Hs(std::make_shared<platform::HeadlessScrollBar>()),
      VS(std::make_shared<platform::HeadlessScrollBar>()) {
  Caption("Graf");
  Resize(1024 * Tpp(), 700 * TppY());
  PlacePixels(PInfo, 0, 0, kPanelWidth, 400);
  PlacePixels(P3D, 0, 0, kPanelWidth, kPreviewHeight);
  PlacePixels(xdrag, 0, 0, kSplitterWidth, 400);
  PlacePixels(pCmd, 0, 0, kPanelWidth, kStripHeight);
  PX.Visible(false);
  Label2.Visible(false);
  cmds2.Visible(false);
  TV.Visible(false);
  // The grid's two orders, in the chosen language.
  cmds0.Caption(program::GetLangString(10984, base::Variant("Categorie")));
  cmds1.Caption(program::GetLangString(10985, base::Variant("Alfabetico")));
  Timer2.Interval(1);
  Timer2.Enabled(false);
  Timer3.Interval(10);
  Timer3.Enabled(false);
  PreviewTimer.Enabled(false);

  P.Resize = [this] { P_Resize(); };
  // The wheel comes from the window's wheel catcher (its view), over any of its parts.
  cmds0.Click = [this] { cmds_Click(0); };
  cmds1.Click = [this] { cmds_Click(1); };
  cmds2.Click = [this] { cmds_Click(2); };
  OnStatus = [](std::int32_t idx, const std::string& text, bool h) {
    if (program::Frame* frame = program::CurrentFrame()) frame->Status(idx, text, h);
  };
  OnQuit = [] {
    // After the current event: the main window's unload takes this window with it.
    platform::Host().Defer([] {
      if (program::Frame* frame = program::CurrentFrame()) frame->Unload();
    });
  };

  // The document: models, objects, settings panel on Flex1, project file, undo.
  document_ = std::make_unique<Document>(nullptr, &Flex1);
  Document& d = *document_;
  d.OnCaption = [this] {
    Caption(document_->Caption());
    MDIForm1_Caption();
  };
  d.OnAction = [this](const std::string& action) { RunAction(action); };
  d.OnSetPanel = [this](int pane, const std::string& text) { SetPanel(pane, text, 0, 0); };
  d.OnSet2DView = [this](int plane) { Set2DView(plane); };
  // Asked by a command on the way (a survey shown again, an extrusion, new colours): a
  // TIN the preview thins goes in once the command has returned, as after
  // "Triangulation", so that its seconds neither hold the command nor its Esc.
  d.OnSend3D = [this] { RunSeam(Busy() ? "Send3DLater" : "Send3D"); };
  d.OnSend3DLater = [this] { RunSeam("Send3DLater"); };
  d.OnQ3DClear = [this] { RunSeam("Q3DClear"); };
  d.OnModelList = [this] { ModelListToRibbon(); };
  d.OnRecentFile = [](const std::string& short_path) {
    program::Frame* frame = program::CurrentFrame();
    if (frame == nullptr) return;
    if (platform::CommandControl* recent = frame->Held.RecentFileControl) {
      recent->Caption(short_path);
      recent->Enabled(true);
    }
  };
  // Every Redraw() of the document and the commands draws the whole view.
  redraw_ = std::make_unique<GrafRedraw>(d);
  redraw_->Attach();
  d.OnPaintLater = [this] { return PaintLater(); };
  redraw_->OnDrawSelections = [this] { DrawSelections(); };
  ConnectTools();
  view3d_ = std::make_unique<View3D>(*this);
  preview3d_ = std::make_unique<Preview3D>(*this);
  // Save As a picture: the plan as drawn (type 3) or the 3D preview's frame (type 4).
  // A failure throws, and Save As says so.
  d.OnSaveAsOther = [this](int filter, const std::string& path) {
    if (filter == 3) {
      document_->CAD->SaveImageToDisk(path, 0, 0);
    } else if (filter == 4) {
      drawing::Daviv3I* viewer = preview3d_->Viewer();
      if (viewer == nullptr) throw base::Error(base::kErrObjectNotSet, program::GetLangString(11409));
      viewer->SaveToDisk(path, 0, 0);
    } else {
      throw base::Error(base::kErrTypeMismatch, "no writer for this file type");
    }
  };
  Caption(d.Caption());
}

GrafWindow::~GrafWindow() {
  status_.reset();
  redraw_->Detach();
}

// --- Load, activation, close -------------------------------------------------------------

void GrafWindow::Form_Load() {
  LoadStep([this] { Maximized = true; });
  LoadStep([this] {
    // The document made its grid engine, objects, triangulator and first model.
    Shape = 0;
  });
  LoadStep([this] {
    status_ = std::make_unique<terrain::Status>();
    status_->Progress = [this](std::int32_t percent) { Status_Progress(percent); };
    status_->StatusPhase = [this](const std::string& code) { Status_StatusPhase(code); };
    status_->Listen();
  });
  LoadStep([this] {
    Label1.Caption("");
    doc().Panel().Wire([this](workspace::cProp& p) { doc().ApplySetting(&p); },
                       [this](const std::string& text) { Label1.Caption(text); });
  });
  // The settings were declared by the document (InitAmbiente).
  LoadStep([this] {
    doc().Panel().InitList("app", false);
    doc().Panel().Draw();
  });
  LoadStep([this] { InitCanvas(); });
  LoadStep([this] { RunSeam("InitDirectX"); });
  LoadStep([this] {
    Document& d = doc();
    if (d.ActiveMesh) d.ActiveMesh->Name = "DTM 1";
  });
  LoadStep([this] {
    doc().RefreshMeshList();
    doc().Undo_Init();
  });
  LoadStep([this] { Shape = 0; });
}

void GrafWindow::InitCanvas() {
  Document& d = doc();
  BindSurface();
  d.IgnoreScroll = true;  // the first layout clears it
  d.CAD->BindScrollBars(Hs, VS);
  Hs->SetOnChange([this] { Hs_Change(); });
  VS->SetOnChange([this] { VS_Change(); });
  d.CAD->BackColor(base::CLng(program::ToDouble(d.Panel().Value("BackColor"))));
  d.SetupDTMExtents();
  d.IgnoreScroll = true;
  RunSeam("Preview3D.Init");
}

void GrafWindow::BindSurface() {
  Document& d = doc();
  platform::HostSurface* surface = P.Surface();
  if (surface == nullptr || surface == d.Box.get()) return;
  d.Box = std::static_pointer_cast<platform::HostSurface>(surface->shared_from_this());
  d.CAD->Init(d.Box);
}

void GrafWindow::SetScrollBars(std::shared_ptr<platform::HostScrollBar> h,
                               std::shared_ptr<platform::HostScrollBar> v) {
  Hs = std::move(h);
  VS = std::move(v);
  IgnoreScrollScope ignore(doc());
  doc().CAD->BindScrollBars(Hs, VS);
  Hs->SetOnChange([this] { Hs_Change(); });
  VS->SetOnChange([this] { VS_Change(); });
}

void GrafWindow::Form_Activate() {
  if (activated_) return;
  activated_ = true;
  const std::string path = TogliApici(CommandLine());
  if (path.empty() || !program::FileFound(path)) return;
  Document& d = doc();
  d.IgnoreScroll = true;
  const workspace::OpenResult result = d.OpenPrj(path, false);
  if (result == workspace::OpenResult::kRefused || result == workspace::OpenResult::kStopped) {
    d.IgnoreScroll = false;
    return;
  }
  platform::Settings().Save(program::kAppKey, "Settings", "Recent", path);
  d.ProjectTitle = path;
  Caption(d.Caption());
  MDIForm1_Caption();
  if (d.OnRecentFile) d.OnRecentFile(program::ShortPath(path));
  // A project read only in part keeps no path, so Save cannot write the part over it.
  d.ProjectFileName = result == workspace::OpenResult::kOpened ? path : std::string();
  d.RefreshMeshList();
  if (!d.MeshCollection.empty()) d.ActiveMesh = d.MeshCollection.front();
  Redraw();
  d.IgnoreScroll = false;
}

void GrafWindow::MDIForm1_Caption() {
  program::Frame* frame = program::CurrentFrame();
  if (frame == nullptr) return;
  frame->Caption(doc().AppTitle + " " + doc().ProjectTitle);
  frame->DrawStatusBar();
}

std::string GrafWindow::TogliApici(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

void GrafWindow::Form_Unload(int& Cancel) {
  // A close that arrives while a command pumps messages would pull the document away
  // from under it.
  if (busy_) {
    Cancel = 1;
    return;
  }
  if (doc().CheckChanges()) {
    Cancel = 1;
    return;
  }
  if (Direct3DShowing) {
    RunSeam("ShowDirect3DView(0)");
    Direct3DShowing = false;
    Cancel = 1;
    return;
  }
  if (Direct3DReady) RunSeam("Engine3D.Deactivate");
  RunSeam("FrmVolumi.Unload");
  Timer2.Enabled(false);
  Timer3.Enabled(false);
  PreviewTimer.Enabled(false);
  if (status_) status_.reset();
}

// --- Layout --------------------------------------------------------------------------------

float GrafWindow::InnerWidthPixels() const { return Width() / Tpp(); }
float GrafWindow::InnerHeightPixels() const { return Height() / TppY(); }

GrafWindow::Rect GrafWindow::Pixels(const platform::Control& c) {
  return {c.Left() / Tpp(), c.Top() / TppY(), c.Width() / Tpp(), c.Height() / TppY()};
}

GrafWindow::Rect GrafWindow::Pixels(const Rect& t) {
  return {t.Left / Tpp(), t.Top / TppY(), t.Width / Tpp(), t.Height / TppY()};
}

void GrafWindow::Form_Resize() {
  const float W = InnerWidthPixels();
  const float H = InnerHeightPixels();
  if (W <= 0 || H <= 0) return;  // minimised
  Document& d = doc();
  bool failed = false;
  bool win3d = false;
  float preview_h = 0;
  failed |= !Quietly([&] {
    win3d = d.Panel().Value("Win3D").ToBool();
    if (win3d) {
      const float pw = Pixels(P3D).Width;
      preview_h = PInfo.Visible() ? kPreviewHeight : H;
      PlacePixels(P3D, W - pw - 5, 0, pw, preview_h);
      P3D.Visible(true);
    } else {
      P3D.Visible(false);
      Timer2.Enabled(false);
      preview_h = 0;
    }
  });
  const float panel_w = Pixels(PInfo).Width;
  const float D = (PInfo.Visible() || P3D.Visible()) ? panel_w : 0;
  const float pw = W - (D + 10);
  if (pw <= 0) return;
  PlacePixels(P, 0, 0, pw, H);
  if (failed) return;
  if (PInfo.Visible()) {
    const float top = preview_h + 5;
    const float left = W - D - 5;
    const float height = H - top;
    PlacePixels(PInfo, left, top, panel_w, height);
    const float strip_top = height - kLabel1Height - kStripHeight;
    PlacePixels(pCmd, 0, strip_top, panel_w, kStripHeight);
    PlacePixels(Label1, 0, height - kLabel1Height, panel_w, kLabel1Height);
    if (strip_top < 0) return;
    Flex1Rect = {0, 0, panel_w * Tpp(), strip_top * TppY()};
    TV.Move(Flex1Rect.Left, Flex1Rect.Top, Flex1Rect.Width, Flex1Rect.Height);
    PlacePixels(xdrag, left - kSplitterWidth, 0, kSplitterWidth, top + height);
  }
  LayoutCanvas();
  if (Direct3DReady) {
    PlacePixels(PX, 0, 0, W, H);
    RunSeam("Engine3D.Window_Resize");
  }
  d.IgnoreScroll = false;
  if (win3d) RunSeam("Preview3D.Resize");
}

void GrafWindow::LayoutCanvas() {
  Document& d = doc();
  BindSurface();
  const platform::HostSurface& box = *d.Box;
  float x0 = 0, y0 = 0;
  float x1 = box.ScaleWidth(), y1 = box.ScaleHeight();
  if (x1 <= 0 || y1 <= 0) return;
  d.IgnoreScroll = true;
  Quietly([&] {
    drawing::Plandrix& cad = *d.CAD;
    // A new size shows more or less of the drawing at the same scale about the same
    // centre: fitting the old window to each new shape widened it a little every time
    // (the progress strip comes and goes with every long command).
    double v0 = 0, v1 = 0, v2 = 0, v3 = 0, w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    cad.GetViewPort(v0, v1, v2, v3);
    cad.GetCurrentView(w0, w1, w2, w3);
    const double per_pixel = std::max((w2 - w0) / (v2 - v0), (w3 - w1) / (v3 - v1));
    const bool keep = laid_out_ && per_pixel > 0 && std::isfinite(per_pixel) &&
                      std::isfinite(w0 + w1 + w2 + w3);
    cad.SetBoxViewPort(x0, y0, x1, y1);
    cad.Resize(0);
    cad.ShowRulers = d.Panel().Value("ShowRuler").ToBool();
    if (keep) {
      const double cx = (w0 + w2) / 2, cy = (w1 + w3) / 2;
      const double hw = per_pixel * (x1 - x0) / 2, hh = per_pixel * (y1 - y0) / 2;
      double a = cx - hw, b = cy - hh, c = cx + hw, e = cy + hh;
      cad.SetView(a, b, c, e);
    }
    cad.SetViewPort();
    laid_out_ = true;
    Redraw();
  });
}

void GrafWindow::P_Resize() {
  if (!Loaded()) return;
  IgnoreScrollScope ignore(doc());
  LayoutCanvas();
}

void GrafWindow::xdrag_DragDrop(const std::string& target, const std::string& source, float X) {
  if (!base::EqualsNoCase(source, "xDrag")) return;
  float width = Pixels(P3D).Width;
  if (base::EqualsNoCase(target, "P3D")) {
    width = width - X - 20;
  } else if (base::EqualsNoCase(target, "P")) {
    const float scale_width = doc().Box ? doc().Box->ScaleWidth() : Pixels(P).Width;
    width = width + (scale_width - X) - 20;
  } else if (base::EqualsNoCase(target, "Flex1")) {
    width = width - X / Tpp() - 20;
  } else {
    return;
  }
  // A panel dragged to nothing (or past the window's edge) could not be dragged back.
  if (!(width >= 20) || width > InnerWidthPixels() - 20) return;
  const Rect p3d = Pixels(P3D);
  PlacePixels(P3D, p3d.Left, p3d.Top, width, p3d.Height);
  const Rect info = Pixels(PInfo);
  PlacePixels(PInfo, info.Left, info.Top, width, info.Height);
  Form_Resize();
}

void GrafWindow::cmds_Click(int Index) {
  workspace::PropHandler& panel = doc().Panel();
  if (Index == 0 || Index == 1) {
    panel.DrawMode = Index;
    panel.Draw();
    TV.Visible(false);
  } else if (Index == 2) {
    TV.Visible(true);
  }
}

void GrafWindow::Label2_MouseMove(int /*Button*/, int /*Shift*/, float X, float Y) {
  if (X > 4 || Y > 4) Label2.Visible(false);
}

// --- Seams ---------------------------------------------------------------------------------

void GrafWindow::SetSeam(const std::string& name, std::function<void()> fn) {
  seams_[name] = std::move(fn);
}

bool GrafWindow::RunSeam(const std::string& name) {
  auto it = seams_.find(name);
  if (it == seams_.end() || !it->second) return false;
  it->second();
  return true;
}

void GrafWindow::ModelListToRibbon() {
  program::Frame* frame = program::CurrentFrame();
  if (frame == nullptr) return;
  platform::CommandControl* combo = frame->Held.DtmCombo;
  if (combo == nullptr) return;
  const workspace::ModelList& list = doc().DtmCombo;
  combo->Clear();
  for (const std::string& item : list.items) combo->AddItem(item);
  combo->ListIndex(list.ListIndex + 1);
}

}  // namespace mdv::drawing_window
