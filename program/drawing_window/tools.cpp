// The mouse tool machine of the drawing box: press, move and release by the active
// tool (Shape), the keys that act on the drawing and the files dropped on it.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <variant>

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/plandrix.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/frame.h"
#include "program/services/geometry3d.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/quiet_steps.h"
#include "program/services/string_table.h"
#include "program/workspace/line_marks.h"
#include "symbols/resource.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

// A setting that is missing or not a number reads as 0 instead of ending the event, so callers
// such as the `grip` lookups must cope with a tolerance of 0.
double SettingNumber(Document& d, const char* key) {
  try {
    return program::ToDouble(d.Panel().Value(key));
  } catch (const base::Error&) {
    return 0;
  }
}

// A yes/no setting: True, or a number other than 0.
bool SettingOn(Document& d, const char* key) {
  try {
    const base::Variant& v = d.Panel().Value(key);
    // An empty value is off at once. Any other value is tried as a yes/no first, and only what
    // ToBool refuses with an error is read as a number.
    if (v.IsEmpty()) return false;
    try {
      return v.ToBool();
    } catch (const base::Error&) {
      return program::ToDouble(v) != 0;
    }
  } catch (const base::Error&) {
    return false;
  }
}

void AutoRedraw(Document& d, bool on) {
  if (d.Box) d.Box->AutoRedraw(on);
}

// A release this far from its press ends a zoom window drawn by dragging.
constexpr float kZoomDragPixels = 3;

// A text can be selected by SelectedText alone, so both marks have to be clear before nothing
// counts as selected.
bool Anything(const GrafWindow& g) { return !g.CurrentSelection.Kind.empty() || g.SelectedText != 0; }

}  // namespace

// Tells a drag from a click by the distance to the press point in tmpSx, tmpSy. The axes differ:
// vertically half a pixel is enough, since lround(0.5) is 1, while horizontally it takes more than
// 2 pixels. After a press at (100, 50), (102, 50.4) has not moved, but (103, 50) and (100, 50.5)
// have.
bool GrafWindow::Moved(float x, float y) const {
  const drawing::Plandrix& cad = *document_->CAD;
  return std::lround(std::fabs(y - cad.tmpSy)) != 0 || std::fabs(x - cad.tmpSx) > 2;
}

// Gives one event in both systems: x, y come back in pixels, straightened where ortho applies, and
// X, Y are the drawing coordinates made from them. The straightening has to come first, or the two
// pairs would name different places. The select tool (Shape 0) is never straightened. The
// conversions may throw, which the mouse handlers take as a reason to ignore the event.
void GrafWindow::ToolPoint(int Shift, float& x, float& y, double& X, double& Y) {
  drawing::Plandrix& cad = *doc().CAD;
  if (Shape != 0 && (OrthoMode || Shift == 2)) SnapToOrto(x, y);
  X = cad.xPixToPt(x);
  Y = cad.yPixToPt(y);
}

// --- Press ------------------------------------------------------------------------------

void GrafWindow::P_MouseDown(int Button, int Shift, float x, float y) {
  // Cleared at each press, so that a release is swallowed only for a menu its own press opened.
  menu_at_press_ = false;
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  double X = 0, Y = 0;
  try {
    ToolPoint(Shift, x, y, X, Y);
  } catch (const base::Error&) {
    return;  // no view yet
  }
  // Off the TIN (or without one) a pick has no elevation: it holds 0, and the vertices
  // made from it are marked so, apart from a 0 typed or imported.
  double Z = 0;
  bool grounded = false;
  if (d.ActiveMesh && d.ActiveMesh->Tr && d.ActiveMesh->Tr->TriangleCount() > 0) {
    // NaN as the fallback keeps a point off the TIN apart from ground whose elevation really is 0.
    const double z = d.ActiveMesh->Tr->InterpolateZ(X, Y, std::numeric_limits<double>::quiet_NaN());
    grounded = !std::isnan(z);
    if (grounded) Z = z;
  }
  // The captures are by reference, so a pick takes the X, Y, Z and `grounded` that grid snapping
  // and `refused` have left by then, not those of this line.
  auto pick = [&] {
    program::AddPoint3D(X, Y, Z);
    if (!grounded) program::PickedPoints().back().Tag = base::Variant(std::string(workspace::kNoElevation));
  };
  Label2.Visible(false);
  if (Shape != 0 && GridSnap) {
    SnapToGrid(X, Y);
    // The pixels are reckoned back from the snapped point because they become the start of the
    // rubber line below; otherwise it would start beside the stored vertex.
    x = cad.xToPix(X);
    y = cad.yToPix(Y);
  }
  // The switch has no case for 28, so this press only records its position, from which P_MouseMove
  // then pans.
  if (Button == 4) Shape = 28;

  // With anchoring on, a pick must land on a node. Copies go to SnapToNode, so X, Y, Z stay as
  // they were when it finds none. On a hit the node's own elevation is taken and counts as
  // grounded, so `pick` adds no mark. Callers return at once on true, which also leaves tmpSx,
  // tmpSy at the previous pick.
  auto refused = [&] {
    double sx = X, sy = Y, sz = Z;
    if (SnapToNode(sx, sy, sz) == 0) {
      platform::Host().Beep();
      return true;
    }
    X = sx;
    Y = sy;
    Z = sz;
    grounded = true;
    return false;
  };

  switch (Shape) {
    case 0:
      // On false PressSelect has already set the positions it needs, and the assignments after the
      // switch must not overwrite them.
      if (!PressSelect(Button, x, y, X, Y)) return;
      break;
    case 1:
    case 2:
    case 3:
    case 12:
    case 14:
      if (Button == 1) {
        if (AnchorMode && refused()) return;
        if (cad.OnDraw) {
          pick();
        } else {
          // The point list is shared by the tools, so a new figure starts by emptying it. Auto
          // redraw stays off until the figure is stored or given up.
          program::ClearPoints3D();
          cad.OnDraw = true;
          pick();
          AutoRedraw(d, false);
        }
      } else if (cad.OnDraw) {
        // Any button but the first closes the figure without adding a point. Tools 2 and 12 store
        // a polyline, the others in this group go through StorePol.
        if (Shape == 12 || Shape == 2) StorePolyLine();
        else StorePol();
        cad.OnDraw = false;
        AutoRedraw(d, true);
        Redraw();
      }
      break;
    case 13:
      // PointTool gets NaN rather than 0 where there is no ground, so it can tell the two apart.
      PointTool(X, Y, grounded ? Z : std::numeric_limits<double>::quiet_NaN());
      break;
    case 15:
    case 20:
    case 30:
      if (Shape == 15 && AnchorMode && refused()) return;
      if (!cad.OnDraw) {
        program::ClearPoints3D();
        // The old selection is dropped at the first corner only; the second press finishes the
        // figure from the two points in the list.
        if (Anything(*this)) DeselectAll();
        cad.OnDraw = true;
        program::AddPoint3D(X, Y, Z);
        AutoRedraw(d, false);
      } else {
        program::AddPoint3D(X, Y, Z);
        if (Shape == 20) {
          if (Button == 1) {
            EnterText(X, Y);
            if (Anything(*this)) DeselectAll();
          } else {
            // A second press with another button gives up the text: its points go and no text is
            // asked for.
            program::ClearPoints3D();
          }
        } else if (Shape == 15) {
          StoreRect();
        } else {
          InsertDxfDrawing();
          program::ClearPoints3D();
        }
        AutoRedraw(d, true);
        cad.OnDraw = false;
        Redraw();
      }
      break;
    case 16:
      if (!cad.OnDraw) {
        // The first corner is not stored here but by the assignments after the switch. On the
        // second press EndZoomWindow reads it before those assignments replace it.
        cad.OnDraw = true;
      } else {
        EndZoomWindow(Button, x, y);
      }
      break;
    case 24:
    case 29:  // slopes: the same two picks
      if (!cad.OnDraw) {
        program::ClearPoints3D();
        cad.OnDraw = true;
        program::AddPoint3D(X, Y, Z);
        AutoRedraw(d, false);
      } else {
        cad.OnDraw = false;
        program::AddPoint3D(X, Y, Z);
        RunSeam("GenerateDinamicLabels");
        AutoRedraw(d, true);
        Redraw();
      }
      break;
    case 26:
      if (Button == 1 && AnchorMode && refused()) return;
      if (!cad.OnDraw) {
        program::ClearPoints3D();
        pick();
        cad.OnDraw = true;
      } else if (Button == 2) {
        RunSeam("ShowDistance");
        cad.OnDraw = false;
        program::ClearPoints3D();
        DeselectAll();
        Redraw();
      } else {
        // Each pick keeps the ground's elevation, as the first does: with 0 the path's
        // space lengths ran from the ground to sea level.
        pick();
        // The running plan length, summed in single precision, after the last leg.
        float total = 0;
        // There are at least two points here: the branch needs OnDraw, set with the first pick,
        // and `pick` has just added another. Picks at (0, 0), (3, 4) and (3, 10) give a last leg
        // of 6 and a total of 5 + 6 = 11.
        const std::vector<program::Point3D>& p = program::PickedPoints();
        for (std::size_t i = 1; i < p.size(); ++i)
          total += static_cast<float>(std::hypot(p[i].X - p[i - 1].X, p[i].Y - p[i - 1].Y));
        const double leg = std::hypot(p.back().X - p[p.size() - 2].X, p.back().Y - p[p.size() - 2].Y);
        if (program::Frame* frame = program::CurrentFrame()) {
          frame->TXTINFO.Text(program::GetLangString(16600, "Leg") + " " + program::FormatNum(base::Variant(leg)) +
                              " m, " + program::GetLangString(16601, "total") + " " +
                              program::FormatNum(base::Variant(total)) + " m");
        }
      }
      break;
    case 27:
      SymbolTool(X, Y, Z);
      break;
    case 22:
      // The information tool: a line or outline under the click, then its table.
      if (Button == 1 && FindLine(X, Y, SettingNumber(d, "grip"))) {
        Redraw();
        RunSeam("ShowPolyInfo");
      }
      break;
    default:
      break;
  }
  // Start and last position both move to this press, so the next rubber line runs from the newest
  // pick and each leg joins the one before.
  cad.tmpSx = cad.tmpBx = x;
  cad.tmpSy = cad.tmpBy = y;
}

// The select tool's press; false when it returned before the rubber band's start.
bool GrafWindow::PressSelect(int Button, float x, float y, double X, double Y) {
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  const double grip = SettingNumber(d, "grip");
  if (SelectedText != 0 && CheckTextCorner(X, Y)) {
    AutoRedraw(d, false);
    cad.OnDraw = true;
    Shape = 23;
    // Only the moving corner is set. tmpSx, tmpSy serve as the opposite corner of the box while
    // the text is resized, so the press must not replace them; hence the false.
    cad.tmpBx = x;
    cad.tmpBy = y;
    return false;
  }
  // Kept so that a press on empty ground repaints only when it took the selection off a text.
  PreviousText = SelectedText;
  SelectedText = FindText(X, Y);
  if (SelectedText != 0) {
    CurrentSelection = SelectionRef{"txt", "obj", 0, SelectedText};
    if (workspace::cObj* o = SelectedObj(SelectedText)) o->Selected = true;
    cad.tmpSx = cad.tmpBx = x;
    cad.tmpSy = cad.tmpBy = y;
    if (Button != 1) {
      // Set before the menu is called, so the release that belongs to this press does not open a
      // second one.
      menu_at_press_ = true;
      if (OnContextMenu) OnContextMenu(2);
      return false;
    }
    // Auto redraw goes on for this one repaint, which shows the selection, and off again for the
    // drag that may follow.
    AutoRedraw(d, true);
    Redraw();
    AutoRedraw(d, false);
    return false;
  }
  if (FindLine(X, Y, grip)) {
    AutoRedraw(d, false);
    FillLocalData();
    DoPrivateProp();
    DrawSelection();
    // An ItemIndex of -1 selects the whole item, which tool 11 moves with AnimateMove; any other
    // index selects one node, which tool 5 moves with AnimateMoveNode.
    Shape = CurrentSelection.ItemIndex == -1 ? 11 : 5;
    return true;
  }
  const workspace::MeshPtr& mesh = d.ActiveMesh;
  if (mesh && mesh->pt && GrafRedraw::LayerOn("PT", 2) != 0) {
    // The grip is given in pixels but points are searched in drawing units, so the catch radius
    // stays the same on screen at every zoom.
    const std::int32_t i = mesh->pt->FindPoint(X, Y, PixelsToWorld(grip), 0);
    if (i > 0) {
      mesh->pt->PointProperty(i, "selected", base::Variant(true));
      CurrentSelection = SelectionRef{"pnt", "", i, i};
      FillLocalData();
      DoPrivateProp();
      DrawSelection();
      if (Button == 2) {
        menu_at_press_ = true;
        if (OnContextMenu) OnContextMenu(2);
      } else {
        Shape = 5;
      }
      return true;
    }
  }
  if (!FindObj(X, Y, grip)) {
    std::int32_t t = 0;
    if (mesh && mesh->Tr && mesh->Tr->TriangleCount() > 0 && GrafRedraw::LayerOn("TRI", 2) != 0)
      t = mesh->Tr->TriangleAt(X, Y);
    if (t > 0) {
      // Shape stays 0 for a triangle, so it shows its properties but cannot be dragged.
      CurrentSelection = SelectionRef{"tri", "", 0, t};
      DoPrivateProp();
      DrawSelection();
    } else {
      // Nothing was hit: the panel goes back from an item's properties to the general list.
      workspace::PropHandler& panel = d.Panel();
      panel.PrivateProp = false;
      panel.InitList("app", false);
      panel.Draw();
      if (SelectedText != PreviousText) Redraw();
    }
    return true;
  }
  if (base::EqualsNoCase(CurrentSelection.Kind, "bmp") && Button == 2) {
    InsertPicture();
    return true;
  }
  AutoRedraw(d, false);
  if (workspace::cObj* o = SelectedObj(CurrentSelection.ObjectIndex)) o->Selected = true;
  FillLocalData();
  DoPrivateProp();
  DrawSelection();
  Shape = CurrentSelection.ItemIndex == -1 ? 11 : 5;
  return true;
}

// --- Move -------------------------------------------------------------------------------

void GrafWindow::P_MouseMove(int Button, int Shift, float x, float y) {
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  double X = 0, Y = 0;
  try {
    ToolPoint(Shift, x, y, X, Y);
  } catch (const base::Error&) {
    return;
  }
  if (Shape != 0 && GridSnap) {
    SnapToGrid(X, Y);
    x = cad.xToPix(X);
    y = cad.yToPix(Y);
  }
  double Z = 0;
  if (SettingOn(d, "TriQuoteEnabled") && d.ActiveMesh && d.ActiveMesh->Tr &&
      d.ActiveMesh->Tr->TriangleCount() > 0)
    Z = d.ActiveMesh->Tr->InterpolateZ(X, Y, 0);
  // The drawing's own decimals (set by each redraw): 2 cut a survey in millimetres short.
  const std::int32_t decimals = std::clamp<std::int32_t>(program::DecimalCount, 0, 9);
  SetPanel(1, program::GetLangString(14411, "Est") + " : " + cad.UT_Fmt(X, decimals) + "   " +
                  program::GetLangString(14412, "Nord") + ": " + cad.UT_Fmt(Y, decimals) + " " +
                  program::GetLangString(10817, "") + " " + cad.UT_Fmt(Z, decimals),
           0, -1);
  // Only while hovering; with a button down the move belongs to the active tool.
  if (Button == 0 && SettingOn(d, "DinInfo")) DynamicPointInfo(x, y, X, Y);
  if (Shape == 0 && SelectedText != 0 && Button == 0) {
    if (cad.OnKnot(x, y)) {
      const workspace::cObj* o = SelectedObj(SelectedText);
      if (o != nullptr && o->FillColor == 0) SetCursor(1);
    } else {
      SetCursor(FindText(X, Y) != 0 ? 9 : 2);
    }
  }

  platform::HostSurface* box = Raster();
  // The inverting pen makes a second drawing of the same line restore what was under it. Each use
  // must be closed with xor_pen(false, false), or later drawing would come out inverted.
  auto xor_pen = [&](bool on, bool dotted) {
    if (box == nullptr) return;
    box->DrawMode(on ? platform::kDrawModeInvert : platform::kDrawModeCopyPen);
    box->DrawStyle(on && dotted ? 2 : 0);
  };
  switch (Shape) {
    case 0:
      if (Button != 1) break;
      if (CurrentSelection.Kind.empty()) {
        cad.UT_AnimateHotSpot(x, y);
      } else if (SelectedText != 0 && base::EqualsNoCase(CurrentSelection.Kind, "txt")) {
        xor_pen(true, true);
        // The first call takes the text's outline away at the last position, the second shows it
        // at the new one. The final `false` marks a preview; the release passes true.
        MoveText(cad.tmpBx, cad.tmpBy, false);
        MoveText(x, y, false);
        xor_pen(false, false);
      }
      break;
    case 1:
    case 2:
    case 3:
    case 12:
    case 14:
    case 24:
    case 26:
      if (!cad.OnDraw || box == nullptr) break;
      xor_pen(true, false);
      // Erases the line drawn by the previous move, then draws the new one. It works only while
      // tmpBx, tmpBy hold exactly the end last drawn, which is why they are updated at the end of
      // this method.
      XorLine(cad.tmpSx, cad.tmpSy, cad.tmpBx, cad.tmpBy);
      XorLine(cad.tmpSx, cad.tmpSy, x, y);
      xor_pen(false, false);
      break;
    case 15:
    case 20:
    case 30:
    case 23:
      // Resizing a text (23) follows a held button, while the other boxes stretch between two
      // separate presses.
      if (!cad.OnDraw || (Shape == 23 && Button != 1)) break;
      XorBox(cad.tmpSx, cad.tmpSy, cad.tmpBx, cad.tmpBy, true);
      XorBox(cad.tmpSx, cad.tmpSy, x, y, true);
      break;
    case 16:
      if (cad.OnDraw) cad.UT_AnimateHotSpot(x, y);
      break;
    case 5:
    case 11:
      // Small tremors of the hand during a click do not start a drag.
      if (Button == 1 && !CurrentSelection.Kind.empty() && Moved(x, y)) {
        if (Shape == 5) AnimateMoveNode(x, y);
        else AnimateMove(x, y);
      }
      break;
    case 10: {
      IgnoreScrollScope ignore(d);
      if (Button == 1) {
        // The zoom is given the press height and the present one, while the pan below gets only
        // the step since the last move: from 100 to 110 and on to 115 it pans by 10, then by 5.
        cad.DinamicZoom(cad.tmpSy, y);
        Redraw();
      } else if (Button == 2 || Button == 4) {
        cad.DinamicPAN(cad.tmpBx, cad.tmpBy, x, y);
        Redraw();
      }
      break;
    }
    case 28: {
      IgnoreScrollScope ignore(d);
      if (Button == 1 || Button == 4) {
        cad.DinamicPAN(cad.tmpBx, cad.tmpBy, x, y);
        Redraw();
      } else if (Button == 2) {
        cad.DinamicZoom(cad.tmpSy, y);
        Redraw();
      }
      // Tool 28 brings the scroll bars along on every move; tool 10 leaves that to the release.
      cad.SetScrollBars();
      break;
    }
    default:
      break;
  }
  if (box != nullptr && Shape != 0) box->Refresh();
  // Has to come last, since the cases above still need the previous position to erase or to pan
  // from.
  cad.tmpBx = x;
  cad.tmpBy = y;
}

// The second corner of the zoom window, by a second press or the release of a drag.
void GrafWindow::EndZoomWindow(int Button, float x, float y) {
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  // Cleared before anything else, so the release following a second press finds no open window.
  // Button 1 zooms to the rectangle from tmpSx, tmpSy; any other gives the window up and returns
  // to the select tool.
  cad.OnDraw = false;
  if (Button == 1) {
    IgnoreScrollScope ignore(d);
    CheckZoom();
    SetZoomWin(cad.tmpSx, cad.tmpSy, x, y);
  } else {
    Shape = 0;
    SetCursor(2);
    Redraw();
  }
}

// --- Release ----------------------------------------------------------------------------

void GrafWindow::P_MouseUp(int Button, int Shift, float x, float y) {
  Document& d = doc();
  drawing::Plandrix& cad = *d.CAD;
  // Release positions are straightened as in ToolPoint, so an object is dropped along the
  // constrained direction.
  if (Shape != 0 && (OrthoMode || Shift == 2)) SnapToOrto(x, y);
  switch (Shape) {
    case 5:
      // Any button ends the drag: a tool left at 5 would take no further press.
      if (Button == 1 && !CurrentSelection.Kind.empty() && Moved(x, y)) MoveObj(x, y);
      AutoRedraw(d, true);
      Shape = 0;
      break;
    case 11:
      if (!CurrentSelection.Kind.empty() && Moved(x, y)) MoveObj(x, y);
      AutoRedraw(d, true);
      Shape = 0;
      break;
    case 10: {
      IgnoreScrollScope ignore(d);
      cad.SetScrollBars();
      break;
    }
    case 16:
      // A drag spans the window at once; a click leaves it open for a second click.
      if (cad.OnDraw && Button == 1 &&
          (std::fabs(x - cad.tmpSx) > kZoomDragPixels || std::fabs(y - cad.tmpSy) > kZoomDragPixels))
        EndZoomWindow(Button, x, y);
      break;
    case 23:
      if (cad.OnDraw) {
        ResizeText(x, y);
        Shape = 0;
        AutoRedraw(d, true);
        cad.OnDraw = false;
        Redraw();
        return;
      }
      break;
    case 0:
      if (Button != 1) break;
      if (CurrentSelection.Kind.empty()) {
        // A click without a drag spans no rectangle.
        if (x != cad.tmpSx && y != cad.tmpSy) SelectByRect(cad.tmpSx, cad.tmpSy, x, y);
      } else if (SelectedText != 0 && base::EqualsNoCase(CurrentSelection.Kind, "txt")) {
        // A plain click on a text selects it without rewriting its position.
        if (x != cad.tmpSx || y != cad.tmpSy) {
          MoveText(x, y, true);
          AutoRedraw(d, true);
          Redraw();
        }
      }
      break;
    default:
      break;
  }
  // A menu opened by the press took the release with it.
  if (menu_at_press_) {
    menu_at_press_ = false;
    return;
  }
  // Button 2 over the select tool opens menu 1 here; the menus for a selected item, opened by the
  // press, are number 2.
  if (Button == 2 && Shape == 0 && OnContextMenu) OnContextMenu(1);
}

// --- Keys and drops -----------------------------------------------------------------------

void GrafWindow::P_KeyDown(int& KeyCode, int /*Shift*/) {
  if (KeyCode != 46) return;
  // The code is passed by reference: zeroing it tells the caller that the key has been used.
  KeyCode = 0;
  RunAction("ID_Elimina");
}

void GrafWindow::P_KeyPress(int& KeyAscii) {
  if (KeyAscii != 27) return;
  KeyAscii = 0;
  // An error while deselecting must not keep the open figure from being ended or the select tool
  // from coming back.
  program::IgnoringErrors([&] { DeselectAll(); });
  EndPicking();
  RunAction("ID_Selezione");
}

void GrafWindow::EndPicking() {
  program::IgnoringErrors([] { program::ClearPoints3D(); });
  Document& d = doc();
  // Without an open figure there are no rubber lines to remove, so the repaint is spared.
  if (!d.CAD || !d.CAD->OnDraw) return;
  d.CAD->OnDraw = false;
  AutoRedraw(d, true);
  // The rubber lines of the picks go with them.
  Redraw();
}

void GrafWindow::P_OLEDragDrop(const std::vector<std::string>& Files) {
  if (Files.empty()) return;
  const std::string& file = Files.front();
  std::error_code ec;
  // The length is tested first because size() is unsigned: for a name of 3 characters, size() - 4
  // would wrap to a huge position and substr would throw. Only the first of several dropped files
  // is looked at.
  if (file.size() < 4 || !base::EqualsNoCase(file.substr(file.size() - 4), ".mdv") ||
      !std::filesystem::is_regular_file(file, ec))
    return;
  Document& d = doc();
  // The open project is asked about first, as every other way of opening one does.
  if (d.CheckChanges()) return;
  IgnoreScrollScope ignore(d);
  const workspace::OpenResult result = d.OpenPrj(file, false);
  // Either result leaves the title, path and active mesh as this method found them.
  if (result == workspace::OpenResult::kRefused || result == workspace::OpenResult::kStopped) return;
  d.ProjectTitle = file;
  // A project read only in part keeps no path, so Save cannot write the part over it.
  d.ProjectFileName = result == workspace::OpenResult::kOpened ? file : std::string();
  if (d.OnCaption) d.OnCaption();
  if (result == workspace::OpenResult::kOpened)
    platform::Settings().Save(program::kAppKey, "Settings", "Recent", file);
  d.RefreshMeshList();
  // front() needs at least one mesh in the collection after opening.
  d.ActiveMesh = d.MeshCollection.front();
  Redraw();
  // Reset last, so that nothing the steps above may have flagged counts as an edit to the project
  // just opened.
  d.ProjectChanged = false;
}

}  // namespace mdv::drawing_window

namespace mdv::drawing_window {

namespace {

// Events of the drawing box wait their turn like commands: one at a time.
class EventScope {
 public:
  // Remembers the earlier value and puts that back instead of false, so an inner scope cannot end
  // an outer one. The destructor also runs when a handler throws, so the flag cannot stay set.
  explicit EventScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~EventScope() { flag_ = was_; }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

void GrafWindow::ConnectTools() {
  // An event that arrives while another handler is running, as one may during a menu, is dropped
  // and not queued. A base::Error ends only the event that raised it; other exceptions pass
  // through. The handlers hold `this`, so the window must outlive its box's events.
  auto guarded = [this](auto&& handler) {
    if (busy_) return;
    EventScope scope(busy_);
    try {
      handler();
    } catch (const base::Error&) {
    }
  };
  P.MouseDown = [this, guarded](int b, int s, float x, float y) { guarded([&] { P_MouseDown(b, s, x, y); }); };
  P.MouseMove = [this, guarded](int b, int s, float x, float y) { guarded([&] { P_MouseMove(b, s, x, y); }); };
  P.MouseUp = [this, guarded](int b, int s, float x, float y) { guarded([&] { P_MouseUp(b, s, x, y); }); };
  // The key goes through by reference, so the handler's zeroing reaches the caller.
  P.KeyDown = [this, guarded](int& k, int s) { guarded([&] { P_KeyDown(k, s); }); };
  P.KeyPress = [this, guarded](int& k) { guarded([&] { P_KeyPress(k); }); };
  P.OLEDragDrop = [this, guarded](const std::vector<std::string>& files) {
    guarded([&] { P_OLEDragDrop(files); });
  };

  Document& d = doc();
  d.OnObjectProp = [this](const std::string& key, const base::Variant& value) { ObjectProp(key, value); };
  // A selection names items by position: a new drawing has other items there.
  d.OnClearDrawing = [this] {
    CurrentSelection = SelectionRef{};
    SelectedText = 0;
    PreviousText = 0;
    TextCorner = 0;
    SelectedLine.reset();
    program::ClearPoints3D();
    document_->CAD->OnDraw = false;
  };
  SetSeam("DeleteSelection", [this] { DeleteSelection(); });
  SetSeam("TrovaPunto", [this] { TrovaPunto(); });
  SetSeam("VincolaSelezione", [this] { VincolaSelezione(); });
  SetSeam("InputPoint(New)", [this] { InputPoint("New"); });
  SetSeam("InputPoint(Edit)", [this] { InputPoint("Edit"); });
  SetSeam("ChooseSymb", [this] { ChooseSymb(); });
  OnContextMenu = [](std::int32_t menu) {
    if (program::Frame* frame = program::CurrentFrame()) frame->CommandBars1.ShowContextMenu(menu == 1 ? 10 : 11);
  };
  // Without a symbol library the answer is an empty string. A symbol of 0 means none is chosen yet
  // and is passed on as a missing argument, not as the number 0.
  OnChooseSymbol = [](std::int32_t symbol, double scale) -> std::string {
    if (!program::SymbolLibrary) return {};
    auto preview = std::make_shared<drawing::Plandrix>();
    return program::SymbolLibrary->ChooseSymbol(
        preview, symbol != 0 ? base::Variant(symbol) : base::Variant::Missing(), scale);
  };
}

}  // namespace mdv::drawing_window
