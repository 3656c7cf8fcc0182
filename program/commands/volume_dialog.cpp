/*
 * Takes three points of a plane from nine text boxes and shows the volumes that the active mesh's
 * TIN reports against it. Typed text goes through ReadBoxes into the global
 * workspace::VolumeRecord, the computation takes its points from there and puts two volumes back,
 * and ShowVolumes turns the record into labels. The record, not the form, holds the state, so a
 * reloaded dialog starts from the last accepted values.
 */
#include "program/commands/volume_dialog.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <optional>

#include "base/error.h"
#include "base/variant.h"
#include "base/words.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/project_file.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

// Stays set after Command1 unloads the form, so the next show reuses the object; UnloadFrmVolumi
// frees it. The form holds a reference to its Document, which must outlive it.
std::unique_ptr<FrmVolumi> g_dialog;

}  // namespace

std::string FormatVolume(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", std::fabs(v));
  std::string digits(buf);
  const std::size_t point = digits.find('.');
  if (point == std::string::npos) return digits;  // not a number: "inf" cut at no point
  std::string whole = digits.substr(0, point);
  // The language's grouping, none where it is the decimal point ("." in Italian): the
  // decimals are always written after ".".
  const std::string group = base::Say(base::Word::kDigitGroup);
  // Works from the right so an insertion does not shift the positions still to come: "1234567" is
  // split at 4, then at 1, giving "1,234,567". The index is signed because fewer than three digits
  // start it below zero.
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(whole.size()) - 3; i > 0 && group != "."; i -= 3) {
    whole.insert(static_cast<std::size_t>(i), group);
  }
  // The sign follows the rounded text: -0.0004 prints as "0.000" and gets no minus.
  const bool negative = v < 0 && std::strtod(buf, nullptr) != 0;
  return (negative ? "-" : "") + whole + digits.substr(point);
}

std::string VolumeSense(double total) {
  if (total > 0) return program::GetLangString(14400, "(Sterro)");
  if (total < 0) return program::GetLangString(14401, "(Riporto)");
  return "()";
}

FrmVolumi::FrmVolumi(workspace::Document& doc) : Form("FrmVolumi"), doc_(doc) {
  Tag("10299");
  Caption("Volumi");
  Resize(5400, 5200);
  Frame1.Tag("10288");
  Frame1.Move(120, 120, 5100, 2700);
  platform::Frame* groups[3] = {&Frame2, &Frame3, &Frame4};
  platform::TextBox* boxes[3][3] = {{&txtX1, &txtY1, &txtZ1}, {&txtX2, &txtY2, &txtZ2}, {&txtX3, &txtY3, &txtZ3}};
  for (int i = 0; i < 3; ++i) {
    groups[i]->Tag(std::to_string(10289 + i));
    groups[i]->Move(240, 360 + 800.0f * static_cast<float>(i), 4860, 720);
    for (int k = 0; k < 3; ++k) {
      // For i = 2 and k = 1 this gives left 1920 and top 2200, within the third group, which spans
      // 1960 to 2680.
      boxes[i][k]->Move(360 + 1560.0f * static_cast<float>(k), 600 + 800.0f * static_cast<float>(i), 1440, 315);
    }
  }
  Frame5.Tag("10292");
  Frame5.Move(120, 2940, 5100, 1500);
  Label1.Tag("10293");
  Label1.Move(240, 3240, 1800, 255);
  lblVolumePos.Move(2100, 3240, 2000, 255);
  Label4.Tag("10296");
  Label4.Move(4200, 3240, 900, 255);
  Label2.Tag("10294");
  Label2.Move(240, 3600, 1800, 255);
  lblVolumeNeg.Move(2100, 3600, 2000, 255);
  Label5.Tag("10297");
  Label5.Move(4200, 3600, 900, 255);
  Label3.Tag("10295");
  Label3.Move(240, 3960, 1800, 255);
  lblVolumeTot.Move(2100, 3960, 2000, 255);
  lblVolTot_Op.Move(4200, 3960, 900, 255);
  cmdCalcola.Tag("10298");
  cmdCalcola.Move(2400, 4560, 1300, 375);
  Command1.Tag("10003");
  Command1.Move(3840, 4560, 1300, 375);
  cmdCalcola.Click = [this] { cmdCalcola_Click(); };
  Command1.Click = [this] { Command1_Click(); };
}

void FrmVolumi::Form_Load() {
  program::TranslateForm(*this);
  const workspace::VolumeData& v = workspace::VolumeRecord;
  const double values[9] = {v.X1, v.Y1, v.Z1, v.X2, v.Y2, v.Z2, v.X3, v.Y3, v.Z3};
  platform::TextBox* boxes[9] = {&txtX1, &txtY1, &txtZ1, &txtX2, &txtY2, &txtZ2, &txtX3, &txtY3, &txtZ3};
  // Fifteen digits shown, every one kept: read back unchanged, the record stays as it was.
  for (int i = 0; i < 9; ++i) boxes[i]->ShowNumber(PreciseText(values[i]), values[i]);
  ShowVolumes();
}

bool FrmVolumi::ReadBoxes() {
  // Starts as a copy so the stored volumes survive the write-back, and is committed only once all
  // nine boxes pass: a bad ninth box leaves the first eight unsaved too.
  workspace::VolumeData v = workspace::VolumeRecord;
  double* values[3][3] = {{&v.X1, &v.Y1, &v.Z1}, {&v.X2, &v.Y2, &v.Z2}, {&v.X3, &v.Y3, &v.Z3}};
  const platform::TextBox* boxes[3][3] = {{&txtX1, &txtY1, &txtZ1}, {&txtX2, &txtY2, &txtZ2}, {&txtX3, &txtY3, &txtZ3}};
  const platform::Frame* groups[3] = {&Frame2, &Frame3, &Frame4};
  static const char* const axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      // An elevation of 1e308 gave an infinite volume, and the record a number the
      // project's open reads as damage.
      const std::optional<double> typed = CheckedBox(groups[i]->Caption() + " " + axes[k], *boxes[i][k],
                                                     k == 2 ? SurveyAxis::kElevation : SurveyAxis::kPlan);
      if (!typed) return false;
      *values[i][k] = *typed;
    }
  }
  workspace::VolumeRecord = v;
  return true;
}

void FrmVolumi::ShowVolumes() {
  const workspace::VolumeData& v = workspace::VolumeRecord;
  lblVolumePos.Caption(FormatVolume(v.VolPos));
  lblVolumeNeg.Caption(FormatVolume(v.VolNeg));
  // A plain sum, so the two volumes offset each other only when VolNeg is negative: 120 and -45
  // show 75.000 with "(Sterro)".
  const double total = v.VolPos + v.VolNeg;
  lblVolumeTot.Caption(FormatVolume(total));
  lblVolTot_Op.Caption(VolumeSense(total));
}

void FrmVolumi::cmdCalcola_Click() {
  if (!ReadBoxes()) return;
  workspace::VolumeData& v = workspace::VolumeRecord;
  if (v.X1 == 0 && v.Y1 == 0 && v.Z1 == 0 && v.X2 == 0 && v.Y2 == 0 && v.Z2 == 0 && v.X3 == 0 &&
      v.Y3 == 0) {
    return;
  }
  if (!doc_.ActiveMesh || !doc_.ActiveMesh->Tr || doc_.ActiveMesh->Tr->TriangleCount() == 0) {
    // Nothing to measure: said, not shown as volumes of 0.
    platform::Host().MessageBox(program::GetLangString(11703), platform::kMbExclamation, Caption());
  } else {
    // Locals take the results, so a call that throws halfway cannot leave one new volume beside an
    // old one in the record. The sum is tested as well because two finite values can overflow when
    // added.
    double pos = v.VolPos, neg = v.VolNeg;
    try {
      doc_.ActiveMesh->Tr->VolumiSterroRiporto(v.X1, v.Y1, v.Z1, v.X2, v.Y2, v.Z2, v.X3, v.Y3, v.Z3,
                                               pos, neg);
      // A sum no number holds keeps the last volumes too.
      if (std::isfinite(pos) && std::isfinite(neg) && std::isfinite(pos + neg)) {
        v.VolPos = pos;
        v.VolNeg = neg;
      }
    } catch (const base::Error&) {
      // A failed computation keeps the last volumes.
    }
  }
  ShowVolumes();
}

void FrmVolumi::Command1_Click() {
  // A rejected box keeps the dialog open; otherwise the points are stored before it closes, even
  // if no volume was computed.
  if (!ReadBoxes()) return;
  Unload();
}

void ShowFrmVolumi(workspace::Document& doc) {
  // The bound document cannot be changed on an existing form, so a dialog of another document is
  // dropped and a new one made.
  if (g_dialog && &g_dialog->doc() != &doc) UnloadFrmVolumi();
  if (!g_dialog) g_dialog = std::make_unique<FrmVolumi>(doc);
  platform::Host().ShowForm(*g_dialog, false);
}

void UnloadFrmVolumi() {
  if (!g_dialog) return;
  // Unloads the form while the object still exists, then destroys it; the boxes are not read on
  // this path, so unsaved typing is lost.
  g_dialog->Unload();
  g_dialog.reset();
}

}  // namespace mdv::commands
