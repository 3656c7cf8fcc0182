#pragma once
// The drawing window: the one child window of the main window, holding the open project
// (the document) and showing it. This is the form model without Qt: its controls as
// plain state, its load, activation, layout and close sequences, navigation and status
// events, and the command dispatcher. The Qt view lives in program/ui/.
//
// Layout numbers are pixels (the window's scale mode); control positions are stored in
// twips like every form's, converted with the screen's twips per pixel.
//
// Targets that other parts of the program build later (terrain commands and dialogs, the
// 3D views, the mouse tools and selection, printing) are named seams: SetSeam(name, fn)
// connects one; an unconnected seam does nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/flex_grid.h"
#include "platform/forms.h"
#include "program/services/graf.h"
#include "program/workspace/document.h"

namespace mdv::platform {
class HostScrollBar;
}
namespace mdv::terrain {
class PointList;
class Status;
}  // namespace mdv::terrain

namespace mdv::drawing_window {

class GrafRedraw;
class View3D;
class Preview3D;
using workspace::Document;
using workspace::DrawingObject;

// The clicked item: kind text ("pnt", "txt", "bmp", "lin"...), the owner model and the
// 1-based object and item indexes (a text's object index is its ItemIndex).
struct SelectionRef {
  std::string Kind;
  std::string Owner;
  std::int32_t ObjectIndex = 0;
  std::int32_t ItemIndex = 0;
};

// The picture request the picture dialog reads and writes: mode 1 new, 2 edit; an
// empty file name on return means cancelled.
struct PictureRequest {
  std::string FileName;
  std::int32_t Mode = 1;
  double X = 0, Y = 0, Width = 0, Height = 0;
};

// The current import request of the web-map command.
struct ImportFormatRecord {
  std::string FileName;
  std::string FormatName;
  std::string Extension;
  std::int32_t Kind = 0;  // 0 separated, 1 fixed columns
  std::string Separator;
  std::vector<std::string> Columns;
  std::int32_t ColumnCount = 0;
  std::int32_t SkipLines = 0;
  bool CR = false;
};

// The record the point dialog and the window share: mode 1 new point, 0 edited point;
// the capture mode "SELPT" (place points by clicking) or "SELPTEDIT" (pick the edited
// point's coordinates) when the dialog closed through a pick button.
struct PointInputRecord {
  std::int32_t Mode = 1;
  std::int32_t Index = 0;
  std::string Layer;
  std::string SymbolLayer;
  std::string CaptureMode;
  std::int32_t Type = 0;
  std::int16_t Excluded = 0;
  double X = 0, Y = 0, Z = 0;
  std::string Name;
  std::string Dex;
  std::int32_t Color = 0;
  std::int32_t Symbol = 0;
  double SymbolScale = 0;
};

// Stored point `i` of `pt` as the point dialog shows it (Mode 0, an edit).
void ReadPointRecord(const terrain::PointList& pt, std::int32_t i, PointInputRecord& r);

// Pixel sizes of the window's fixed parts.
inline constexpr float kPreviewHeight = 190;
inline constexpr float kPanelWidth = 300;
inline constexpr float kStripHeight = 26;
inline constexpr float kLabel1Height = 48;
inline constexpr float kSplitterWidth = 4;

class GrafWindow : public program::Graf {
 public:
  GrafWindow();
  ~GrafWindow() override;

  // --- Controls --------------------------------------------------------------------------
  platform::PictureBox P{*this, "P"};
  platform::PictureBox P3D{*this, "P3D"};
  platform::PictureBox PX{*this, "PX"};
  platform::Label Label2{*this, "Label2"};
  platform::Frame PInfo{*this, "PInfo"};
  platform::Frame pCmd{*this, "pCmd"};
  platform::OptionButton cmds0{*this, "cmds", 0};
  platform::OptionButton cmds1{*this, "cmds", 1};
  platform::OptionButton cmds2{*this, "cmds", 2};
  platform::Label Label1{*this, "Label1"};
  platform::TreeView TV{*this, "TV"};
  platform::Label xdrag{*this, "xdrag"};
  platform::Timer Timer2{*this, "Timer2"};
  platform::Timer Timer3{*this, "Timer3"};
  // The 3D preview of a large TIN, built once the command that made it has returned
  // (Preview3D::Send3DLater); off otherwise.
  platform::Timer PreviewTimer{*this, "PreviewTimer"};
  // The settings grid inside PInfo; placed by the layout like a control.
  platform::FlexGrid Flex1;
  struct Rect {
    float Left = 0, Top = 0, Width = 0, Height = 0;  // twips
  };
  Rect Flex1Rect;
  // The canvas scroll bars: headless until a view gives its own (SetScrollBars).
  std::shared_ptr<platform::HostScrollBar> Hs;
  std::shared_ptr<platform::HostScrollBar> VS;

  // --- State ---------------------------------------------------------------------------
  Document& doc() { return *document_; }
  GrafRedraw& redraw() { return *redraw_; }
  View3D& view3d() { return *view3d_; }
  Preview3D& preview3d() { return *preview3d_; }
  std::int32_t Shape = 0;
  std::int32_t MousePointer = 0;  // the cursor number the tools set
  bool OrthoMode = false;
  bool GridSnap = false;
  bool AnchorMode = false;
  SelectionRef CurrentSelection;
  std::int32_t SelectedText = 0;
  std::int32_t PreviousText = 0;  // SelectedText before the select tool's last press
  // The line or polygon object FindLine found last (an empty list when none).
  std::shared_ptr<terrain::PointList> SelectedLine;
  std::int32_t TextCorner = 0;  // grabbed corner 1..4 of the selected text, 0 none
  PointInputRecord PointInput;
  // The text the text dialog edits in place (seam "FText").
  std::shared_ptr<workspace::cObj> TextDialogObject;
  // The hover label's text and place while a survey point is under the pointer.
  std::string HoverText;
  std::optional<DrawingObject> Clipboard;
  bool Direct3DReady = false;
  bool Direct3DShowing = false;
  bool Maximized = false;
  PictureRequest PictureRecord;
  ImportFormatRecord ImportFormat;
  // True while a command runs; a second one is refused.
  bool Busy() const { return busy_; }
  // Runs `f` as a command runs, a command refused meanwhile; does nothing and gives
  // false while one runs (its pump runs timers).
  bool RunUnlessBusy(const std::function<void()>& f);

  // --- Graf ----------------------------------------------------------------------------
  void Doaction_Execute(platform::CommandControl& Control) override;
  void Doaction_Update(platform::CommandControl& Control) override;
  void DoAction(const std::string& action) override;
  platform::FlexGrid* SettingsGrid() override { return &Flex1; }

  // --- Lifecycle and layout --------------------------------------------------------------
  void InitCanvas();
  // Runs the layout now (after the panel or the preview was switched).
  void Layout() { Form_Resize(); }
  void MDIForm1_Caption();
  // The text without its double quotes.
  static std::string TogliApici(const std::string& Text);
  // A drop of the dragged control `source` on `target` ("P3D", "P", "Flex1") at X in
  // the target's units (twips for Flex1, pixels otherwise).
  void xdrag_DragDrop(const std::string& target, const std::string& source, float X);
  void cmds_Click(int Index);
  void Label2_MouseMove(int Button, int Shift, float X, float Y);
  // The view hands over its own scroll bars; the canvas is bound to them.
  void SetScrollBars(std::shared_ptr<platform::HostScrollBar> h,
                     std::shared_ptr<platform::HostScrollBar> v);
  // The inner size in pixels the layout works with.
  float InnerWidthPixels() const;
  float InnerHeightPixels() const;
  // A control's rectangle in pixels.
  static Rect Pixels(const platform::Control& c);
  static Rect Pixels(const Rect& twips);

  // --- Navigation and status -------------------------------------------------------------
  void SetPanel(std::int32_t idx, const std::string& dex, int h, int DoEventYes);
  void Hs_Change();
  void VS_Change();
  void MouseScroll(std::int32_t MouseKeys, std::int32_t Rotation, float X, float Y,
                   std::int32_t ControlHWnd);
  void CheckZoom();
  void SetZoomWin(float x1, float y1, float x2, float y2);
  void Set2DView(std::int32_t axe);
  void Status_Progress(std::int32_t PercentComplete);
  void Status_StatusPhase(const std::string& strCode);
  // The text number of a phase code (0: empty text).
  static std::int32_t PhaseText(const std::string& strCode);

  // --- Commands --------------------------------------------------------------------------
  // Paints the drawing; while a command runs, a plan of PaintLaterTriangles or more is
  // painted once the command has returned (every paint of the document's goes by this).
  void Redraw();
  // The tool's cursor number (the pictures are the view's).
  void SetCursor(std::int32_t n);
  void InsertPicture();
  // Places a DXF drawing in the box of the picked points (the mouse tool's rectangle).
  void InsertDxfDrawing();
  void Copia();
  void Incolla();
  // Runs an action string inside a running command (no guard); false when unknown.
  bool RunAction(const std::string& action);

  // --- Mouse and keys on the drawing box (Button 1 left, 2 right, 4 middle; Shift 2 Ctrl)
  void P_MouseDown(int Button, int Shift, float x, float y);
  void P_MouseMove(int Button, int Shift, float x, float y);
  void P_MouseUp(int Button, int Shift, float x, float y);
  void P_KeyDown(int& KeyCode, int Shift);
  void P_KeyPress(int& KeyAscii);
  // Files dropped from the shell: the first one, when it is a project, is opened.
  void P_OLEDragDrop(const std::vector<std::string>& Files);

  // --- Object pages (private mode) ---------------------------------------------------------
  void DoPrivateProp();
  void Prop_Change(const std::string& Kind);
  void ChangeLineProp(const std::string& key, const base::Variant& Value);
  void ChangePointProp(const std::string& key, const base::Variant& value);
  void ChangePolProp(const std::string& key, const base::Variant& Value);
  void ChangeBmpProp(const std::string& key, const base::Variant& Value);
  void FillLocalData();
  // Style, colour and layer of a new line or polygon object from the pages.
  void ApplyLineStyle(terrain::PointList& Obj);
  void ApplyPolygonStyle(terrain::PointList& Obj);

  // --- Snapping and picking ----------------------------------------------------------------
  void SnapToOrto(float& x, float& y);
  void SnapToGrid(double& X, double& Y);
  std::int32_t SnapToNode(double& X, double& Y, double& Z);
  bool FindLine(double X, double Y, double grip);
  bool FindObj(double X, double Y, double grip);
  std::int32_t FindText(double X, double Y);
  void TrovaPunto();
  // |xPixToPt(pixels) - xPixToPt(0)|: a pixel distance in world units.
  double PixelsToWorld(double pixels) const;

  // --- Entity input ------------------------------------------------------------------------
  void InputPoint(const std::string& Action);
  void ChooseSymb();
  // Ends the picks of a tool in progress (a measure, a line being drawn), as Esc does,
  // so that the tool chosen next starts afresh.
  void EndPicking();
  // The elevation a point placed with the mouse at (X, Y) takes: the setting "pntz"
  // once the user set it, else the ground's under the pointer on the active TIN (0 off
  // it). `ground` is that elevation when the press found the TIN, NaN otherwise.
  double PlacedZ(double ground);
  // Status pane 2 while points are placed with the mouse: at what elevation, how to stop.
  void SayPlacing();
  void StorePolyLine();
  void StorePol();
  void StoreRect();
  void EnterText(double X, double Y);

  // --- Selection and editing ---------------------------------------------------------------
  void SelectByRect(float xs1, float ys1, float xs2, float ys2);
  void DeleteSelection();
  void DeselectAll();
  void DrawSelection();
  void DrawSelections();
  void MoveObj(float x, float y);
  void MoveText(float x, float y, bool Store);
  void AnimateMove(float x, float y);
  void AnimateMoveNode(float x, float y);
  bool CheckTextCorner(double X, double Y);
  void ResizeText(float x, float y);
  void DynamicPointInfo(float x, float y, double X, double Y);
  void VincolaSelezione();

  // --- Seams -----------------------------------------------------------------------------
  void SetSeam(const std::string& name, std::function<void()> fn);
  // Runs the seam; false when nothing is connected.
  bool RunSeam(const std::string& name);
  // How status texts reach the main window (its Status by default).
  std::function<void(std::int32_t idx, const std::string& text, bool h)> OnStatus;
  // Ends the program (unloads the main window after the current event by default).
  std::function<void()> OnQuit;
  // The cursor number changed (the view shows its picture over the drawing box).
  std::function<void(std::int32_t n)> OnCursor;
  // Context menu 1 or 2 of the shell at the pointer.
  std::function<void(std::int32_t menu)> OnContextMenu;
  // The symbol chooser: "number|name|scale|..." or "" when cancelled (the symbol
  // library's chooser by default).
  std::function<std::string(std::int32_t symbol, double scale)> OnChooseSymbol;

 protected:
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Resize() override;
  void Form_Unload(int& Cancel) override;

 private:
  void P_Resize();
  void BindSurface();
  void ModelListToRibbon();
  void LayoutCanvas();
  // The drawing box's events, the tools' seams and the object pages' edits.
  void ConnectTools();
  // The drawing box's raster, where marks and drag outlines go; null without one.
  platform::HostSurface* Raster() const;
  // The selected drawing object (its 0-based position), or null.
  workspace::cObj* SelectedObj(std::int32_t index);
  terrain::PointList* SelectedList(std::int32_t index);
  // The tool prologue: orthogonal and grid snapping of (x, y); world X, Y.
  void ToolPoint(int Shift, float& x, float& y, double& X, double& Y);
  bool PressSelect(int Button, float x, float y, double X, double Y);
  void ObjectProp(const std::string& key, const base::Variant& value);
  void PointTool(double X, double Y, double ground);
  void SymbolTool(double X, double Y, double Z);
  bool Moved(float x, float y) const;
  void EndZoomWindow(int Button, float x, float y);
  // The marks of CurrentSelection on the raster, not yet shown.
  void DrawMarks();
  void XorLine(float x1, float y1, float x2, float y2);
  void XorBox(float x1, float y1, float x2, float y2, bool dotted);

  bool laid_out_ = false;  // the canvas has had its first layout
  // The document's paint in a command: true when it is put off until the command has
  // returned, where no report can come nor Esc be read meanwhile.
  bool PaintLater();
  // As a command ends: the paints it put off, made once at the window's next message
  // when no command runs then.
  void PostPaint() noexcept;

  std::unique_ptr<Document> document_;
  std::unique_ptr<GrafRedraw> redraw_;
  std::unique_ptr<View3D> view3d_;
  std::unique_ptr<Preview3D> preview3d_;
  std::unique_ptr<terrain::Status> status_;
  std::map<std::string, std::function<void()>> seams_;
  bool activated_ = false;
  bool menu_at_press_ = false;  // the release belongs to the menu the press opened
  bool no_point_said_ = false;  // status pane 2 says no survey point was under the pointer
  bool busy_ = false;
  bool paint_pending_ = false;  // a paint put off by a command, not yet made
  // Gone with the window: a call deferred meanwhile finds it so.
  std::shared_ptr<GrafWindow*> self_ = std::make_shared<GrafWindow*>(this);
};

// The triangles of every survey from which a paint in a command waits for the
// command's end: 20M take about 2 s to paint. Tests lower it.
extern std::int64_t PaintLaterTriangles;

// The command line of the run (the program's arguments joined by blanks).
void SetCommandLine(std::string line);
const std::string& CommandLine();

// Holds IgnoreScroll set for its lifetime and gives back the value it found.
class IgnoreScrollScope {
 public:
  explicit IgnoreScrollScope(Document& doc) : doc_(doc), was_(doc.IgnoreScroll) {
    doc.IgnoreScroll = true;
  }
  ~IgnoreScrollScope() { doc_.IgnoreScroll = was_; }
  IgnoreScrollScope(const IgnoreScrollScope&) = delete;
  IgnoreScrollScope& operator=(const IgnoreScrollScope&) = delete;

 private:
  Document& doc_;
  bool was_;
};

}  // namespace mdv::drawing_window
