#pragma once
// Arias and its window FRM_ARIAS: an accelerogram read from a text file, shown in a
// grid and a plot, with its Arias intensity, crossing intensity, Trifunac-Brady
// duration and peak velocity. OK keeps name, settings and results; Cancel keeps
// nothing, so Show returns its arguments as passed.

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "framework/engineering/accelerogram.h"
#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::framework {

struct AriasState {
  std::string lang;
  AccelerogramRecord record;
  float IntensitaArias = 0, IntensitaIncrociAsseTempi = 0, DurataTrifunac = 0;
  float FattoreConversioneAssitempi = 1, FattoreConversioneAcc = 1;
  std::int16_t SeparatoreFile = 0, PressioniNeutreIncrementoValuta = 0;
  std::string NomeAccelerogramma;
  float peak_velocity = 0;  // of the record held: set again on opening, not returned
};

// The window's texts by number in the language of the code ("IT" Italian, any other
// English); "" for a number the table lacks.
std::string AriasText(const std::string& lang, int number);

// The plot as a view draws it: the time axis (red) from T(1) to T(NP) and the record
// (blue) scaled, in a frame from 0 to T(NP) across and -amax .. amax up.
struct RecordPlot {
  bool drawn = false;
  float t_first = 0, t_last = 0, amax = 0;
  SampleArray t, a;  // samples 1 .. NP, a scaled
};

class FRM_ARIAS : public platform::Form {
 public:
  FRM_ARIAS();

  platform::Frame grp_LetturaAccelerogramma{*this, "grp_LetturaAccelerogramma"};
  platform::Label Label2{*this, "Label2"};
  platform::TextBox TbNomeAccelerogramma{*this, "TbNomeAccelerogramma"};
  platform::CommandButton cmd_LetturaAccelerogramma{*this, "cmd_LetturaAccelerogramma"};
  platform::Label lbl_SeparatoreFile{*this, "lbl_SeparatoreFile"};
  platform::ComboBox cmb_SeparatoreFile{*this, "cmb_SeparatoreFile"};
  platform::Label lbl_FattoreConversioneTempi{*this, "lbl_FattoreConversioneTempi"};
  platform::TextBox txt_FattoreConversioneTempi{*this, "txt_FattoreConversioneTempi"};
  platform::Label lbl_FattoreConversioneAccelerazioni{*this, "lbl_FattoreConversioneAccelerazioni"};
  platform::TextBox txt_FattoreConversioneAccelerazioni{*this, "txt_FattoreConversioneAccelerazioni"};
  platform::Label lbl_DurataNominaleAccelerogramma{*this, "lbl_DurataNominaleAccelerogramma"};
  platform::TextBox txt_DurataNominaleAccelerogramma{*this, "txt_DurataNominaleAccelerogramma"};
  platform::CommandButton cmd_VisualizzaAccelerogramma{*this, "cmd_VisualizzaAccelerogramma"};
  platform::TabControl TabControl1{*this, "TabControl1"};
  platform::Label lbl_Scalaasut{*this, "lbl_Scalaasut"};
  platform::TextBox txt_ScalaAsuT{*this, "txt_ScalaAsuT"};
  platform::Label lbl_ScalaAQuadrot{*this, "lbl_ScalaAQuadrot"};
  platform::TextBox txt_ScalaAQuadroSuT{*this, "txt_ScalaAQuadroSuT"};
  platform::Label lbl_IntensitaArias{*this, "lbl_IntensitaArias"};
  platform::TextBox txt_IntensitaArias{*this, "txt_IntensitaArias"};
  platform::Label lbl_Ia{*this, "lbl_Ia"};
  platform::Label Label1{*this, "Label1"};
  platform::Label lbl_IntensitaIncrociAsseTempi{*this, "lbl_Intensit\u00e0IncrociAsseTempi"};
  platform::TextBox txt_IntensitaIncrociAsseTempi{*this, "txt_Intensit\u00e0IncrociAsseTempi"};
  platform::Label lbl_n{*this, "lbl_n"};
  platform::Label Label3{*this, "Label3"};
  platform::Label lbl_DurataEffettivaEventoSismico{*this, "lbl_DurataEffettivaEventoSismico"};
  platform::TextBox txt_DurataTrifunac{*this, "txt_DurataTrifunac"};
  platform::Label lbl_TD{*this, "lbl_TD"};
  platform::Label Label5{*this, "Label5"};
  platform::Label Label7{*this, "Label7"};
  platform::TextBox Text_Vmax{*this, "Text_Vmax"};
  platform::Label Label6{*this, "Label6"};
  platform::CommandButton cmd_Calcolo{*this, "cmd_Calcolo"};
  platform::CommandButton PushOk{*this, "PushOk"};
  platform::CommandButton PushAnnulla{*this, "PushAnnulla"};
  platform::CommandButton PushHelp{*this, "PushHelp"};
  platform::FlexGrid FgImportazioneAccelerogramma;
  RecordPlot Picture1;
  platform::Changed PlotChanged;  // after every drawing of Picture1

  void cmd_LetturaAccelerogramma_Click();
  void cmd_Calcolo_Click();
  void PushOk_Click();
  void PushAnnulla_Click();
  void DrawPlot();
  // True once OK closed the window since it was loaded.
  bool Accepted() const { return accepted_; }

 protected:
  void Form_Load() override;

 private:
  void FillGrid();
  // The peak velocity of the record held, or nothing when it has none.
  void ShowPeakVelocity();
  // Empties the Arias intensity, crossing intensity and duration boxes.
  void ClearResults();
  bool accepted_ = false;
};

AriasState& AriasWindowState();
FRM_ARIAS& AriasForm();

class Arias : public base::Dispatch<Arias> {
 public:
  // NP is 32-bit here; the late-bound Show writes it back into the caller's own kind
  // and raises 6 when a 16-bit argument cannot hold it.
  void Show(const std::string& lang, std::int32_t& NP, SampleArray& T, SampleArray& a,
            float& IntensitaArias, float& IntensitaIncrociAsseTempi, float& DurataTrifunac,
            float& FattoreConversioneAssitempi, float& FattoreConversioneAcc,
            std::int16_t& SeparatoreFile, std::int16_t& PressioniNeutreIncrementoValuta,
            std::string& NomeAccelerogramma);

  static std::vector<base::DispatchMember<Arias>> Members();
};

}  // namespace mdv::framework
