/*
 * Runs the modal symbol chooser: it fills the list, draws one symbol or the grid of symbols
 * through the caller's canvas, and leaves the answer in ChooserResult. A showing goes through
 * Form_Load, InitCad, the clicks and Form_Unload; canvas_ and res_ are set only from InitCad to
 * the unload, so the handlers that draw test canvas_ first. bound_surface_ is what the canvas
 * paints on, and shown_ tells P_Resize what to draw again. The form outlives each showing, so
 * Form_Load has to reset it.
 */
#include "symbols/select_symbol_form.h"

#include <cmath>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "platform/host_objects.h"
#include "symbols/resource.h"

namespace mdv::symbols {

using base::Variant;

namespace {

// The window's client area and the preview box, in twips.
constexpr float kClientWidth = 5025;
constexpr float kClientHeight = 3420;
// At 15 twips a pixel the preview comes to 137 by 133 pixels.
constexpr float kPreviewWidth = 2055;
constexpr float kPreviewHeight = 1995;

}  // namespace

dlgSelectSymb::dlgSelectSymb() : Form("dlgSelectSymb") {
  Caption("Symbols");
  Resize(kClientWidth, kClientHeight);
  cmd4.Caption("Symbol List");
  cmd4.Move(360, 120, 1275, 255);
  Image1.Move(60, 120, 240, 240);
  Shape1_4.Move(60, 60, 2715, 375);
  List1.Move(60, 420, 2715, 1980);
  cmd0.Caption("Preview");
  cmd0.Move(3000, 120, 1275, 255);
  Shape1_0.Move(2880, 60, 2055, 375);
  P.Move(2880, 420, kPreviewWidth, kPreviewHeight);
  Label6_0.Caption("Scale");
  Label6_0.Move(120, 2580, 555, 195);
  Text6.Text("1");
  Text6.Move(780, 2520, 615, 285);
  Label6_1.Caption("Rotate");
  Label6_1.Move(1500, 2580, 795, 195);
  Text7.Text("0");
  Text7.Move(2160, 2520, 435, 315);
  Command3.Caption("&Cancel");
  Command3.Move(2880, 2460, 1035, 375);
  Command3.Cancel(true);
  Command2.Caption("&Ok");
  Command2.Move(4200, 2460, 675, 375);
  Command2.Default(true);
  // The overview's button is in sight, on its own row below the others.
  Command1.Caption("Overview");
  Command1.Move(2880, 2940, 1995, 375);

  List1.Click = [this] { List1_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  P.Resize = [this] { P_Resize(); };
}

dlgSelectSymb::~dlgSelectSymb() = default;

dlgSelectSymb& SelectSymbolForm() {
  thread_local dlgSelectSymb form;
  return form;
}

void dlgSelectSymb::Form_Load() {
  // A new showing starts with nothing selected, whatever the last one chose.
  selected_ = 0;
  shown_ = Shown::kNothing;
  List1.Clear();
  // Row 0 stands for no symbol, which keeps row numbers equal to symbol numbers: InitCad hands
  // FindSymbol's answer straight to ListIndex.
  List1.AddItem("<nessuno>");
  const SymbolTable& table = LoadedSymbols();
  for (std::int32_t i = 1; i <= table.Count(); ++i) {
    List1.AddItem(table.records[static_cast<std::size_t>(i)].Name);
  }
  Text6.Text("1");
  Text7.Text("0");
  // Without a view P has no surface and BindCanvas would throw; the headless one is made once and
  // kept for later showings.
  if (P.Surface() == nullptr) {
    if (!own_surface_) {
      const auto w = static_cast<int>(std::lround(kPreviewWidth / platform::Screen().TwipsPerPixelX()));
      const auto h = static_cast<int>(std::lround(kPreviewHeight / platform::Screen().TwipsPerPixelY()));
      own_surface_ = std::make_shared<platform::HeadlessPictureBox>(w, h);
    }
    P.Surface(own_surface_.get());
  }
}

// Lets go of the caller's canvas and of res_, a bare pointer that must not outlast the
// ChooseSymbol call. With canvas_ empty, a late click or resize draws nothing.
void dlgSelectSymb::Form_Unload(int& /*Cancel*/) {
  canvas_.reset();
  res_ = nullptr;
  bound_surface_.reset();
  shown_ = Shown::kNothing;
}

// Needs canvas_ set. The arguments are copied because the callee gets them as a writable span;
// what it writes back is dropped.
Variant dlgSelectSymb::Call(const char* member, std::initializer_list<Variant> args) {
  std::vector<Variant> a(args);
  return base::CallByName(*canvas_, member, base::InvokeKind::Method, a);
}

// The bound surface comes before P's own, since the viewport must fit what the canvas paints on
// even when P has already taken another.
float dlgSelectSymb::PixelWidth() const {
  const platform::HostSurface* s = bound_surface_ ? bound_surface_.get() : P.Surface();
  return s == nullptr ? 0 : s->ScaleX(s->ScaleWidth(), s->ScaleMode(), platform::kScalePixels);
}

float dlgSelectSymb::PixelHeight() const {
  const platform::HostSurface* s = bound_surface_ ? bound_surface_.get() : P.Surface();
  return s == nullptr ? 0 : s->ScaleY(s->ScaleHeight(), s->ScaleMode(), platform::kScalePixels);
}

void dlgSelectSymb::BindCanvas() {
  platform::HostSurface* surface = P.Surface();
  if (surface == nullptr) throw base::Error(base::kErrObjectNotSet);
  auto shared = std::static_pointer_cast<platform::HostSurface>(surface->shared_from_this());
  Call("Init", {Variant(shared)});
  // Set only once Init has returned: after a failed Init, P_Resize still sees a new surface and
  // binds again.
  bound_surface_ = std::move(shared);
  base::Variant white(kWhite);
  base::CallByName(*canvas_, "BackColor", base::InvokeKind::PropertyLet, {&white, 1});
}

// Must follow BindCanvas, whose surface gives the sizes. A box of 137 by 133 pixels gets the
// viewport (5, 5) to (132, 128).
void dlgSelectSymb::ApplyUnitWindow() {
  Call("SetBoxWindow", {Variant(0.0), Variant(0.0), Variant(1.0), Variant(1.0)});
  Call("SetBoxViewPort", {Variant(5.0f), Variant(5.0f), Variant(PixelWidth() - 5),
                          Variant(PixelHeight() - 5)});
  Call("SetViewport", {});
}

void dlgSelectSymb::InitCad(const std::shared_ptr<base::Object>& dcad, Resource& res,
                            const Variant& initsymb, double initscale) {
  if (!dcad) throw base::Error(base::kErrObjectNotSet);
  canvas_ = dcad;
  res_ = &res;
  BindCanvas();
  ApplyUnitWindow();
  if (!initsymb.IsMissing() && base::Compare(initsymb, Variant()) != 0) {
    List1.ListIndex(FindSymbol(initsymb));
    Text6.Text(Variant(initscale).ToString());
  }
}

void dlgSelectSymb::ViewSymb(std::int32_t index) {
  const SymbolTable& table = LoadedSymbols();
  if (index < 0 || index > table.Count()) throw base::Error(base::kErrSubscript);
  const SymbolRecord& r = table.records[static_cast<std::size_t>(index)];
  Call("SetBoxWindow", {Variant(r.xmin), Variant(r.ymin), Variant(r.xmax), Variant(r.ymax)});
  Call("SetBoxViewPort", {Variant(5.0f), Variant(5.0f), Variant(PixelWidth() - 5),
                          Variant(PixelHeight() - 5)});
  Call("SetViewport", {});
  Call("Resize", {Variant(std::int32_t{0})});
  // DrawSymbol puts the symbol's own origin at this point. Symbol 62 has the box 0 to 4, so its
  // centre is 2 and its circle of radius 2 spans the window from 0 to 4.
  const double cx = (r.xmax - r.xmin) * 0.5 + r.xmin;
  const double cy = (r.ymax - r.ymin) * 0.5 + r.ymin;
  Call("Cls", {});
  res_->DrawSymbol(*canvas_, Variant(index), cx, cy, 1, 0, kBlack);
  Call("Refresh", {});
  // Set last, so a drawing that throws leaves the earlier state in place.
  shown_ = Shown::kPreview;
}

void dlgSelectSymb::List1_Click() {
  selected_ = List1.ListIndex();
  if (selected_ > 0 && canvas_) ViewSymb(selected_);
}

// The window is 100 by 100 units, ten cells a side. selected_ is left alone, so OK after the
// overview still answers with the symbol picked before.
void dlgSelectSymb::Command1_Click() {
  if (!canvas_) return;
  Call("SetBoxWindow", {Variant(0.0), Variant(0.0), Variant(100.0), Variant(100.0)});
  Call("SetBoxViewPort", {Variant(0.0f), Variant(0.0f), Variant(PixelWidth()), Variant(PixelHeight())});
  Call("SetViewport", {});
  Call("Resize", {Variant(std::int32_t{0})});
  Call("Cls", {});
  const SymbolTable& table = LoadedSymbols();
  int c = 0, row = 1;
  for (std::int32_t i = 1; i <= table.Count(); ++i) {
    if (++c > 10) {
      c = 1;
      ++row;
    }
    // Symbol 62 falls in column 2 of row 7: x0 = 10, y0 = 60, drawn about (15, 65).
    const double x0 = (c - 1) * 10.0, y0 = (row - 1) * 10.0;
    const SymbolRecord& r = table.records[static_cast<std::size_t>(i)];
    const double w = r.xmax - r.xmin, h = r.ymax - r.ymin;
    // The longer side sets the scale, which keeps the proportions: a 4 by 4 box is drawn at 10 / 4
    // = 2.5.
    const double size = w > h ? w : h;
    Call("dwRect", {Variant(x0), Variant(y0), Variant(x0 + 10), Variant(y0 + 10), Variant(kGrey)});
    res_->DrawSymbol(*canvas_, Variant(i), x0 + 5, y0 + 5, 10 / size, 0, kLightBlue);
  }
  Call("Refresh", {});
  shown_ = Shown::kOverview;
}

void dlgSelectSymb::Command2_Click() {
  std::string& result = ChooserResult();
  result.clear();
  // Nothing or "<nessuno>" selected: the window stays open.
  if (selected_ < 1) return;
  // Symbol 62 with both texts untouched gives "62|Cerchio|1|0". The texts go out as typed, without
  // a check.
  result = std::to_string(selected_) + "|" +
           LoadedSymbols().records[static_cast<std::size_t>(selected_)].Name + "|" + Text6.Text() +
           "|" + Text7.Text();
  Unload();
}

void dlgSelectSymb::Command3_Click() {
  ChooserResult().clear();
  Unload();
}

// Measures P's surface directly, because PixelWidth would still answer for the one bound before.
// Eleven pixels is the least that leaves a viewport, from 5 to 11 - 5 = 6.
void dlgSelectSymb::P_Resize() {
  platform::HostSurface* surface = P.Surface();
  if (!canvas_ || surface == nullptr) return;
  // A box too small for the margins (a drawing box before it is shown) is passed over.
  if (surface->ScaleX(surface->ScaleWidth(), surface->ScaleMode(), platform::kScalePixels) < 11 ||
      surface->ScaleY(surface->ScaleHeight(), surface->ScaleMode(), platform::kScalePixels) < 11)
    return;
  if (surface != bound_surface_.get()) {
    BindCanvas();
    ApplyUnitWindow();
  }
  switch (shown_) {
    case Shown::kPreview:
      if (selected_ > 0) ViewSymb(selected_);
      break;
    case Shown::kOverview:
      Command1_Click();
      break;
    case Shown::kNothing:
      Call("Cls", {});
      Call("Refresh", {});
      break;
  }
}

}  // namespace mdv::symbols
