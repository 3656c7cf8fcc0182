#pragma once
// EarthQuake and its window FRM_Earthquake_Import: an accelerogram text file read line
// by line, extracted with a separator, unit and scale, resampled to a new step and
// charted; Show hands raw and resampled arrays, PGA, scale and step back.

#include <cstddef>
#include <string>
#include <vector>

#include "base/object.h"
#include "framework/engineering/accelerogram.h"
#include "platform/flex_grid.h"
#include "platform/forms.h"

namespace mdv::framework {

// A line chart's one series, as a view draws it; hidden without data.
struct LineChart {
  std::string series_name;
  SampleArray x, y;  // points 1 .. m
  bool visible = false;
  platform::Changed changed;  // after every refill
};

// The samples from .. end - 1 of a series that a chart draws: all of them when they are
// `limit` or fewer; beyond, the series cut into limit / 4 runs of consecutive samples,
// each drawn by its first, lowest, highest and last sample in their order, so every
// peak stays and the line looks the same at any width a screen has (a million points
// took the chart seconds).
std::vector<std::size_t> DrawnSamples(const SampleArray& y, std::size_t from, std::size_t end,
                                      std::size_t limit);

// What Show shares with the window for one call.
struct ImportState {
  std::string lang;
  SampleArray raw_t, raw_a, res_t, res_a;
  float pga = 0, scale = 0, new_step = 0;
};

class FRM_Earthquake_Import : public platform::Form {
 public:
  FRM_Earthquake_Import();

  platform::Label Lblinfo{*this, "Lblinfo"};
  platform::Label lblFirstLine{*this, "lblFirstLine"};
  platform::TextBox Fla{*this, "Fla"};
  platform::ListBox List1_E{*this, "List1_E"};
  platform::Label lblCharacterSeparator{*this, "lblCharacterSeparator"};
  platform::ComboBox ComboSep{*this, "ComboSep"};
  platform::Label lblUnitOf{*this, "lblUnitOf"};
  platform::ComboBox ComboUnit{*this, "ComboUnit"};
  platform::CommandButton PusOpenFile{*this, "PusOpenFile"};
  platform::CommandButton PusEstrai{*this, "PusEstrai"};
  platform::Label lblPGAFactor{*this, "lblPGAFactor"};
  platform::TextBox FlaPga{*this, "FlaPga"};
  platform::Label lblScale{*this, "lblScale"};
  platform::TextBox FlaScale{*this, "FlaScale"};
  platform::Label lblNewStep{*this, "lblNewStep"};
  platform::TextBox FlaNewStep{*this, "FlaNewStep"};
  platform::CommandButton PusOK{*this, "PusOK"};
  platform::CommandButton PusAnnulla{*this, "PusAnnulla"};
  platform::FlexGrid VSFlexGrid1;
  LineChart ChartDiagram2D;

  void PusOpenFile_Click();
  void PusEstrai_Click();
  void PusOK_Click();
  void PusAnnulla_Click();

 protected:
  void Form_Load() override;

 private:
  void FillGrid();
  // `quiet`: a bad step is not said (the extraction already said what went wrong).
  void Resample(bool quiet = false);
  void Chart();
};

// The import state and the window, one per thread.
ImportState& EarthquakeImportState();
FRM_Earthquake_Import& EarthquakeImportForm();

class EarthQuake : public base::Dispatch<EarthQuake> {
 public:
  void Show(const std::string& lang, SampleArray& AccM, SampleArray& TM,
            SampleArray& GroundAccelerationM, SampleArray& AccelerogramTimeM, float& PgaM,
            float& ScalePgaM, float& NewStepM);

  static std::vector<base::DispatchMember<EarthQuake>> Members();
};

// Text of a number with `decimals` fixed decimals ("0.0000" and the like).
std::string FixedDecimals(double value, int decimals);

}  // namespace mdv::framework
