#pragma once
// fPrintPreview: the print preview as a form model. One sheet of the current printer's
// paper (Pic, a picture box in pixels, with Shape1 as its drop shadow) shows a clone of
// the caller's canvas at a paper scale 1:N kept in the page-scale state. The toolbar
// "Standard" is the command bars' quick-access bar, the context bar "Popup" a context
// menu, the status bar the panes 1, 2 (scale), 3 (pointer), 0 and 88 (version).
//
// The view gives Pic its surface (PicSurface), reports the inner size of the window in
// pixels (ClientResized) and forwards the wheel (WheelCatcher1_MouseScroll). Headless,
// Pic is a HeadlessPictureBox and the window 1024 x 740 pixels.

#include <cstdint>
#include <memory>
#include <string>

#include "drawing/canvas/page_scale.h"
#include "platform/command_bars.h"
#include "platform/forms.h"

namespace mdv::platform {
class HeadlessPictureBox;
}

namespace mdv::drawing {

class Plandrix;
class cDialog;

// Command ids of the window's bars.
enum PreviewCommand : int {
  kPreviewPrint = 99,
  kPreviewOrientationLabel = 100,
  kPreviewOrientation = 102,
  kPreviewScale = 103,
  kPreviewSetup = 104,
  kPreviewPrinterLabel = 105,
  kPreviewExit = 107,
  kPreviewFixedScale = 109,
};
inline constexpr int kPreviewPopupMenu = 5;  // the context bar "Popup"
inline constexpr int kPreviewScalePane = 2;
inline constexpr int kPreviewPointerPane = 3;
inline constexpr int kPreviewVersionPane = 88;
inline constexpr std::int32_t kPreviewBackColor = 0xE8BD9C;  // RGB(156, 189, 232)

class fPrintPreview : public platform::Form {
 public:
  fPrintPreview();
  ~fPrintPreview() override;

  platform::PictureBox Pic;
  platform::Label Shape1;  // the sheet's shadow
  platform::Timer Timer1;
  platform::Frame ToolBar;  // hidden; holds the two old buttons
  platform::CommandButton cmdPrint;
  platform::CommandButton cmdSetupPrinter;
  platform::CommandBars CommandBars;

  // Pic's raster; a view puts its drawing box's here (UseSurface) and, when it goes, a
  // headless one back, with the canvas moved over to it.
  std::shared_ptr<platform::HeadlessPictureBox> PicSurface;
  void UseSurface(std::shared_ptr<platform::HeadlessPictureBox> surface);

  // The window's inner area in pixels and its state (2 maximised, 0 normal).
  float ScaleWidth() const { return inner_width_; }
  float ScaleHeight() const { return inner_height_; }
  // The view's report of a new inner size: lays the page out when loaded.
  void ClientResized(float width, float height);
  int WindowState() const { return window_state_; }

  // Whose kept page the window lays out and keeps; set by the facade before Init. A
  // picture's page is always the picture fitted to the sheet: no scale, no pan, no zoom.
  PageKind Page = PageKind::kDrawing;
  // Sections: metres of ground per world unit across and up (0: the user's unit). The
  // scale readout, the scale window and 1:1000 then speak of the ground on the paper,
  // as the section's own sheet does; the readout adds the vertical scale.
  double GroundX = 0;
  double GroundY = 0;

  // Set by the facade for a forced scale; honoured at the first activation.
  bool ForceScale = false;
  double ForcedScale = 0;
  double ForcedOriginX = 0;
  double ForcedOriginY = 0;

  // ---- Called by the facade, in this order ---------------------------------------------
  void InitLanguage(const std::string& Language);
  // Clones nothing itself: `canvas` is the clone the window draws with and keeps.
  void Init(std::shared_ptr<Plandrix> canvas, double ExtMinX, double ExtMinY, double ExtMaxX,
            double ExtMaxY, double xmin, double ymin, double xmax, double ymax,
            const std::string& Language, double& ScaleStep);
  void BindDialog(std::shared_ptr<cDialog> dialog);
  void Windowed(bool maximised);
  // A word on what is previewed, in the status bar's stretching pane.
  void ShowNote(const std::string& text) { SetPane(0, text); }

  // ---- The window's own procedures ----------------------------------------------------
  // Captions of the language code: "IT"/"ITA", "RO", "ES"/"SPA"; any other code is the
  // program's language, whose words (base::Say) are English without a program.
  void LoadLanguage();
  platform::CommandControl& AddBarControl(platform::CommandBarControls& controls,
                                          platform::CommandType kind, int id);
  void CreateToolbar();
  void ResetPopupmenu();
  void CreateStatusbar();
  void ResizePaper();
  void ShowScale();
  // 1:1000: with the page's lower-left corner at world (0, 0) (the first showing of a
  // canvas with InvertOrigin), else around the middle of the view the sheet shows.
  void Adatta(bool AtOrigin = false);
  void ApplyOrientation();
  void ChooseScale();
  void SetupPrinter();
  // The pre-print texts and lines on the sheet, in character units of Pic.
  void DrawPrePrintPreview();
  // Prints the page, after asking when none of the drawing lies on it or when the page
  // cuts the drawing. The page is kept only when the user chose it. The printer, the
  // canvas and the shared switches are put back on every way out; a failed page is
  // discarded and the error raised.
  void cmdPrint_Click();
  void cmdSetupPrinter_Click() { SetupPrinter(); }

  void Pic_MouseDown(int Button, int Shift, float X, float Y);
  void Pic_MouseMove(int Button, int Shift, float X, float Y);
  void Pic_MouseUp(int Button, int Shift, float X, float Y);
  void WheelCatcher1_MouseScroll(std::int32_t& MouseKeys, std::int32_t& Rotation,
                                 std::int32_t& X, std::int32_t& Y, std::int32_t& ControlHWnd);
  void CommandBars_Execute(platform::CommandControl& control);
  void Timer1_Timer();

  const std::shared_ptr<Plandrix>& Canvas() const { return canvas_; }
  const std::string& Language() const { return language_; }
  double ScaleStep() const { return scale_step_; }

  // Captions from LoadLanguage.
  std::string TitleText, PortraitText, LandscapeText, OrientationText, ScaleText, PrintText,
      SetupText, ExitText, FixedScaleText;

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Activate() override;

 private:
  // The page scale and origin of the shared state on the canvas (PrinterOn for
  // ZoomScale alone); ApplyScale then draws with Cls and Refresh.
  void ZoomToScale();
  void ApplyScale();
  // The kind's kept page on the canvas when it shows the drawing, else the extents. A
  // page kept on another paper is centred on the drawing.
  bool UseKeptPage();
  // The page the preview lays out itself: the caller's view, with the captured drawing
  // when the view shows its middle, within a 12 mm paper margin.
  void FitPage();
  // Millimetres of paper per world unit of the user's unit: for sections, of the ground.
  double UnitMm() const;
  // The printer's page in millimetres.
  void PaperMm(double& width, double& height) const;
  // The origin that centres a page of scale 1:scale on (cx, cy).
  void CentredOrigin(double scale, double cx, double cy, double& ox, double& oy);
  // The drawing as the sheet first shows it: the captured box within the caller's view.
  bool DrawingBox(double (&box)[4]) const;
  // Whether the page leaves part of that box off.
  bool PageCutsDrawing(double xmin, double ymin, double xmax, double ymax) const;
  // Whether a page over the window shows the drawing: the page and the drawing's box
  // share a quarter of the smaller of the two and a record lies on the page.
  bool PageShowsDrawing(double xmin, double ymin, double xmax, double ymax) const;
  // Whether any record lies on it (true for an empty drawing, which no page shows).
  bool PageShowsAnyDrawing(double xmin, double ymin, double xmax, double ymax) const;
  bool PictureFitted() const { return Page == PageKind::kPicture; }
  // Cls, Refresh, the overlay, the scale readout.
  void RedrawPage();
  void SetPane(int id, std::string text);

  std::shared_ptr<Plandrix> canvas_;
  std::shared_ptr<cDialog> dialog_;
  std::string language_;
  double scale_step_ = 0;
  double capture_box_[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax
  double shown_box_[4] = {0, 0, 0, 0};    // the caller's view at Init
  // The user chose the page shown: a scale, 1:1000, a drag, a kept page laid again.
  // A page laid out by the preview itself is not kept by printing it.
  bool page_chosen_ = false;
  float inner_width_ = 1024;
  float inner_height_ = 740;
  int window_state_ = 2;
  bool activated_ = false;
};

}  // namespace mdv::drawing
