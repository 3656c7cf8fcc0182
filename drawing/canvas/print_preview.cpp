// The print preview window: page layout, scale readout, commands, mouse and wheel.

#include "drawing/canvas/print_preview.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "base/words.h"
#include "drawing/canvas/capture_p.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/canvas/number_text.h"
#include "drawing/canvas/page_scale.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/print_dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/printer.h"

namespace mdv::drawing {

namespace {

constexpr float kPaperBottomGap = 30;  // pixels between the sheet and the window's bottom
constexpr float kShadowOffset = 6;
constexpr int kDockTopFlag = 0x100000;  // the toolbar's docking flag (kept as the tag)
// A kept page is laid again when it and the drawing's box overlap over this share of
// the smaller of the two (the product of the shares along x and y).
constexpr double kShownShare = 0.25;
// A page cuts the drawing when it leaves off more than this share of the drawing's
// larger side; papers differ when a side differs by more than this many millimetres.
constexpr double kCutTolerance = 0.005;
constexpr double kSamePaperMm = 0.5;
// The paper a fitted page leaves round the drawing, as File > Print's page does.
constexpr double kPageMarginMm = 12;

std::string F2(double v) { return FmtDecimals(v, 2, 1); }

platform::HostPrinter& ThePrinter() { return platform::Printer(); }

float TwipsX(float pixels) { return pixels * platform::Screen().TwipsPerPixelX(); }
float TwipsY(float pixels) { return pixels * platform::Screen().TwipsPerPixelY(); }
float PixelsY(float twips) { return twips / platform::Screen().TwipsPerPixelY(); }

}  // namespace

fPrintPreview::fPrintPreview()
    : Form("fPrintPreview"),
      Pic(*this, "Pic"),
      Shape1(*this, "Shape1", "Shape", -1),
      Timer1(*this, "Timer1"),
      ToolBar(*this, "ToolBar"),
      cmdPrint(*this, "cmdPrint"),
      cmdSetupPrinter(*this, "cmdSetupPrinter"),
      PicSurface(std::make_shared<platform::HeadlessPictureBox>(480, 680)) {
  Caption("Print Preview");
  Resize(TwipsX(inner_width_), TwipsY(inner_height_));
  Pic.Move(TwipsX(0), TwipsY(10), TwipsX(480), TwipsY(680));
  Pic.Surface(PicSurface.get());
  Shape1.BackColor(0x000000);  // the window-frame colour
  Timer1.Interval(100);
  Timer1.Enabled(false);
  ToolBar.Visible(false);
  cmdPrint.Caption("&Print");
  cmdPrint.Container(&ToolBar);
  cmdSetupPrinter.Caption("Prin&ter Setup");
  cmdSetupPrinter.Container(&ToolBar);

  Pic.MouseDown = [this](int b, int s, float x, float y) { Pic_MouseDown(b, s, x, y); };
  Pic.MouseMove = [this](int b, int s, float x, float y) { Pic_MouseMove(b, s, x, y); };
  Pic.MouseUp = [this](int b, int s, float x, float y) { Pic_MouseUp(b, s, x, y); };
  Timer1.TimerEvent = [this] { Timer1_Timer(); };
  cmdPrint.Click = [this] { cmdPrint_Click(); };
  cmdSetupPrinter.Click = [this] { cmdSetupPrinter_Click(); };
  CommandBars.Execute = [this](platform::CommandControl& c) { CommandBars_Execute(c); };
}

fPrintPreview::~fPrintPreview() = default;

void fPrintPreview::UseSurface(std::shared_ptr<platform::HeadlessPictureBox> surface) {
  if (!surface) {
    surface = std::make_shared<platform::HeadlessPictureBox>(PicSurface->PixelWidth(),
                                                             PicSurface->PixelHeight());
  }
  PicSurface = std::move(surface);
  Pic.Surface(PicSurface.get());
  if (canvas_ && !canvas_->PrinterOn()) canvas_->Init(PicSurface);  // drawn again at the next layout
}

void fPrintPreview::ClientResized(float width, float height) {
  inner_width_ = width;
  inner_height_ = height;
  if (Loaded()) Form_Resize();
}

// ---- Facade calls --------------------------------------------------------------------

void fPrintPreview::InitLanguage(const std::string& Language) {
  language_ = Language;
  LoadLanguage();
}

void fPrintPreview::Init(std::shared_ptr<Plandrix> canvas, double ExtMinX, double ExtMinY,
                         double ExtMaxX, double ExtMaxY, double xmin, double ymin, double xmax,
                         double ymax, const std::string& /*Language*/, double& ScaleStep) {
  Load();  // touching Pic loads the window
  canvas_ = std::move(canvas);
  canvas_->BackColor(0xFFFFFF);
  canvas_->Init(PicSurface);
  float vx0 = 20, vy0 = 20;
  float vx1 = PicSurface->ScaleWidth() - 40, vy1 = PicSurface->ScaleHeight() - 40;
  canvas_->SetBoxViewPort(vx0, vy0, vx1, vy1);
  canvas_->SetBoxWindow(xmin, ymin, xmax, ymax);
  scale_step_ = ScaleStep;
  capture_box_[0] = ExtMinX;
  capture_box_[1] = ExtMinY;
  capture_box_[2] = ExtMaxX;
  capture_box_[3] = ExtMaxY;
  shown_box_[0] = xmin;
  shown_box_[1] = ymin;
  shown_box_[2] = xmax;
  shown_box_[3] = ymax;
}

void fPrintPreview::BindDialog(std::shared_ptr<cDialog> dialog) { dialog_ = std::move(dialog); }

void fPrintPreview::Windowed(bool maximised) {
  window_state_ = maximised ? 2 : 0;
  OnChanged().Notify();
}

// ---- Texts and bars --------------------------------------------------------------------

void fPrintPreview::LoadLanguage() {
  struct Texts {
    const char* title;
    const char* portrait;
    const char* landscape;
    const char* orientation;
    const char* scale;
    const char* print;
    const char* setup;
    const char* exit;
  };
  static const Texts kItalian{"Anteprima di Stampa", "Verticale", "Orizzontale", "Orientamento",
                              "&Scala", "&Stampa", "&Imposta", "Esci"};
  static const Texts kRomanian{"Previzualizare imprimare", "Verticala", "Orizontala",
                               "Orientare", "&Scara", "Printeaza", "Seteaza", "Exit"};
  static const Texts kSpanish{"Vista preliminar", "Vertical", "Horizontal", "Orientación",
                              "&Escala", "&Imprimir", "& Set", "Exit"};
  const std::string& c = language_;
  const Texts* t = (c == "IT" || c == "ITA") ? &kItalian
                   : c == "RO"               ? &kRomanian
                   : (c == "ES" || c == "SPA") ? &kSpanish
                                               : nullptr;
  if (t != nullptr) {
    TitleText = t->title;
    PortraitText = t->portrait;
    LandscapeText = t->landscape;
    OrientationText = t->orientation;
    ScaleText = t->scale;
    PrintText = t->print;
    SetupText = t->setup;
    ExitText = t->exit;
  } else {
    // Any other code is the program's own language: its words, English without one.
    using base::Word;
    TitleText = base::Say(Word::kPreviewTitle);
    PortraitText = base::Say(Word::kPortrait);
    LandscapeText = base::Say(Word::kLandscape);
    OrientationText = base::Say(Word::kOrientation);
    ScaleText = base::Say(Word::kScaleButton);
    PrintText = base::Say(Word::kPrintButton);
    SetupText = base::Say(Word::kSetButton);
    ExitText = base::Say(Word::kExit);
  }
  FixedScaleText = "1:1000";
}

platform::CommandControl& fPrintPreview::AddBarControl(platform::CommandBarControls& controls,
                                                       platform::CommandType kind, int id) {
  return controls.Add(kind, id, "");
}

void fPrintPreview::CreateToolbar() {
  platform::CommandBarControls& bar = CommandBars.QuickAccess();
  bar.Clear();
  using platform::CommandType;
  auto add = [&](CommandType kind, int id, const std::string& caption) -> platform::CommandControl& {
    platform::CommandControl& c = AddBarControl(bar, kind, id);
    c.Caption(caption);
    c.Tag(std::to_string(kDockTopFlag));
    return c;
  };
  add(CommandType::kButton, kPreviewOrientationLabel, OrientationText).IconId(0);
  platform::CommandControl& orientation = add(CommandType::kComboBox, kPreviewOrientation, "");
  orientation.IconId(0);
  orientation.AddItem(PortraitText);
  orientation.AddItem(LandscapeText);
  orientation.ListIndex(ThePrinter().Orientation() == platform::PageOrientation::kPortrait ? 1
                                                                                            : 2);
  // A picture's units are its pixels: no scale on paper means anything for it.
  add(CommandType::kButton, kPreviewScale, ScaleText).Enabled(!PictureFitted());
  add(CommandType::kButton, kPreviewFixedScale, FixedScaleText).Enabled(!PictureFitted());
  add(CommandType::kButton, kPreviewSetup, SetupText);
  add(CommandType::kButton, kPreviewPrinterLabel, SetupText).IconId(0);
  add(CommandType::kButton, kPreviewPrint, PrintText);
  add(CommandType::kButton, kPreviewExit, ExitText);
}

void fPrintPreview::ResetPopupmenu() {
  platform::ContextMenu* menu = CommandBars.FindContextMenu(kPreviewPopupMenu);
  if (menu == nullptr) menu = &CommandBars.AddContextMenu(kPreviewPopupMenu, "Popup");
  menu->controls.Clear();
  using platform::CommandType;
  platform::CommandControl& fixed = AddBarControl(menu->controls, CommandType::kButton, kPreviewFixedScale);
  fixed.Caption(FixedScaleText);
  fixed.Enabled(!PictureFitted());
  AddBarControl(menu->controls, CommandType::kButton, kPreviewPrint).Caption(PrintText);
  AddBarControl(menu->controls, CommandType::kButton, kPreviewExit).Caption(ExitText);
}

void fPrintPreview::CreateStatusbar() {
  CommandBars.StatusBarVisible(true);
  CommandBars.AddPane(1).Width(128);
  CommandBars.AddPane(kPreviewScalePane);
  CommandBars.AddPane(kPreviewPointerPane);
  CommandBars.AddPane(0);  // stretches over the spare width
  std::string version = canvas_ ? canvas_->UT_DLLVersion() : Plandrix().UT_DLLVersion();
  version = version.substr(0, version.find(' '));
  CommandBars.AddPane(kPreviewVersionPane).Text(version);
  const auto& panes = CommandBars.Panes();
  for (std::size_t i = 1; i < panes.size(); ++i) {
    panes[i]->TextColor(0x808080);
  }
}

void fPrintPreview::SetPane(int id, std::string text) {
  if (platform::StatusPane* pane = CommandBars.FindPane(id)) pane->Text(std::move(text));
}

// ---- Events ----------------------------------------------------------------------------

void fPrintPreview::Form_Load() {
  CreateToolbar();
  CreateStatusbar();
  Caption(TitleText);
}

void fPrintPreview::Form_Resize() {
  try {
    ResizePaper();
  } catch (const base::Error&) {
    // a page the printer cannot give, or a window too small for a sheet: nothing shown
  }
}

void fPrintPreview::Form_Activate() {
  if (activated_) return;
  activated_ = true;
  Form_Resize();  // the first showing lays the page out
  if (PictureFitted()) return;
  try {
    if (canvas_ && canvas_->InvertOrigin()) Adatta(true);
    // The forced scale is applied once, when the window first shows.
    if (ForceScale && canvas_) {
      PageScaleState& s = SharedPageScale();
      s.PageScale = ForcedScale;
      s.PageOriginX = ForcedOriginX;
      s.PageOriginY = ForcedOriginY;
      ApplyScale();
      ShowScale();
      s.KeepScale(Page);
    }
  } catch (const base::Error&) {
  }
}

void fPrintPreview::Timer1_Timer() { Timer1.Enabled(false); }

void fPrintPreview::CommandBars_Execute(platform::CommandControl& control) {
  switch (control.Id()) {
    case kPreviewOrientation: ApplyOrientation(); break;
    case kPreviewScale: ChooseScale(); break;
    case kPreviewFixedScale: Adatta(false); break;
    case kPreviewSetup: SetupPrinter(); break;
    case kPreviewPrint:
      try {
        cmdPrint_Click();
      } catch (const base::Error& e) {
        platform::Host().MessageBox(e.description(), platform::kMbCritical, TitleText);
      }
      break;
    case kPreviewExit: Unload(); break;
    default: break;
  }
}

// ---- Page --------------------------------------------------------------------------------

void fPrintPreview::ZoomToScale() {
  PageScaleState& s = SharedPageScale();
  canvas_->PrinterOn(true);
  try {
    canvas_->ZoomScale(s.PageScale, s.PageOriginX, s.PageOriginY, UnitMm());
  } catch (...) {
    canvas_->PrinterOn(false);
    throw;
  }
  canvas_->PrinterOn(false);
}

void fPrintPreview::ApplyScale() {
  ZoomToScale();
  canvas_->Cls();
  canvas_->Refresh();
}

namespace {

// The part of the shorter of two spans that lies on the other: 1 for a span of no
// length within the other, 0 apart.
double SpanShare(double a0, double a1, double b0, double b1) {
  const double lo = std::max(a0, b0), hi = std::min(a1, b1);
  if (!(hi >= lo)) return 0;
  const double shorter = std::min(a1 - a0, b1 - b0);
  return shorter > 0 ? (hi - lo) / shorter : 1;
}

}  // namespace

bool fPrintPreview::PageShowsDrawing(double xmin, double ymin, double xmax, double ymax) const {
  const double* box = capture_box_;  // xmin, ymin, xmax, ymax
  if (!(box[0] <= box[2] && box[1] <= box[3])) return true;  // nothing captured to judge by
  const double share = SpanShare(xmin, xmax, box[0], box[2]) * SpanShare(ymin, ymax, box[1], box[3]);
  return share >= kShownShare && PageShowsAnyDrawing(xmin, ymin, xmax, ymax);
}

bool fPrintPreview::PageShowsAnyDrawing(double xmin, double ymin, double xmax, double ymax) const {
  const double* box = capture_box_;
  if (!(box[0] <= box[2] && box[1] <= box[3])) return true;
  return CaptureMeets(xmin, ymin, xmax, ymax);
}

double fPrintPreview::UnitMm() const {
  const double unit = SharedPageScale().UnitToMillimetres;
  return GroundX > 0 ? unit * GroundX : unit;
}

void fPrintPreview::PaperMm(double& width, double& height) const {
  platform::HostPrinter& printer = ThePrinter();
  const std::int16_t mode = printer.ScaleMode();
  printer.ScaleMode(platform::kScaleTwips);
  width = printer.ScaleX(printer.Width(), platform::kScaleTwips, platform::kScaleMillimetres);
  height = printer.ScaleY(printer.Height(), platform::kScaleTwips, platform::kScaleMillimetres);
  printer.ScaleMode(mode);
}

void fPrintPreview::CentredOrigin(double scale, double cx, double cy, double& ox, double& oy) {
  canvas_->PrinterOn(true);
  try {
    canvas_->ZoomScale(scale, 0, 0, UnitMm());
  } catch (...) {
    canvas_->PrinterOn(false);
    throw;
  }
  canvas_->PrinterOn(false);
  double v[4] = {};
  canvas_->GetCurrentView(v[0], v[1], v[2], v[3]);
  ox = cx - (v[2] - v[0]) / 2;
  oy = cy - (v[3] - v[1]) / 2;
}

bool fPrintPreview::DrawingBox(double (&box)[4]) const {
  const double* c = capture_box_;
  const double* v = shown_box_;
  const bool captured = c[0] <= c[2] && c[1] <= c[3];
  const bool shown = v[0] < v[2] && v[1] < v[3];
  if (!captured && !shown) return false;
  for (int k = 0; k < 4; ++k) box[k] = captured ? c[k] : v[k];
  if (captured && shown) {
    // What the caller showed of the drawing; the whole drawing when it showed none.
    const double b[4] = {std::max(c[0], v[0]), std::max(c[1], v[1]), std::min(c[2], v[2]),
                         std::min(c[3], v[3])};
    if (b[0] <= b[2] && b[1] <= b[3]) std::copy(b, b + 4, box);
  }
  return true;
}

bool fPrintPreview::PageCutsDrawing(double xmin, double ymin, double xmax, double ymax) const {
  double b[4] = {};
  if (!DrawingBox(b)) return false;
  // A scale rounded to a whole number trims a fitted page by a hair.
  const double tolerance = kCutTolerance * std::max(b[2] - b[0], b[3] - b[1]);
  return xmin > b[0] + tolerance || ymin > b[1] + tolerance || xmax < b[2] - tolerance ||
         ymax < b[3] - tolerance;
}

void fPrintPreview::FitPage() {
  double box[4] = {shown_box_[0], shown_box_[1], shown_box_[2], shown_box_[3]};
  if (!(box[0] < box[2] && box[1] < box[3])) return;
  // The scale's labels and the legend lie round the extents, beyond what the caller
  // showed: at national-grid coordinates the fitted sheet cut "5188360" to "88360" and
  // lost the legend. The captured drawing comes in whole when the view shows its middle.
  const double* c = capture_box_;
  if (c[0] <= c[2] && c[1] <= c[3]) {
    const double cx = c[0] + (c[2] - c[0]) / 2, cy = c[1] + (c[3] - c[1]) / 2;
    if (cx >= box[0] && cx <= box[2] && cy >= box[1] && cy <= box[3]) {
      box[0] = std::min(box[0], c[0]);
      box[1] = std::min(box[1], c[1]);
      box[2] = std::max(box[2], c[2]);
      box[3] = std::max(box[3], c[3]);
    }
  }
  double pw = 0, ph = 0;
  PaperMm(pw, ph);
  const double inner_w = pw - 2 * kPageMarginMm, inner_h = ph - 2 * kPageMarginMm;
  if (!(inner_w > 0 && inner_h > 0)) return;
  const double per_mm = std::max((box[2] - box[0]) / inner_w, (box[3] - box[1]) / inner_h);
  if (!(per_mm > 0) || !std::isfinite(per_mm)) return;
  const double mx = box[0] + (box[2] - box[0]) / 2, my = box[1] + (box[3] - box[1]) / 2;
  double v[4] = {mx - per_mm * pw / 2, my - per_mm * ph / 2, mx + per_mm * pw / 2, my + per_mm * ph / 2};
  canvas_->SetView(v[0], v[1], v[2], v[3]);
  canvas_->SetViewPort();
}

bool fPrintPreview::UseKeptPage() {
  PageScaleState& s = SharedPageScale();
  const KeptPage kept = s.KeptOf(Page);
  if (kept.Scale == 0) return false;
  const double unit = s.UnitToMillimetres;
  s.RestoreKeptScale(Page);
  try {
    // Kept on another paper or orientation, its corner would cut the drawing: the scale
    // stays, centred on the drawing.
    double pw = 0, ph = 0, box[4] = {};
    PaperMm(pw, ph);
    if (kept.PaperWidthMm > 0 &&
        (std::fabs(pw - kept.PaperWidthMm) > kSamePaperMm ||
         std::fabs(ph - kept.PaperHeightMm) > kSamePaperMm) &&
        DrawingBox(box)) {
      CentredOrigin(s.PageScale, box[0] + (box[2] - box[0]) / 2, box[1] + (box[3] - box[1]) / 2,
                    s.PageOriginX, s.PageOriginY);
    }
    ZoomToScale();
    double v[4] = {};
    canvas_->GetCurrentView(v[0], v[1], v[2], v[3]);
    if (PageShowsDrawing(v[0], v[1], v[2], v[3])) {
      s.ScaleAccepted = 1;
      page_chosen_ = true;
      return true;
    }
  } catch (const base::Error&) {
    // a kept page the sheet cannot show: the extents instead
  }
  s.UnitToMillimetres = unit;
  canvas_->Zoom(VIEW_ZOOM_EXTENTS);
  FitPage();
  return false;
}

void fPrintPreview::RedrawPage() {
  canvas_->Cls();
  canvas_->Refresh();
  DrawPrePrintPreview();
  ShowScale();
}

void fPrintPreview::ResizePaper() {
  if (!canvas_) return;
  platform::HostPrinter& printer = ThePrinter();
  printer.ScaleMode(platform::kScalePixels);
  const float W = printer.ScaleWidth();
  const float H = printer.ScaleHeight();
  const float top = PixelsY(Pic.Top());
  const float height = std::floor(inner_height_ - top - kPaperBottomGap);
  const float width = std::floor(height * W / H);
  if (!(height >= 1 && width >= 1)) throw base::Error(380);
  const float left = std::floor((inner_width_ - width) / 2);
  PicSurface->SetSize(static_cast<int>(width), static_cast<int>(height));
  Pic.Move(TwipsX(left), Pic.Top(), TwipsX(width), TwipsY(height));
  PicSurface->ScaleMode(platform::kScalePixels);
  Shape1.Move(TwipsX(left + kShadowOffset), TwipsY(top + kShadowOffset), TwipsX(width),
              TwipsY(height));

  canvas_->Init(PicSurface);
  float vx0 = 0, vy0 = 0, vx1 = PicSurface->ScaleWidth(), vy1 = PicSurface->ScaleHeight();
  canvas_->SetBoxViewPort(vx0, vy0, vx1, vy1);
  double paper_w = 0, paper_h = 0;
  PaperMm(paper_w, paper_h);
  canvas_->SheetMmPerPixel = paper_w / PicSurface->ScaleWidth();
  canvas_->Zoom(VIEW_ZOOM_EXTENTS);
  if (!PictureFitted()) FitPage();
  page_chosen_ = false;
  // The kept page is laid again only over a drawing it shows: kept from a drawing
  // elsewhere (another survey) it gave a white sheet and a white printed page.
  if (!PictureFitted()) UseKeptPage();
  canvas_->Cls();
  canvas_->Refresh();
  DrawPrePrintPreview();
  ShowScale();
  if (platform::CommandControl* label = CommandBars.FindControl(kPreviewPrinterLabel)) {
    using base::Word;
    label->Caption(base::Say(Word::kPrinterLabel) + " " + printer.DeviceName() + "     " +
                   base::Say(Word::kColourEnable) + " " +
                   base::Say(printer.ColorMode() == 2 ? Word::kColour : Word::kMonochrome));
  }
}

void fPrintPreview::ShowScale() {
  PageScaleState& s = SharedPageScale();
  if (s.UnitName.empty()) {
    s.UnitName = "mt";
    s.UnitToMillimetres = 1000;
  }
  platform::HostPrinter& printer = ThePrinter();
  printer.ScaleMode(platform::kScaleTwips);
  const double wmm =
      printer.ScaleX(printer.Width(), platform::kScaleTwips, platform::kScaleMillimetres);
  s.PageWidthMm = wmm;
  s.PageHeightMm =
      printer.ScaleY(printer.Height(), platform::kScaleTwips, platform::kScaleMillimetres);
  if (PictureFitted()) {
    // The drawing's scale and origin in the shared state are left to the drawing.
    SetPane(kPreviewScalePane, base::Say(base::Word::kPictureFitted));
  } else {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    canvas_->GetCurrentView(xmin, ymin, xmax, ymax);
    s.PageScale = std::nearbyint((xmax - xmin) / wmm * UnitMm());
    s.PageOriginX = xmin;
    s.PageOriginY = ymin;
    std::string scale = base::Say(base::Word::kPageScale) + FmtDecimals(s.PageScale, 0, 1);
    // A section's relief is drawn taller than its length: its own scale, as on its sheet.
    if (GroundX > 0 && GroundY > 0) {
      scale += " " + base::Say(base::Word::kPageVerticalScale) +
               FmtDecimals(std::nearbyint(s.PageScale * GroundY / GroundX), 0, 1);
    }
    SetPane(kPreviewScalePane, scale + " " + base::Say(base::Word::kPageOrigin) + " " +
                                   FmtDecimals(xmin, 3, 1) + "  " + FmtDecimals(ymin, 3, 1));
  }
  printer.ScaleMode(platform::kScalePixels);
  PicSurface->ScaleMode(platform::kScalePixels);
}

void fPrintPreview::DrawPrePrintPreview() {
  if (!dialog_) return;
  platform::HostPrinter& printer = ThePrinter();
  const std::int16_t kept = printer.ScaleMode();
  printer.ScaleMode(platform::kScaleCharacters);
  // A picture box has no character scale of its own: a character cell is 120 twips
  // across and 240 down on the screen.
  const float cell_x = 120 / platform::Screen().TwipsPerPixelX();
  const float cell_y = 240 / platform::Screen().TwipsPerPixelY();
  const float pic_chars = static_cast<float>(PicSurface->PixelWidth()) / cell_x;
  const float ratio = pic_chars > 0 ? printer.ScaleWidth() / pic_chars : 1;
  printer.ScaleMode(kept);
  const platform::gdi::HDC dc = PicSurface->hDC();
  const std::int32_t n = dialog_->PrePrintCount();
  for (std::int32_t i = 1; i <= n; ++i) {
    std::string kind, text, font;
    float size = 0, x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    dialog_->GetPPData(i, kind, text, font, size, x, y, x1, y1, x2, y2);
    if (kind == "txt") {
      PicSurface->FontName(font);
      PicSurface->FontSize(size / ratio);
      platform::gdi::SetBkMode(dc, platform::gdi::TRANSPARENT);
      platform::gdi::TextOut(dc, static_cast<int>(std::lround(x * cell_x)),
                             static_cast<int>(std::lround(y * cell_y)), text);
    } else if (kind == "lin") {
      PicSurface->Line(x1 * cell_x, y1 * cell_y, x2 * cell_x, y2 * cell_y,
                       platform::LineShape::kSegment, 0);
    }
  }
  PicSurface->ScaleMode(platform::kScalePixels);
  PicSurface->Refresh();
}

// ---- Commands --------------------------------------------------------------------------

void fPrintPreview::ApplyOrientation() {
  try {
    platform::CommandControl* combo = CommandBars.FindControl(kPreviewOrientation);
    if (combo == nullptr) return;
    platform::HostPrinter& printer = ThePrinter();
    const auto wanted = combo->ListIndex() == 1 ? platform::PageOrientation::kPortrait
                                                : platform::PageOrientation::kLandscape;
    if (printer.Orientation() == wanted) return;
    printer.Orientation(wanted);
    ResizePaper();
  } catch (const base::Error&) {
  }
}

void fPrintPreview::ChooseScale() {
  if (PictureFitted()) return;
  try {
    PageScaleState& s = SharedPageScale();
    // A section's box in metres of ground, which its scale is now given in.
    const double gx = GroundX > 0 ? GroundX : 1, gy = GroundX > 0 && GroundY > 0 ? GroundY : 1;
    s.CaptureBox.MaxCorner = {capture_box_[2] * gx, capture_box_[3] * gy, 0, 0};
    s.CaptureBox.MinCorner = {capture_box_[0] * gx, capture_box_[1] * gy, 0, 0};
    s.ScaleAccepted = -1;
    const double scale = s.PageScale, ox = s.PageOriginX, oy = s.PageOriginY;
    fScale window;
    window.SetLang(language_, scale_step_);
    platform::Host().ShowForm(window, true);
    if (s.ScaleAccepted == -1) return;
    // A new scale with the origin left as it was grew or shrank the page from its
    // corner, off the drawing: it keeps the middle of the sheet, as 1:1000 does. An
    // origin the user typed is the user's.
    const auto shown = [](double v) { return FmtDecimals(v, 3, 1); };  // as the boxes show it
    if (s.PageScale != scale && shown(s.PageOriginX) == shown(ox) &&
        shown(s.PageOriginY) == shown(oy) && s.PageScale > 0) {
      double v[4] = {};
      canvas_->GetCurrentView(v[0], v[1], v[2], v[3]);
      CentredOrigin(s.PageScale, v[0] + (v[2] - v[0]) / 2, v[1] + (v[3] - v[1]) / 2,
                    s.PageOriginX, s.PageOriginY);
    }
    page_chosen_ = true;
    ApplyScale();
    ShowScale();
    s.KeepScale(Page);
  } catch (const base::Error&) {
  }
}

void fPrintPreview::Adatta(bool AtOrigin) {
  if (PictureFitted()) return;
  try {
    PageScaleState& s = SharedPageScale();
    double ox = 0, oy = 0;
    if (!AtOrigin) {
      // The page keeps the middle of what the sheet shows: at survey coordinates world
      // (0, 0) is far from any drawing, and a page there is blank. The page's size at
      // 1:1000 is the window the scale gives, wherever it lies.
      double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
      canvas_->GetCurrentView(xmin, ymin, xmax, ymax);
      CentredOrigin(1000, (xmin + xmax) / 2, (ymin + ymax) / 2, ox, oy);
      page_chosen_ = true;
    }
    s.PageScale = 1000;
    s.PageOriginX = ox;
    s.PageOriginY = oy;
    ApplyScale();
    ShowScale();
    s.KeepScale(Page);
  } catch (const base::Error&) {
  }
}

void fPrintPreview::SetupPrinter() {
  fSetupPrinter window;
  window.Load();
  window.Init(language_);
  platform::Host().ShowForm(window, true);
  // The orientation box shows what the set-up left on the printer.
  if (platform::CommandControl* combo = CommandBars.FindControl(kPreviewOrientation)) {
    combo->ListIndex(ThePrinter().Orientation() == platform::PageOrientation::kPortrait ? 1 : 2);
  }
  Form_Resize();
}

void fPrintPreview::cmdPrint_Click() {
  PageScaleState& s = SharedPageScale();
  if (canvas_) {
    // A page dragged or scaled off the drawing would print white: said first.
    double v[4] = {};
    canvas_->GetCurrentView(v[0], v[1], v[2], v[3]);
    // Nothing captured (an empty project, an empty 3D scene) prints a white page too.
    const double* box = capture_box_;
    const bool captured = box[0] <= box[2] && box[1] <= box[3];
    const bool white = !captured || !PageShowsAnyDrawing(v[0], v[1], v[2], v[3]);
    // A page that leaves part of the drawing off is said as well: a kept page on the
    // other orientation printed a section without its ground line, unasked.
    const bool cut = !white && !PictureFitted() && PageCutsDrawing(v[0], v[1], v[2], v[3]);
    if ((white || cut) &&
        platform::Host().MessageBox(
            base::Say(white ? base::Word::kPageWithoutDrawing : base::Word::kPageCutsDrawing),
            platform::kMbYesNo + platform::kMbExclamation, TitleText) != platform::kMbResYes) {
      return;
    }
  }
  // The page printed comes back on the sheet afterwards; it stays for later previews
  // only when the user chose it: a page the preview laid out itself, kept, was laid
  // over the other orientation from its corner and cut the drawing.
  const KeptPage printed{s.PageScale,        s.PageOriginX,  s.PageOriginY,
                         s.UnitToMillimetres, s.PageWidthMm, s.PageHeightMm};
  const bool chosen = page_chosen_;
  if (!PictureFitted() && chosen) s.KeepScale(Page);
  {
    fPrint window;
    platform::Host().ShowForm(window, true);
  }
  if (!s.PrintConfirmed) return;
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  platform::HostPrinter& printer = ThePrinter();
  const bool rulers = canvas_->ShowRulers;
  // Whatever happens on the page, the screen gets its pointer, the canvas its sheet and
  // rulers, and every canvas the shared switches back.
  auto restore = [&] {
    canvas_->PrinterOn(false);
    canvas_->PrintMonoChrome(false);
    canvas_->ShowRulers = rulers;
    Form_Resize();
    platform::Host().SetCursor(platform::Cursor::kDefault);
  };
  try {
    printer.ScaleMode(platform::kScalePixels);
    float x1 = printer.Width() * printer.ScaleX(1, platform::kScaleTwips, platform::kScalePixels);
    float y1 = printer.Height() * printer.ScaleY(1, platform::kScaleTwips, platform::kScalePixels);
    // The canvas keeps the printer as long as it is bound to it; the printer lives on.
    canvas_->Init(std::shared_ptr<platform::HostSurface>(std::shared_ptr<void>(), &printer));
    canvas_->SheetMmPerPixel = 0;  // paper itself: the printer's own millimetres
    canvas_->BackColor(0xFFFFFF);
    canvas_->PrinterOn(true);
    float x0 = 0, y0 = 0;
    canvas_->SetBoxViewPort(x0, y0, x1, y1);
    canvas_->SetViewPort();
    canvas_->ShowRulers = false;
    canvas_->Cls();
    canvas_->PrintMonoChrome(s.PrintMonochrome);
    canvas_->BindDialog(dialog_);
    canvas_->Refresh();
    canvas_->PrinterOn(false);
    canvas_->PrintMonoChrome(false);
    printer.EndDoc();
  } catch (...) {
    printer.KillDoc();
    restore();
    throw;
  }
  restore();  // a picture is fitted to the sheet again there
  if (PictureFitted()) return;
  s.PageScale = printed.Scale;
  s.PageOriginX = printed.OriginX;
  s.PageOriginY = printed.OriginY;
  s.UnitToMillimetres = printed.UnitToMillimetres;
  s.ScaleAccepted = 1;
  ApplyScale();
  ShowScale();
  page_chosen_ = chosen;
}

// ---- Mouse and wheel ---------------------------------------------------------------

void fPrintPreview::Pic_MouseDown(int /*Button*/, int /*Shift*/, float X, float Y) {
  if (!canvas_) return;
  canvas_->tmpSx = X;
  canvas_->tmpBx = X;
  canvas_->tmpSy = Y;
  canvas_->tmpBy = Y;
}

void fPrintPreview::Pic_MouseMove(int Button, int /*Shift*/, float X, float Y) {
  if (!canvas_) return;
  PageScaleState& s = SharedPageScale();
  platform::HostPrinter& printer = ThePrinter();
  try {
    const double wx = canvas_->xPixToPt(X);
    const double wy = canvas_->yPixToPt(Y);
    const double mx = printer.ScaleX(1, platform::kScaleTwips, platform::kScaleMillimetres);
    const double my = printer.ScaleY(1, platform::kScaleTwips, platform::kScaleMillimetres);
    const double page_w = printer.Width() * mx;
    const double page_h = printer.Height() * my;
    const double px = X * page_w / PicSurface->ScaleWidth();
    const double py = page_h - Y * page_h / PicSurface->ScaleHeight();
    const std::string paper = "mm.:  X: " + F2(px) + " Y: " + F2(py);
    // A picture's pixels are no place on the ground: the paper's position alone.
    SetPane(kPreviewPointerPane, PictureFitted() ? paper
                                                 : s.UnitName + ". X: " + F2(wx) + " Y: " +
                                                       F2(wy) + "    " + paper);
  } catch (const base::Error&) {
    // no view yet: the pointer has no world position
  }
  printer.ScaleMode(platform::kScalePixels);
  if ((Button == 1 || Button == 4 || Button == 2) && !PictureFitted()) {
    if (Button == 2) {
      canvas_->DinamicZoom(canvas_->tmpSy, Y);
    } else {
      canvas_->DinamicPAN(canvas_->tmpBx, canvas_->tmpBy, X, Y);
    }
    RedrawPage();
    s.KeepScale(Page);
    page_chosen_ = true;
  }
  if (Button != 0) {
    canvas_->tmpBx = X;
    canvas_->tmpBy = Y;
  }
}

void fPrintPreview::Pic_MouseUp(int Button, int /*Shift*/, float /*X*/, float /*Y*/) {
  if (Button != 2) return;
  ResetPopupmenu();
  CommandBars.ShowContextMenu(kPreviewPopupMenu);
}

void fPrintPreview::WheelCatcher1_MouseScroll(std::int32_t& /*MouseKeys*/,
                                              std::int32_t& Rotation, std::int32_t& /*X*/,
                                              std::int32_t& /*Y*/, std::int32_t& ControlHWnd) {
  if (!canvas_) return;
  try {
    if (ControlHWnd == PicSurface->hWnd() && !PictureFitted()) {
      canvas_->Zoom(Rotation >= 1 ? VIEW_ZOOM_IN : VIEW_ZOOM_OUT);
      page_chosen_ = true;  // not kept here, but Print keeps it
    }
    RedrawPage();
  } catch (const base::Error&) {
  }
}

}  // namespace mdv::drawing
