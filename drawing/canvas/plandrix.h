#pragma once
// Plandrix: the 2D drawing canvas. A host binds it to a picture box or form (Init),
// sets a world window (Double coordinates, y up) and a pixel viewport, and issues
// drawing calls in world coordinates; the canvas draws them into its back buffer
// (SURFACE) and copies the buffer to the target on Refresh. Zoom, pan and the scroll
// bars change only the world window and end in SetViewPort.
//
// The terrain and symbol libraries hold a canvas as a late-bound Object and call its
// members by name, matched without regard to case (xToPix, ScaleWidth, hDC, Refresh,
// SetViewport for SetViewPort...): see Members().
//
// Members that put bounds in order or fill results write into the caller's variables.
// Most members do nothing before Init; errors reach the caller as base::Error. State
// shared by every canvas is in plandrix_shared.h.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/geometry_types.h"
#include "drawing/canvas/surface.h"
#include "platform/gdi/gdi.h"

namespace mdv::platform {
class HostScrollBar;
class HostSurface;
}  // namespace mdv::platform

namespace mdv::drawing {

class CDIB;
class DXF;
class cDXFPooled;
class cDialog;
class cFont;

// Display-list record kinds, by the member that commits them.
enum CaptureKind : std::int32_t {
  kRecordPoint = 1,       // dwPoint, PixPoint
  kRecordLine = 2,        // dwLine, PixLine
  kRecordStrokeText = 3,  // dwPrint / dwPrintToRect under the font "*VECT"
  kRecordText = 4,        // dwPrint
  kRecordPolygon = 7,     // dwPolyGon
  kRecordBezier = 8,      // dwBezier
  kRecordPolyline = 9,    // dwPolyLine, dwRect, dwArc, dwCircle
  kRecordPicture = 10,    // dwPicture
  kRecordTextInRect = 14, // dwPrintToRect
};

// One recorded drawing call of the display list. Copies are deep.
struct CaptureRecord {
  Point4D MaxCorner;  // largest x and y of the call's points
  Point4D MinCorner;  // smallest x and y
  std::int32_t Kind = 0;
  std::vector<Point4D> Vertices;  // entries 1..VertexCount; entry 0 stays empty
  std::int32_t VertexCount = 0;
  std::int32_t Color = 0;
  std::int32_t DrawWidth = 0;  // set by CommitCaptureRecord
  std::int32_t DrawStyle = 0;  // set by CommitCaptureRecord
  // Text of text records (stroke text too: replay redraws it from the text and the
  // anchor in MinCorner, as the stroke vertices are pixels of the recording view);
  // file of picture records; pattern picture of polygon records.
  std::string Text;
  std::string FontName;
  float TextSize = 0;   // text height; picture width in pixels
  float TextAngle = 0;  // text angle; picture height in pixels
  double Stretch = 0;
  double PoolIndex = 0;
  std::int32_t MaskColor = 0;
  double Width = 0;
  double Height = 0;
  double BackColorMod = 0;
  // Alignment (Long) of text-in-rectangle records, stroke ones included (it tells them
  // from dwPrint's); fore-colour replacement of picture records.
  base::Variant Extra;
  // A text that states the paper's scale (dwPrintGroundScale): ground metres per world
  // unit (0 for every other record), along y when GroundVertical, and the scale it
  // states where there is no paper; Text holds the words before "1:".
  double GroundPerUnit = 0;
  bool GroundVertical = false;
  double GroundNominal = 0;
};

// Zoom commands.
enum CmdViewing : std::int32_t {
  VIEW_ZOOM_IN = 1,
  VIEW_ZOOM_OUT = 2,
  VIEW_ZOOM_LAST = 3,
  VIEW_ZOOM_EXTENTS = 4,
  VIEW_FORCE_EXTENTS = 5,
  VIEW_ZOOM_SELECTION = 6,
  VIEW_ZOOM_WIDTH = 7,
  VIEW_ZOOM_MAX = 8,
};

// A rectangle in target pixels: from (Left, Top) to (Left + Width, Top + Height).
struct rect_type {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The positions of a bound scroll bar run over this many steps, whatever the world
// range: the toolkit's bars hold 16-bit values, which map coordinates overflow.
inline constexpr std::int32_t kScrollBarSteps = 30000;

class Plandrix : public base::Dispatch<Plandrix> {
 public:
  // Rulers, pen width 1, Enabled; window, viewport and extents all zero.
  Plandrix();
  ~Plandrix() override;
  Plandrix(const Plandrix&) = delete;
  Plandrix& operator=(const Plandrix&) = delete;

  // ---- Public variables ----------------------------------------------------------------
  std::shared_ptr<DXF> mDXF;
  // SetViewPort clips drawing to the extents' pixel rectangle instead of the viewport.
  bool ClipToExtents = false;
  // The smaller window side in world units per hundredth of a millimetre of the smaller
  // viewport side; set by every SetViewPort that gets past its checks.
  double mScala = 0;
  bool OnDraw = false;  // kept for the host
  float tmpSx = 0;      // drag start and last pointer position, written by the host
  float tmpSy = 0;
  float tmpBx = 0;
  float tmpBy = 0;
  bool ShowRulers = false;
  // Millimetres of paper one pixel of the target stands for when the target pictures a
  // sheet (the print preview's); 0 for a target that is paper itself or a screen.
  double SheetMmPerPixel = 0;
  bool Enabled = true;
  std::int32_t TextBorderStyle = 0;  // kept for the host
  std::int32_t TextBorderColor = 0;

  // ---- Members in interface order ------------------------------------------------------
  void BindDialog(std::shared_ptr<cDialog> Obj);
  void BufferState(const std::string& value);
  std::string BufferState() const;
  std::shared_ptr<Plandrix> Clone();
  void ctl_AnimateRectMove(float x, float y, std::int32_t Mode = 0);
  void ctl_clear();
  void ctl_DrawRect(std::int32_t Mode = 0);
  std::int32_t ctl_HitTestRect(float x, float y, std::int32_t Mode = 0);
  void ctl_SetRect(const rect_type& Rect);
  void DrawPrePrint();
  void dwArrow(double px1, double py1, double px2, double py2, std::int32_t ArrowModel,
               double ArrowSize, std::int32_t Color);
  // LayersOut: the layers not drawn, "|" before each name (the import filter's list).
  void dwDXF(const std::string& File, double& x, double& y, double& Width, double& Height,
             double& xScale, double& yScale, bool HighLightBox = false, float Angle = 0,
             const std::string& LayersOut = {});
  double FontSizeToPixels(float Size);
  // Binds the bars (either may be null) and lays them out along the right and bottom
  // edges of the back buffer.
  void BindScrollBars(std::shared_ptr<platform::HostScrollBar> HorizontalScrollBar,
                      std::shared_ptr<platform::HostScrollBar> VerticalScrollBar);
  std::int32_t DrawMode() const;
  void DrawMode(std::int32_t mode);
  void FontBold(bool bold);
  bool FontBold() const;
  // The viewport, also before Init.
  void GetViewPort(double& xmin, double& ymin, double& xmax, double& ymax) const;
  void InitRulers(const base::Variant& Size = base::Variant::Missing(),
                  const base::Variant& NumSteps = base::Variant::Missing(),
                  const base::Variant& BorderColor = base::Variant::Missing(),
                  const base::Variant& InsideColor = base::Variant::Missing(),
                  const base::Variant& TickColor = base::Variant::Missing(),
                  const base::Variant& TextColor = base::Variant::Missing(),
                  const base::Variant& FontName = base::Variant::Missing(),
                  const base::Variant& FontSize = base::Variant::Missing(),
                  const base::Variant& NumDecimals = base::Variant::Missing());
  // The shared switch: world y grows downward on every canvas.
  void InvertOrigin(bool on);
  bool InvertOrigin() const;
  void METAFILE_Close();
  void METAFILE_Create(const base::Variant& p, const std::string& FileName,
                       bool EnanchedMetafile);
  std::int32_t DrawWidth() const;
  void DrawWidth(std::int32_t width);
  void DXF_CaptureOutput(bool on);
  bool DXF_CaptureOutput() const;
  void Antialiasing(bool on);
  void BackGroundPicture(const std::string& FileName, std::int32_t Mode = 0);
  void DEVMode_Reset();
  std::int32_t DrawKnotStyle() const;
  std::int32_t DrawStyle() const;
  void DrawStyle(std::int32_t style);
  // The back buffer's drawing DC (the printer's while printing).
  platform::gdi::HDC hDC() const;
  void DrawKnotStyle(std::int32_t style);
  std::int32_t KnotCount() const;
  void KnotGetPoint(std::int32_t i, std::int32_t& x, std::int32_t& y) const;
  bool OnKnot(float x, float y) const;
  bool PrintMonoChrome() const;
  void PrintMonoChrome(bool on);
  bool PrinterOn() const;
  void PrinterOn(bool on);
  // False while the drawing goes to a printer, a DXF file, a display list or the
  // extents capture: a paint whose output the caller reads at once.
  bool DrawsToWindow() const;
  // Moves the view by the world distance between two pixel points, so the drawing
  // follows the pointer. The scroll bars are left for the host to update afterwards.
  void DinamicPAN(float x1, float y1, float x2, float y2);
  // Grows (pointer moved down) or shrinks the window on all four sides by the world
  // distance between two pixel rows.
  void DinamicZoom(float PrevY, float CurY);
  std::int32_t dwRect(double x1, double y1, double x2, double y2, std::int32_t Color,
                      float Angle = 0);
  void GetTextLines(const std::string& Text, float Size, float Angle, std::vector<float>& Ax,
                    std::vector<float>& Ay, std::int32_t& nv);
  // Re-creates the back buffer at the target's size (its drawing is lost), zooms to the
  // extents the first time, applies the view and lays out the scroll bars. Nothing for
  // WindowState 1 (minimised) or before Init.
  void Resize(std::int32_t WindowState = 0);
  void SaveImageToDisk(const std::string& FileName, std::int32_t Width = 0,
                       std::int32_t Height = 0);
  // Move the view so that its left (bottom) edge is where the bar's Value points;
  // true when they did. False and nothing done before Init or while SetScrollBars
  // writes the bars. Error 91 when no bar is bound on that side.
  bool ScrollHorizontal();
  bool ScrollVertical();
  // Sets the bound bars from the extents and the visible area: the extents' range along
  // each axis spread over 0..kScrollBarSteps, Value at the visible edge, LargeChange the
  // visible span, SmallChange a tenth of it; a bar is disabled when the whole extents
  // are visible along its axis. Errors of the bars are ignored.
  void SetScrollBars();
  // The back buffer's size in pixels.
  std::int32_t ScaleHeight() const;
  std::int32_t ScaleWidth() const;
  void SendToPrinter();
  void DEVMode_Init(std::int32_t x, std::int32_t y, std::int32_t Depth);
  double TextWidth(const std::string& Text, double Height);
  double TextHeight(const std::string& Text, double Height);
  std::string UT_GetTempDir();
  std::string UT_GetTempRandomFileName();
  std::int32_t UT_InvertRGB(std::int32_t cLr) const;
  void UT_ClearPoolDXF();
  std::shared_ptr<cDXFPooled> UT_GetDXFObject(const std::string& File);
  std::int32_t UT_HitTestRect(double x, double y, double x1, double y1, double x2, double y2);
  void UT_AnimateHotSpot(float x, float y);
  std::string UT_Fmt(double v, std::int32_t ndc = 2, std::uint8_t Segno = 1);
  std::string UT_DLLVersion();
  void UT_RemoveDXFInPool(const std::string& FileName);
  // The pooled drawing of File, read into the pool first when it is not there (placed
  // by what it draws, as dwDXF places it). A host that knows where the drawing goes
  // pools it before its first dwDXF, which would take a position of 0 / 0 for the
  // drawing's own corner. A read that stops on a fault keeps what came before it, in
  // its layers' colours, and says so in a message box unless `quiet` (the host tells
  // it from the drawing's Fault).
  std::shared_ptr<cDXFPooled> PoolDXF(const std::string& File, bool quiet = false);
  // The points the arcs of a drawing it pools may add, when above 0 (tests; else the
  // drawing's own ArcPointLimit).
  std::int64_t DXFArcPointLimit = 0;
  // The pooled drawing of File; null when the pool has none.
  std::shared_ptr<cDXFPooled> PooledDXF(const std::string& File) const;
  bool ZoomCaptureExtents() const;
  void ZoomCaptureExtents(bool on);
  // The window for printing at 1 : vScale when one world unit is UM_to_mm_Convertion
  // millimetres, centred on the extents, then moved so its lower-left corner is
  // (xOrig, yOrig). Error 11 for a conversion of 0; Error 5, with nothing changed, when
  // the scale or conversion give no positive window size.
  void ZoomScale(double vScale, double xOrig, double yOrig, double UM_to_mm_Convertion = 1000);
  // The window spanned by two corners in any order; the previous one becomes the last.
  void ZoomWindow(double x, double y, double x1, double y1);
  std::int32_t dwPicture(double x, double y, const std::string& FileName, double& Width,
                         double& Height, const base::Variant& Stretch = base::Variant(0),
                         std::int32_t MaskColor = 0, std::int32_t ModifyBackColor = -1,
                         std::int32_t ModifyForeColor = -1);
  void RemoveImageFromPool(const std::string& FileName);
  std::int32_t dwArc(double x1, double y1, double Radius, float sAn, float eAn,
                     std::int32_t Color);
  std::int32_t GenerateHandle();
  std::int32_t dwPolyGon(std::vector<double>& x, std::vector<double>& y, std::int32_t nv,
                         std::int32_t Color, const std::string& Bitmap = {});
  std::int32_t dwPolyLine(std::vector<double>& x, std::vector<double>& y, std::int32_t nv,
                          std::int32_t Color, double z1 = 0);
  std::int32_t dwBezier(std::vector<double>& x, std::vector<double>& y, std::int32_t nv,
                        std::int32_t Color, double z1 = 0);
  std::int32_t dwCircle(double x, double y, double Radius, std::int32_t Color);
  std::string FontName() const;
  // The back buffer's background colour.
  void BackColor(std::int32_t color);
  std::int32_t BackColor() const;
  // Clears the target (in the buffer's colour) and the back buffer.
  void Cls();
  std::int32_t dwPrint(const std::string& Text, double x, double y, double Height, float Angle,
                       std::int32_t Color);
  std::int32_t dwPrintToRect(const std::string& Text, double x1, double y1, double x2,
                             double y2, double Height, float Angle, std::int32_t Color,
                             std::int32_t align = 0);
  // The scale 1:N at which a ground of GroundPerUnit metres per world unit comes out on
  // the paper drawn on, along x (along y when Vertical), rounded to a whole number: on a
  // sheet (SheetMmPerPixel) or while printing. 0 on a screen or without a view.
  double PaperScaleOfGround(double GroundPerUnit, bool Vertical) const;
  // dwPrint of Text followed by "1:" and that scale, or Nominal where there is no paper
  // (a screen, a DXF). Recorded as such: a replay on a page states that page's scale.
  std::int32_t dwPrintGroundScale(const std::string& Text, double GroundPerUnit, bool Vertical,
                                  double Nominal, double x, double y, double Height, float Angle,
                                  std::int32_t Color);
  void PixPrint(const std::string& Text, float x, float y, float FontSize, float Angle,
                std::int32_t Color);
  // 100 x the extents' width in pixels / (the target's Width - Left); 0 when any step
  // fails.
  std::int16_t getZoomFactor();
  // Changes the window by the command, then SetViewPort; nothing before Init. The
  // commands that take the extents leave the window as it is while the extents are
  // empty.
  void Zoom(std::int32_t Tipo);
  void FontName(std::string name);
  // Binds the canvas to Dest (its scale mode becomes pixels) and creates the back
  // buffer at its size. Error 91 for a null Dest.
  void Init(std::shared_ptr<platform::HostSurface> Dest);
  // Replays the display list while capturing, draws the rulers and copies the back
  // buffer to the target (not while printing).
  void Refresh();
  std::int32_t dwLine(double x1, double y1, double x2, double y2, std::int32_t Color);
  void PixLine(float x1, float y1, float x2, float y2, std::int32_t Color);
  std::int32_t dwPoint(double x, double y, std::int32_t Color);
  void PixPoint(float x, float y, std::int32_t Color);
  // One mark of dwPointMarks: a dot as dwPoint draws it with DrawWidth `width`, or a
  // cross of the two PixLine strokes reaching `arm` pixels to each side of the point
  // (across, then down), drawn with DrawWidth `width`.
  struct PointMark {
    bool cross = false;
    std::int32_t arm = 0;
    std::int32_t width = 1;
    std::int32_t color = 0;
  };
  // The marks at the world points x[i], y[i], in order, with the pixels those dwPoint and
  // PixLine calls give, drawn in one pass while every mark of a point lies wholly inside
  // the view; returns how many points from the first it drew. The caller draws the next
  // point its own way and goes on after it. 0 when the canvas does not draw plainly on its
  // raster (captures, DXF output, the inverting mode, knots, anti-aliasing, a pen style).
  // DrawWidth stays; the raster's colour and pen width are the last mark's, as after the
  // calls.
  std::size_t dwPointMarks(std::span<const double> x, std::span<const double> y,
                           std::span<const PointMark> marks);
  // One triangle of dwTriangles: its corners in pixels, as xToPix and yToPix give them,
  // and the colour of its inside.
  struct PixelTriangle {
    float x[3];
    float y[3];
    std::int32_t fill;
  };
  // The triangles in order, each drawn as dwPolyGon of its corners in its fill colour (when
  // `fill`) and then dwPolyLine of its closed outline in `edge` (when `outline`) draw it, in
  // one pass while each lies wholly inside the view; returns how many from the first it
  // drew. The caller draws the next its own way and goes on after it. 0 when the canvas does
  // not draw plainly on a 32-bit raster with a solid one-pixel pen (captures, DXF output,
  // the inverting mode, knots, anti-aliasing, a pen style or width). The raster's colour and
  // pen width are left as after those calls.
  std::size_t dwTriangles(std::span<const PixelTriangle> triangles, bool fill, bool outline,
                          std::int32_t edge);
  // Triangles whose corners round to one pixel, which dwTriangles (as the canvas now
  // stands, with these `fill` and `outline`) draws as no pixel at all: a caller may leave
  // them out, but for its last, whose outline leaves the pen's position. Empty when
  // dwTriangles would not draw in one pass.
  struct OnePixelTriangles {
    bool any = false;
    float left = 0, top = 0, right = 0, bottom = 0;  // the clip rectangle
    platform::gdi::RECT box{};                        // the device's clip box
    bool DrawsNothing(const PixelTriangle& t) const;
  };
  OnePixelTriangles EmptyTriangles(bool fill, bool outline) const;
  // The bound setters: nothing before Init; a pair of bounds given in reverse is
  // swapped, in the caller's variables too. SetBoxWindow sets the window and the
  // extents; SetView only the window, saving the previous one as the last window.
  void SetBoxViewPort(float& xmin, float& ymin, float& xmax, float& ymax);
  void SetBoxWindow(double& xmin, double& ymin, double& xmax, double& ymax);
  void SetView(double& xmin, double& ymin, double& xmax, double& ymax);
  // The window and the extents; before Init the arguments are left as they are.
  void GetCurrentView(double& xmin, double& ymin, double& xmax, double& ymax) const;
  void GetExtents(double& xmin, double& ymin, double& xmax, double& ymax) const;
  // Widens the window about its centre to the viewport's aspect, sets the scale, the
  // clip rectangle and the visible box, and updates the scroll bars. True when applied
  // with a positive paper scale; false, with nothing changed, before Init and for a
  // window of zero, reversed or non-finite size or an empty viewport.
  bool SetViewPort();
  // World to pixel (Error 6 when the pixel lies beyond single precision) and pixel to
  // world (Error 11 before the first successful SetViewPort).
  double xPixToPt(float x) const;
  float xToPix(double x) const;
  double yPixToPt(float y) const;
  float yToPix(double y) const;
  // The same pixels unnarrowed, never an error: far figures are clipped in them.
  double xToPixel(double x) const;
  double yToPixel(double y) const;

  // The late-bound member table.
  static std::vector<base::DispatchMember<Plandrix>> Members();
  // A call by id: dwLine, one call per symbol stroke, goes straight to its member, the
  // rest through the table.
  base::Variant Invoke(int id, base::InvokeKind kind, std::span<base::Variant> args) override;

 private:
  friend struct PlandrixTestPeer;

  // Extents in the order the canvas keeps them.
  struct ExtentsBox {
    double XMax = 0;
    double YMax = 0;
    double XMin = 0;
    double YMin = 0;
  };
  struct PixelRect {
    float Left = 0;
    float Right = 0;
    float Top = 0;
    float Bottom = 0;
  };
  // World coordinate = origin + bar position x step.
  struct ScrollMapping {
    double origin = 0;
    double step = 1;
  };

  // Display list.
  void AddRecordVertex(CaptureRecord& record, double x, double y);
  std::int32_t CommitCaptureRecord(CaptureRecord& record);
  void ReplayCaptureBuffer();
  void EraseDisplayList();
  // The capture protocol's box: CurrentRecord's corners become the empty box, then
  // each point widens them.
  void StartCaptureBox();
  void WidenCaptureBox(double x, double y);
  // Under extents capture: grows the extents by CurrentRecord's box and returns true
  // (the primitive then returns 0 without recording); false otherwise.
  bool GrowExtentsByCaptureBox();
  // Rulers.
  void DrawRulers();
  // Lines.
  void FarBezier(const std::vector<double>& x, const std::vector<double>& y, std::int32_t nv);
  void ClipLineToView(float& x1, float& y1, float& x2, float& y2, std::int16_t& result);
  void ClipOutCode(float x, float y, std::int16_t& code) const;
  // Arcs: the arc of pixel radius r about (cx, cy), counter-clockwise on screen from
  // sAn to eAn degrees, as chords of 0.05 radian; recorded instead while RecordStrokes.
  void DrawArcChords(float cx, float cy, float r, float sAn, float eAn);
  void ArcChord(float ax, float ay, float bx, float by);
  // Display-list capture of an arc or circle: its chord ends as one polyline record.
  std::int32_t RecordArcChords(double x, double y, double Radius, float sAn, float eAn,
                               std::int32_t Color);
  // Text.
  void TextOutAny(const std::string& text, float x, float y, float size, float angle);
  void DrawVectorText(const std::string& ch, float x0, float y0, float offset, float size,
                      float angle);
  void DrawTextInRect(const std::string& text, double x1, double y1, double x2, double y2,
                      double point_size, float angle, std::int32_t align);
  // Pictures.
  std::int32_t GetPoolImage(const std::string& FileName, std::int32_t ModifyBackColor,
                            std::int32_t ModifyForeColor);
  void ClearImagePool();
  // The pool picture a pattern fill tiles for FileName (loaded on first use, not
  // recoloured; an entry without one gets an empty picture); null when there is none.
  std::shared_ptr<CDIB> PatternPicture(const std::string& FileName);
  void PaintPictureRecord(const CaptureRecord& record);
  // Paints the background picture into the back buffer and has the target repainted.
  void PaintBackgroundPicture();
  // Control rectangle.
  void DrawHandle(std::int32_t x, std::int32_t y, std::int32_t Size, bool Fill,
                  std::optional<std::int32_t> Color = std::nullopt);
  // Printing: the printer page's width and nine tenths of its height in millimetres,
  // discarding the printer's current document.
  void PrinterPaperMillimetres(double& pw, double& ph);
  // Init's printer branch: false, with nothing done, when Dest is not a printer.
  bool InitOnPrinter(const std::shared_ptr<platform::HostSurface>& Dest);

  // Zoom, pan and scroll bars.
  void LayoutScrollBars();
  // The window's bounds as a box.
  void SetWindow(double xmin, double ymin, double xmax, double ymax);
  // xToPix / yToPix held to the float range instead of raising: the extents may lie
  // anywhere, also at the 1e30 of the empty box.
  float SaturatedXToPix(double x) const;
  float SaturatedYToPix(double y) const;

  std::vector<std::shared_ptr<cDXFPooled>> DXFPool;
  std::shared_ptr<cDialog> BoundDialog;
  std::int32_t mDrawWidth = 1;
  std::int32_t mDrawMode = 0;
  std::string mBufferState;
  bool Capturing = false;
  platform::gdi::HDC MetaDC = 0;
  bool MetaEnhanced = false;
  std::array<std::int32_t, 4> MetaRect{};
  std::string MetaFileName;
  bool HasHScroll = false;
  bool HasVScroll = false;
  std::shared_ptr<platform::HostScrollBar> HScroll;
  std::shared_ptr<platform::HostScrollBar> VScroll;
  bool UpdatingBars = false;
  bool Dragging = false;
  std::array<std::int32_t, 4> TopRulerRect{};
  std::array<std::int32_t, 4> LeftRulerRect{};
  std::int32_t RulerSize = 20;
  std::int32_t RulerNumSteps = 20;
  std::int32_t RulerBorderColor = 0xE6E6E6;  // RGB(230, 230, 230)
  std::int32_t RulerInsideColor = 0xFFFFFF;
  std::int32_t RulerTickColor = 0x5ABE78;  // RGB(120, 190, 90)
  std::int32_t RulerTextColor = 0;
  std::string RulerFontName = "Tahoma";
  float RulerFontSize = 7;
  std::int32_t RulerNumDecimals = 0;
  CornerBox Window;
  bool mZoomCaptureExtents = false;
  CornerBox Viewport;
  CornerBox LastWindow;
  double PixPerUnitX = 0;
  double PixPerUnitY = 0;
  double PixPerUnit = 0;
  ExtentsBox Extents;
  // The extents when a capture began: kept when the capture draws nothing.
  ExtentsBox ExtentsBeforeCapture;
  PixelRect ClipRect;
  SURFACE BackBuffer;
  std::string mFontName;
  std::shared_ptr<cFont> VectorFonts;  // made on first use
  std::shared_ptr<platform::HostSurface> Target;
  PixelRect ExtentsPixelRect;
  bool RecordStrokes = false;
  // One picture file of the pool: Key is the name as first given, case-folded; Image
  // is null until the file has been read.
  struct ImagePoolEntry {
    std::string Key;
    std::shared_ptr<CDIB> Image;
  };
  // Entries 1..ImagePoolCount are ImagePool[0..ImagePoolCount - 1].
  std::vector<ImagePoolEntry> ImagePool;
  std::string BackPictureFile;
  std::int32_t BackPictureMode = 0;
  std::shared_ptr<CDIB> BackPicture;
  bool Initialised = false;
  std::vector<platform::gdi::PenStroke> stroke_scratch_;  // dwPointMarks' block of lines
  // Whether dwTriangles draws in one pass as the canvas stands.
  bool OnePassTriangles(bool fill, bool outline) const;
  std::vector<platform::gdi::PenTriangle> triangle_scratch_;  // dwTriangles' block
  rect_type CtlRect;
  rect_type CtlRectOrigin;
  CaptureRecord CurrentRecord;  // the record a capturing primitive is building
  CaptureRecord EmptyRecord;    // never written: assigning it resets CurrentRecord
  CornerBox VisibleBox;
  bool FirstResizeDone = false;
  ScrollMapping HScrollMap;
  ScrollMapping VScrollMap;
};

// The box of every record of the shared display list; the empty box for an empty list.
CornerBox CaptureExtents();

}  // namespace mdv::drawing
