/*
 * Tests the accelerogram import window and the Arias window from the caller's side. Each window
 * test queues a script that acts as the user, calls Show by name on an object from
 * CreateFrameworkObject, and then checks the argument vector, into which Show writes its results.
 * Sample arrays count from 1 with element 0 unused, so a record of n samples has n + 1 elements.
 * Record files are written to the temporary directory, and OpenFile queues the dialog answer that
 * the window's open button takes. Both forms are shared instances that the fixture unloads after
 * each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/variant.h"
#include "framework/services/arias.h"
#include "framework/services/earthquake_import.h"
#include "framework/services/framework_objects.h"
#include "framework/services/sample_arrays.h"
#include "platform/scripted_host.h"

namespace mdv::framework {
namespace seismic_windows_test {

using base::InvokeKind;
using base::Variant;

// The process id keeps test runs at the same time from sharing a file. Binary mode writes line
// ends and raw bytes exactly as given, which the CRLF and UTF-16 cases need. The stream is a
// temporary, so the file is closed and complete before the path is returned.
std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name + std::to_string(getpid()) + ".txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class SeismicWindowsTest : public ::testing::Test {
 protected:
  // The forms outlive the test, so a record left in one would show up in the next. This body runs
  // before the members are destroyed, so the host is still installed while the forms unload.
  ~SeismicWindowsTest() override {
    EarthquakeImportForm().Unload();
    AriasForm().Unload();
  }
  // Must be called before the script clicks the open button; each call serves one click.
  void OpenFile(const std::string& path) {
    host_.QueueFileDialog(platform::FileDialogResult{true, path, 1});
  }
  platform::ScriptedHost host_;
  platform::ScopedHost scope_{host_};
};

// Show by name with arrays 0 .. 2 of 7s and PGA 1, scale 2, step 0.5.
std::vector<Variant> ImportArgs(const std::string& lang) {
  // Arguments 1 and 2 receive the raw accelerations and times of the file, 3 and 4 the
  // accelerations and times to use, and 5 to 7 the PGA, the scale and the step. The 7s mark what
  // was passed in, so any that remain show an element that was not written.
  const Variant sevens = FromSampleArray({7, 7, 7});
  return {Variant(lang), sevens, sevens, sevens, sevens, Variant(1.0f), Variant(2.0f),
          Variant(0.5f)};
}

TEST_F(SeismicWindowsTest, ImportTextsByLanguage) {
  struct Case {
    const char* lang;
    const char* caption;
    const char* extract;
    const char* first;
  } cases[] = {{"IT", "Importa accelerogramma", "Estrai", "Prima riga da leggere"},
               {"EN", "Earthquake import", "Estract", "First line"},
               {"it", "Earthquakes import", "Insert", "First line to read"}};
  // Language tags are compared with case: "IT" gives Italian, whereas "it" is unknown and gets a
  // third set of texts, which differs from the "EN" one.
  for (const Case& c : cases) {
    std::string caption, extract, first, sep, unit;
    host_.QueueFormScript("FRM_Earthquake_Import", [&](platform::Form& f) {
      auto& w = static_cast<FRM_Earthquake_Import&>(f);
      caption = w.Caption();
      extract = w.PusEstrai.Caption();
      first = w.lblFirstLine.Caption();
      sep = w.ComboSep.List(w.ComboSep.ListIndex());
      unit = w.ComboUnit.List(w.ComboUnit.ListIndex());
    });
    auto args = ImportArgs(c.lang);
    // The class name is found in any case; the other tests write it as EarthQuake.
    base::CallByName(*CreateFrameworkObject("earthquake"), "Show", InvokeKind::Method, args);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(extract, c.extract);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(sep, "<space>");
    EXPECT_EQ(unit, "m/s²");
  }
}

TEST_F(SeismicWindowsTest, ImportExtractChartAndCancelHandBackTheExtraction) {
  const std::string path = WriteTemp("quake", "t a\r\n0 0\r\n0.01 0.1\r\n0.02 -0.2\r\n");
  OpenFile(path);
  std::string grid_row, grid_head, pga, scale_box;
  bool chart = false;
  host_.QueueFormScript("FRM_Earthquake_Import", [&](platform::Form& f) {
    auto& w = static_cast<FRM_Earthquake_Import&>(f);
    w.PusOpenFile.UserClick();
    // A negative scale is not used: after the extraction the box reads 1 and the values keep their
    // sign and size.
    w.FlaScale.Text("-2");
    w.PusEstrai.UserClick();
    pga = w.FlaPga.Text();
    scale_box = w.FlaScale.Text();
    grid_head = std::string(w.VSFlexGrid1.TextMatrix(0, 2));
    // Row 0 holds the headings, so row 3 is the third sample, with four decimals for the time and
    // eight for the acceleration.
    grid_row = std::string(w.VSFlexGrid1.TextMatrix(3, 1)) + " " +
               std::string(w.VSFlexGrid1.TextMatrix(3, 2));
    chart = w.ChartDiagram2D.visible && w.ChartDiagram2D.series_name == "Acceleration";
    // Cancel in this window still hands back what was extracted, unlike Cancel in the Arias
    // window.
    w.PusAnnulla.UserClick();
  });
  auto args = ImportArgs("EN");
  base::CallByName(*CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, args);
  // The PGA is the largest magnitude, so the sample -0.2 gives .2.
  EXPECT_EQ(pga, ".2");
  EXPECT_EQ(scale_box, "1");
  EXPECT_EQ(grid_head, "Acceleration\n[m/s²]");
  EXPECT_EQ(grid_row, "0.0200 -0.20000000");
  EXPECT_TRUE(chart);
  // Element 0 of the raw array keeps its 7 because just the samples are written, whereas the array
  // of times to use comes back with 0 there.
  EXPECT_EQ(ToSampleArray(args[1]), (SampleArray{7, 0, 0.1f, -0.2f}));
  EXPECT_EQ(ToSampleArray(args[4]), (SampleArray{0, 0, 0.01f, 0.02f}));
  EXPECT_FLOAT_EQ(args[5].ToSingle(), 0.2f);
  std::remove(path.c_str());
}

TEST_F(SeismicWindowsTest, ImportOkResamplesFromTheBoxes) {
  const std::string path = WriteTemp("quake_ok", "0 0\n0.01 0.1\n0.02 -0.2\n");
  OpenFile(path);
  host_.QueueFormScript("FRM_Earthquake_Import", [&](platform::Form& f) {
    auto& w = static_cast<FRM_Earthquake_Import&>(f);
    w.PusOpenFile.UserClick();
    w.FlaScale.Text("1");
    w.PusEstrai.UserClick();
    // The decimal comma is accepted in the step box.
    w.FlaNewStep.Text("0,005");
    w.PusOK.UserClick();
  });
  auto args = ImportArgs("IT");
  base::CallByName(*CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, args);
  const SampleArray a = ToSampleArray(args[3]);
  // From 0 to 0.02 in steps of 0.005 there are 5 samples, plus the unused element 0. Element 4
  // lies at 0.015, midway between 0.1 and -0.2, hence -0.05.
  ASSERT_EQ(a.size(), 6u);
  EXPECT_NEAR(a[4], -0.05f, 1e-7);
  EXPECT_FLOAT_EQ(args[7].ToSingle(), 0.005f);
  std::remove(path.c_str());
}

TEST_F(SeismicWindowsTest, ImportBadStepGetsAMessageAndChangesNothing) {
  host_.QueueFormScript("FRM_Earthquake_Import", [&](platform::Form& f) {
    auto& w = static_cast<FRM_Earthquake_Import&>(f);
    w.FlaNewStep.Text("0");
    w.PusOK.UserClick();
  });
  auto args = ImportArgs("EN");
  base::CallByName(*CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, args);
  // A step of 0 can't be used to resample, so OK answers with one message and samples 1 and 2 keep
  // the values passed in; only the unused element 0 comes back as 0.
  EXPECT_EQ(host_.calls("MessageBox").size(), 1u);
  EXPECT_EQ(ToSampleArray(args[3]), (SampleArray{0, 7, 7}));
}

TEST_F(SeismicWindowsTest, ImportNeverAllocatedArraysComeBackEmpty) {
  std::vector<Variant> args = {Variant("EN"), Variant(), Variant(), Variant(), Variant(),
                               Variant(0.0f), Variant(1.0f), Variant(0.0f)};
  // No script is queued, so nothing is opened or extracted. Empty Variants must still come back as
  // arrays, here without elements, so that a caller can treat the result like any other.
  base::CallByName(*CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, args);
  EXPECT_TRUE(args[3].IsArray());
  EXPECT_TRUE(ToSampleArray(args[3]).empty());
}

std::vector<Variant> AriasArgs(const std::string& lang, Variant np) {
  // Argument 1 is the sample count, 2 the times and 3 the accelerations; 4 holds the Arias
  // intensity, 6 the duration and 11 the name. The record passed is t 0, 1, 2 with a 0, 1, 0. The
  // 9s are values no record here produces, so a 9 that remains shows a result that was not
  // replaced. The caller picks the type of np because the count is written back in that same type.
  return {Variant(lang),      np,          FromSampleArray({0, 0, 1, 2}),
          FromSampleArray({0, 0, 1, 0}), Variant(9.0f), Variant(9.0f),
          Variant(9.0f),      Variant(0.0f), Variant(1.0f),
          Variant(std::int16_t{4}), Variant(std::int16_t{3}), Variant("old")};
}

TEST_F(SeismicWindowsTest, AriasTextsByTagAndTabs) {
  struct Case {
    const char* lang;
    const char* caption;
    const char* open;
    const char* tab;
  } cases[] = {{"IT", "Accelerogramma", "Apri", "Parametri"},
               {"EN", "Accelerograms", "Open", "Parameters"},
               {"", "Accelerograms", "Open", "Parameters"}};
  for (const Case& c : cases) {
    std::string caption, open, tab, cancel, ia_label, unit;
    // Starts at -1 so that a script that never ran can't pass for a selected separator.
    int separator = -1;
    host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
      auto& w = static_cast<FRM_ARIAS&>(f);
      caption = w.Caption();
      open = w.cmd_LetturaAccelerogramma.Caption();
      tab = w.TabControl1.TabAt(1).caption;
      cancel = w.PushAnnulla.Caption();
      unit = w.Label1.Caption();
      separator = w.cmb_SeparatoreFile.ListIndex();
    });
    auto args = AriasArgs(c.lang, Variant(std::int16_t{3}));
    base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(tab, c.tab);
    // Just the tag IT gives Italian; the empty tag falls back to English.
    EXPECT_EQ(cancel, std::string(c.lang) == "IT" ? "Annulla" : "Cancel");
    EXPECT_EQ(unit, "[m/s]");
    EXPECT_EQ(separator, 4);  // index 4 is kept
  }
}

TEST_F(SeismicWindowsTest, AriasReadComputeAndOk) {
  const std::string path = WriteTemp("arias", "t a\n0 0\n1 1\n2 0\n");
  OpenFile(path);
  std::string ia, n, td, vmax, grid, nominal;
  bool plot = false, view_enabled = false;
  host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
    auto& w = static_cast<FRM_ARIAS&>(f);
    // A separator can be typed by name, in any mix of upper and lower case.
    w.cmb_SeparatoreFile.Text("sPaCe");
    w.cmd_LetturaAccelerogramma.UserClick();
    view_enabled = w.cmd_VisualizzaAccelerogramma.Enabled();
    // Selecting the second tab is enough to compute; the script never clicks cmd_Calcolo.
    w.TabControl1.UserSelect(1);
    ia = w.txt_IntensitaArias.Text();
    n = w.txt_IntensitaIncrociAsseTempi.Text();
    td = w.txt_DurataTrifunac.Text();
    vmax = w.Text_Vmax.Text();
    grid = std::string(w.FgImportazioneAccelerogramma.TextMatrix(2, 1)) + " " +
           std::string(w.FgImportazioneAccelerogramma.TextMatrix(2, 2));
    nominal = w.txt_DurataNominaleAccelerogramma.Text();
    // The largest magnitude given to the plot is that of the record just read, which is 1.
    plot = w.Picture1.drawn && w.Picture1.amax == 1;
    w.TbNomeAccelerogramma.Text("  quake ");
    w.PushOk.UserClick();
  });
  auto args = AriasArgs("EN", Variant(std::int16_t{3}));
  base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
  EXPECT_TRUE(view_enabled);
  // The squared accelerations 0, 1, 0 have a trapezoid area of 0.5 + 0.5 = 1. The same areas under
  // the acceleration itself add up to the peak velocity of 1, and the nominal duration is 2 - 0.
  EXPECT_EQ(ia, "0.160187");
  EXPECT_EQ(n, "1.000000");
  EXPECT_EQ(td, "1.000000");
  EXPECT_EQ(vmax, "1.000000");
  EXPECT_EQ(grid, "1.000 1.000");
  EXPECT_EQ(nominal, "2.000");
  EXPECT_TRUE(plot);
  EXPECT_EQ(args[1].ToLong(), 3);
  EXPECT_EQ(ToSampleArray(args[3]), (SampleArray{0, 0, 1, 0}));
  EXPECT_FLOAT_EQ(args[4].ToSingle(), 0.160187f);
  // The name is handed back without the blanks around it.
  EXPECT_EQ(args[11].ToString(), "quake");
  EXPECT_EQ(args[10].ToInteger(), 3);
  std::remove(path.c_str());
}

TEST_F(SeismicWindowsTest, AriasCancelReturnsTheArgumentsAsPassed) {
  const std::string path = WriteTemp("arias_cancel", "0;5\n1;6\n");
  OpenFile(path);
  host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
    auto& w = static_cast<FRM_ARIAS&>(f);
    // Entry 1 of this window's list is the semicolon. The file holds two samples and the arguments
    // three, so a record taken over in spite of Cancel would show in the count.
    w.cmb_SeparatoreFile.ListIndex(1);
    w.cmd_LetturaAccelerogramma.UserClick();
    w.PushAnnulla.UserClick();
  });
  auto args = AriasArgs("EN", Variant(std::int16_t{3}));
  base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
  EXPECT_EQ(args[1].ToLong(), 3);
  EXPECT_EQ(ToSampleArray(args[3]), (SampleArray{0, 0, 1, 0}));
  // The 9 passed in is still there, so neither the file nor its intensity reached the caller.
  EXPECT_EQ(args[4].ToSingle(), 9.0f);
  std::remove(path.c_str());
}

TEST_F(SeismicWindowsTest, AriasMissingFileAndLongRecords) {
  // The missing file gives exactly one message, in the language passed to Show, and no exception
  // leaves the call.
  OpenFile("/nonexistent/quake.txt");
  std::string vmax;
  host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
    static_cast<FRM_ARIAS&>(f).cmd_LetturaAccelerogramma.UserClick();
  });
  auto args = AriasArgs("IT", Variant(std::int16_t{3}));
  base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
  ASSERT_EQ(host_.calls("MessageBox").size(), 1u);
  EXPECT_NE(host_.calls("MessageBox")[0].text.find("File inestistente!"), std::string::npos);

  // 40,000 samples: every grid row; NP back in a Long, overflow only in an Integer.
  std::string text;
  for (int i = 0; i < 40000; ++i) text += std::to_string(i) + " 1\n";
  const std::string path = WriteTemp("arias_long", text);
  // 40000 is above 32767, the largest 16-bit value. The same file is therefore handed back in full
  // when the count was passed as 32 bits, and raises error 6, overflow, when it was passed as 16
  // bits.
  for (bool sixteen : {false, true}) {
    OpenFile(path);
    int rows = 0;
    host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
      auto& w = static_cast<FRM_ARIAS&>(f);
      w.cmb_SeparatoreFile.ListIndex(0);
      w.cmd_LetturaAccelerogramma.UserClick();
      rows = w.FgImportazioneAccelerogramma.Rows();
      w.PushOk.UserClick();
    });
    auto long_args = AriasArgs("EN", sixteen ? Variant(std::int16_t{3}) : Variant(std::int32_t{3}));
    if (sixteen) {
      try {
        // The overflow comes up when OK writes the count back, so the exception leaves Show itself
        // and has to be caught here.
        base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, long_args);
        ADD_FAILURE() << "no overflow";
      } catch (const base::Error& e) {
        EXPECT_EQ(e.number(), 6);
      }
    } else {
      base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, long_args);
      EXPECT_EQ(long_args[1].ToLong(), 40000);
      // One row for each sample and one for the headings.
      EXPECT_EQ(rows, 40001);
    }
  }
  std::remove(path.c_str());
}

// What a chart draws of a series: every sample up to the limit; beyond, at most the
// limit, in order, the first and the last, and each run's lowest and highest, so that
// no peak of the series is lost.
TEST(SeismicChartPoints, DrawnSamplesKeepEveryPeak) {
  SampleArray y(100001);
  // The jumping argument of the sine makes neighbouring samples differ widely, so dropping samples
  // at regular intervals would miss extremes. All of them lie within -1 to 1, which makes the 9
  // and -9 planted below the extremes of the series.
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i * i % 7919)));
  y[31337] = 9;
  y[77777] = -9;
  struct Case {
    size_t from, end, limit;
  } cases[] = {{1, 101, 400}, {0, 100001, 100001}, {1, 100001, 16384}, {1, 100001, 400}, {5, 90000, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const std::vector<size_t> drawn = DrawnSamples(y, c.from, c.end, c.limit);
    const size_t count = c.end - c.from;
    // All samples are drawn exactly when they fit the limit. Any longer range must come out
    // shorter, and the next check keeps it within the limit.
    EXPECT_EQ(drawn.size() == count, count <= c.limit);
    EXPECT_LE(drawn.size(), std::max(count <= c.limit ? count : 0, c.limit));
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), c.from);
    EXPECT_EQ(drawn.back(), c.end - 1);
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
    // Together with the sorting check, this means the indices strictly increase and no sample is
    // drawn twice.
    EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
    // Each run of samples between two drawn ones stays within its run's drawn extremes.
    const size_t per = count <= c.limit ? 1 : (count + c.limit / 4 - 1) / (c.limit / 4);
    // There are limit / 4 runs: with 100000 samples and a limit of 400 that is 100 runs of 1000
    // samples. When every sample fits, a run is one sample and must itself be drawn. The run
    // length has to agree with the one DrawnSamples uses, or extremes would be looked for in the
    // wrong run.
    for (size_t b = c.from; b < c.end; b += per) {
      const size_t e = std::min(c.end, b + per);
      // These starting values make the comparison below fail for a run of which nothing was drawn.
      float lo = 1e30f, hi = -1e30f;
      for (const size_t i : drawn) {
        if (i >= b && i < e) lo = std::min(lo, y[i]), hi = std::max(hi, y[i]);
      }
      for (size_t i = b; i < e; ++i) {
        ASSERT_GE(y[i], lo) << i;
        ASSERT_LE(y[i], hi) << i;
      }
    }
  }
}

// A record that ends early (a NaN or a 1e40 line) is the record the import window holds:
// its PGA, step and grid, after another record or in a fresh window, and OK hands back
// its PGA and step; a record of one sample has no step, and says so.
TEST_F(SeismicWindowsTest, ImportHoldsTheRecordThatEndedEarly) {
  // Its PGA of 3.887 and step of 0.02 differ from those of the cases below, so anything left over
  // from it shows in the boxes.
  const std::string good = WriteTemp("import_good", "0 0\n0.02 3.887\n0.04 -1\n0.06 0\n");
  struct Case {
    const char* name;
    const char* text;
    const char *pga, *step;
    int rows;
    const char* said;
  } cases[] = {
      {"nan", "0 0\n0.01 1.962\n0.02 -0.5\n0.03 NaN\n0.04 9\n", "1.962", ".01", 4,
       "Line 4: the value NaN is not a finite number"},
      {"e40", "0 0\n0.01 -1.962\n0.02 0.5\n0.03 1e40\n", "1.962", ".01", 4,
       "Line 4: the value 1e40 is beyond single precision"},
      {"one", "0 4\n0.01 NaN\n", "4", "", 2, "The record has one sample: no integration step."},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTemp(c.name, c.text);
    // Each case runs in two ways: alone, and after the good file within the same showing of the
    // window.
    for (const bool fresh : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (fresh ? " fresh" : " after another"));
      std::string pga, step;
      int rows = 0;
      // The host keeps all calls it has seen, so the messages of this pass are those added after
      // this count.
      const size_t boxes = host_.calls("MessageBox").size();
      host_.QueueFormScript("FRM_Earthquake_Import", [&](platform::Form& f) {
        auto& w = static_cast<FRM_Earthquake_Import&>(f);
        w.FlaScale.Text("1");
        for (const std::string& file : fresh ? std::vector{path} : std::vector{good, path}) {
          OpenFile(file);
          w.PusOpenFile.UserClick();
          w.PusEstrai.UserClick();
        }
        pga = w.FlaPga.Text();
        step = w.FlaNewStep.Text();
        rows = w.VSFlexGrid1.Rows();
        w.PusOK.UserClick();
      });
      auto args = ImportArgs("EN");
      base::CallByName(*CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, args);
      EXPECT_EQ(pga, c.pga);
      EXPECT_EQ(step, c.step);
      // The line with the unusable value and those after it are left out: the nan case keeps three
      // samples, which makes four rows with the headings.
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(args[5].ToSingle(), static_cast<float>(base::Val(c.pga)));
      // An empty step box reads as 0 through Val, so the record of one sample hands back a step of
      // 0.
      EXPECT_EQ(args[7].ToSingle(), static_cast<float>(base::Val(c.step)));
      const auto calls = host_.calls("MessageBox");
      // The extraction's one message; OK with no step says that too.
      ASSERT_EQ(calls.size() - boxes, *c.step == 0 ? 2u : 1u);
      EXPECT_NE(calls[boxes].args[0].find(c.said), std::string::npos) << calls[boxes].text;
    }
    std::remove(path.c_str());
  }
  std::remove(good.c_str());
}

// Files as their writers meant them, through both windows: each gives its record or a
// message naming the line. The record is t 0, 1, 2 and a 0, 1, 0 where read whole.
struct FileCase {
  const char* name;
  const char* text;
  // In both lists entry 0 is the space; the semicolon is entry 1 in the Arias window and 4 in the
  // import window.
  int arias_separator, import_separator;  // list indices: "," is 4 and 2
  const char* lang;
  SampleArray arias_a;   // the record after OK ({0, 0, 1, 0} is also the one passed)
  const char* arias_ia;  // the Arias box after computing
  SampleArray import_a;  // the raw accelerations after Cancel ({7, 7, 7}: as passed)
  const char* said;      // in the one message, or "" for none
};

// The Arias values follow the trapezoid area of the squared acceleration: an area of 1 gives
// 0.160187, the shortened record 0, 1 has 0.5 and gives 0.080094, and 0, 1, 0, 2 has 3 and gives
// 0.480562. A file refused for its times leaves the arguments as passed, {0, 0, 1, 0} here and {7,
// 7, 7} for the import, and the Arias window computes the record it was given. A file without any
// record empties the Arias record but leaves the import's raw array alone. The first message text
// must name the line as counted in the file, headers included.
const FileCase kFileCases[] = {
    {"columns", "0 0 9\n1 1.000000E+00 1.000000E+00\n2 0 5\n", 0, 0, "EN", {0, 0, 1, 0},
     "0.160187", {7, 0, 1, 0}, ""},
    {"csv", "0,0,9\n1,1,5\n2,0,9\n", 4, 2, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0}, ""},
    {"date", "1994/01/17 12:30 record\n0 0\n1 1\n2 0\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, "Line 1 holds no record and was skipped."},
    {"header_it", "t a\n[s] [m/s2]\n0 0\n1 1\n2 0\n", 0, 0, "IT", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, "Le righe da 1 a 2"},
    {"swapped", "0 0\n2 0\n1 1\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187", {7, 7, 7},
     "Line 3: the time 1 comes before the time 2 of line 2"},
    {"repeated", "0 0\n1 1\n2 0\n0 0\n1 1\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187",
     {7, 7, 7}, "Line 4: the time 0"},
    {"bom", "\xEF\xBB\xBF" "0 0\n1 1\n2 0\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, ""},
    {"beyond", "0 0\n1 1\n2 1e40\n", 0, 0, "EN", {0, 0, 1}, "0.080094", {7, 0, 1},
     "Line 3: the value 1e40 is beyond single precision"},
    {"empty", "", 0, 0, "EN", {0}, "", {7, 7, 7}, "No record was read from the file."},
    // Written non-finite values are named where they stood dropped without a word.
    {"nan", "0 0\n1 1\n2 0\n3 NaN\n4 1\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0},
     "Line 4: the value NaN is not a finite number; the record ends at the line before."},
    {"nan_it", "0 0\n1 1\n2 0\nnan nan\n", 0, 0, "IT", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, "Riga 4: il valore nan non \u00e8 un numero finito"},
    {"inf", "0,0\n1,1\n2,0\n-inf,1\n", 4, 2, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0},
     "Line 4: the value -inf is not a finite number"},
    {"blank_tab", "0 \t0\n1 \t1\n2 \t0\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0},
     ""},
    // Every record line read as written or named: fixed-width columns touching, digits
    // grouped, spellings of NaN, missing values, empty cells, stray letters.
    {"fixed_width", "   0.000 0.000000E+00\n   1.000 1.000000E+00\n   2.000-0.000000E+00\n", 0, 0,
     "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0}, ""},
    {"grouped", "0 0\n1 1,000.000E-03\n2 0\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, ""},
    {"na", "0 0\n1 1\n1.5 NA\n2 0\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0},
     "Line 3 (\"1.5 NA\") is not a time and an acceleration and was left out; the record is "
     "the other lines."},
    {"missing_it", "0 0\n1 1\n1.2 #N/A\n1.5 x\n2 0\n", 0, 0, "IT", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, "2 righe non sono un tempo con un'accelerazione e sono state tralasciate, "
     "la prima la riga 3 (\"1.2 #N/A\")"},
    {"empty_cell", "0;0\n1;1\n1.5;\n2;0\n", 1, 4, "EN", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, "Line 3 (\"1.5;\") is not a time"},
    {"qnan", "0 0\n1 1\n2 0\n3 1.#QNAN\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0},
     "Line 4: the value 1.#QNAN is not a finite number"},
    {"ind", "0 0\n1 1\n2 0\n3 -1.#IND\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0},
     "Line 4: the value -1.#IND is not a finite number"},
    {"nan_ind", "0 0\n1 1\n2 0\n-nan(ind) 1\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, "Line 4: the value -nan(ind) is not a finite number"},
    // A separator the header declares is read and said; a mark the record does not tell
    // apart is named.
    {"declared", "sep=;\n0;0\n1;1\n2;0\n", 0, 0, "EN", {0, 0, 1, 0}, "0.160187", {7, 0, 1, 0},
     "Line 1 declares the separator \";\": the record was read with it."},
    {"declared_it", "sep=\t\n0\t0\n1\t1\n2\t0\n", 0, 0, "IT", {0, 0, 1, 0}, "0.160187",
     {7, 0, 1, 0}, "La riga 1 dichiara il separatore <tab>: l'accelerogramma \u00e8 stato letto"},
    {"undecided", "0 0\n1 1,000\n2 0\n3 2,000\n", 0, 0, "EN", {0, 0, 1, 0, 2}, "0.480562",
     {7, 0, 1, 0, 2}, "Line 2 and 1 more: in \"1,000\" the \",\" was read as the decimal mark"},
};

TEST_F(SeismicWindowsTest, FilesReadAsMeantInTheAriasWindow) {
  for (const FileCase& c : kFileCases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTemp(c.name, c.text);
    OpenFile(path);
    std::string ia, td;
    const size_t boxes = host_.calls("MessageBox").size();
    host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
      auto& w = static_cast<FRM_ARIAS&>(f);
      w.cmb_SeparatoreFile.ListIndex(c.arias_separator);
      w.cmd_LetturaAccelerogramma.UserClick();
      // Selecting the tab computes the record the window holds, be it the one read or, after a
      // refusal, the one passed in.
      w.TabControl1.UserSelect(1);
      ia = w.txt_IntensitaArias.Text();
      td = w.txt_DurataTrifunac.Text();
      w.PushOk.UserClick();
    });
    auto args = AriasArgs(c.lang, Variant(std::int16_t{3}));
    base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
    EXPECT_EQ(ToSampleArray(args[3]), c.arias_a);
    // The array has the unused element 0, so the count is one less than its size; for the empty
    // file that gives 0.
    EXPECT_EQ(args[1].ToLong(), static_cast<int>(c.arias_a.size()) - 1);
    EXPECT_EQ(ia, c.arias_ia);
    // The duration goes with the intensity: either both boxes hold a result or neither does. A
    // text that starts with a minus counts as no result.
    EXPECT_EQ(td.empty() || td[0] == '-', std::string(c.arias_ia).empty());
    const auto calls = host_.calls("MessageBox");
    // At most one message for each file, even though reading and computing could both find
    // something to say.
    ASSERT_EQ(calls.size() - boxes, std::string(c.said).empty() ? 0u : 1u);
    if (*c.said != 0) {
      EXPECT_NE(calls.back().args[0].find(c.said), std::string::npos) << calls.back().text;
    }
    std::remove(path.c_str());
  }
}

TEST_F(SeismicWindowsTest, FilesReadAsMeantInTheImportWindow) {
  for (const FileCase& c : kFileCases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTemp(c.name, c.text);
    OpenFile(path);
    const size_t boxes = host_.calls("MessageBox").size();
    host_.QueueFormScript("FRM_Earthquake_Import", [&](platform::Form& f) {
      auto& w = static_cast<FRM_Earthquake_Import&>(f);
      w.PusOpenFile.UserClick();
      // The separator is chosen after the file is opened and before the extraction, which is the
      // step that parses the lines.
      w.ComboSep.ListIndex(c.import_separator);
      w.FlaScale.Text("1");
      w.PusEstrai.UserClick();
      // Cancel is used because it hands back the raw values, so the file's own numbers are
      // compared, without resampling by OK.
      w.PusAnnulla.UserClick();
    });
    auto args = ImportArgs(c.lang);
    base::CallByName(*CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, args);
    EXPECT_EQ(ToSampleArray(args[1]), c.import_a);
    const auto calls = host_.calls("MessageBox");
    ASSERT_EQ(calls.size() - boxes, std::string(c.said).empty() ? 0u : 1u);
    if (*c.said != 0) {
      EXPECT_NE(calls.back().args[0].find(c.said), std::string::npos) << calls.back().text;
    }
    std::remove(path.c_str());
  }
}

// One window through a good file, a file with 1e20, a file that holds no record (UTF-16)
// and a file refused: each box shows the result of the record held or nothing, and the
// window says why it computed nothing.
TEST_F(SeismicWindowsTest, AriasShowsTheRecordItHoldsOrNone) {
  // Builds UTF-16 in little-endian order: the byte order mark, then each character followed by a
  // zero byte. The braces make a string of two characters, the second being zero.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("0 0\n1 1\n2 0\n")) utf16 += std::string{c, '\0'};
  // The steps run in this order in one window, and each starts from what the one before left. The
  // refused file at the end therefore has to show the values of the record at t -1 to 2, while the
  // UTF-16 file has to clear the boxes and the plot.
  struct Step {
    const char* name;
    std::string text;
    const char *ia, *n, *td, *vmax, *nominal;
    int rows;
    bool drawn;
    const char* said;  // in the one message of the step, "" for none
  } steps[] = {
      {"good", "0 0\n1 1\n2 0\n", "0.160187", "1.000000", "1.000000", "1.000000", "2.000",
       4, true, ""},
      {"huge", "0 0\n1 1e20\n2 0\n", "", "1.000000", "", "", "2.000", 4, true,
       "Sample 2: the acceleration 1E+20 squared is beyond single precision; the Arias "
       "intensity, the duration and the peak velocity were not computed."},
      {"good again", "0 0\n1 1\n2 0\n", "0.160187", "1.000000", "1.000000", "1.000000",
       "2.000", 4, true, ""},
      {"utf16", utf16, "", "", "", "", "", 1, false, "No record was read from the file."},
      {"good at last", "-1 1\n0 1\n1 0\n2 0\n", "0.240281", "0.333333", "1.000000",
       "1.500000", "3.000", 5, true, ""},
      // Refused: the record held stays, and with it what the boxes show.
      {"refused", "0 0\n2 0\n1 1\n", "0.240281", "0.333333", "1.000000", "1.500000", "3.000",
       5, true, "Line 3: the time 1 comes before the time 2 of line 2"},
  };
  std::vector<std::string> paths;
  for (const Step& step : steps) {
    // The position in the list gives each step its own file name; the step names can't be used as
    // they hold blanks.
    paths.push_back(WriteTemp("arias_step" + std::to_string(paths.size()), step.text));
  }
  host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
    auto& w = static_cast<FRM_ARIAS&>(f);
    w.cmb_SeparatoreFile.ListIndex(0);
    for (size_t k = 0; k < std::size(steps); ++k) {
      const Step& step = steps[k];
      SCOPED_TRACE(step.name);
      OpenFile(paths[k]);
      const size_t boxes = host_.calls("MessageBox").size();
      w.cmd_LetturaAccelerogramma.UserClick();
      // The second tab is still selected from the step before, so the script goes through the
      // first one to make this a change of tab, which is what starts the computation.
      w.TabControl1.UserSelect(0);
      w.TabControl1.UserSelect(1);
      // With 1e20 the square is 1e40, above the single-precision maximum of about 3.4e38. The
      // boxes that need it stay blank, while the crossing intensity and the nominal duration are
      // still shown.
      EXPECT_EQ(w.txt_IntensitaArias.Text(), step.ia);
      EXPECT_EQ(w.txt_IntensitaIncrociAsseTempi.Text(), step.n);
      EXPECT_EQ(w.txt_DurataTrifunac.Text(), step.td);
      EXPECT_EQ(w.Text_Vmax.Text(), step.vmax);
      EXPECT_EQ(w.txt_DurataNominaleAccelerogramma.Text(), step.nominal);
      EXPECT_EQ(w.FgImportazioneAccelerogramma.Rows(), step.rows);
      EXPECT_EQ(w.Picture1.drawn, step.drawn);
      const auto calls = host_.calls("MessageBox");
      if (*step.said == 0) {
        EXPECT_EQ(calls.size(), boxes);
      } else {
        // One message for the whole step, although the file was read and the tab was then selected
        // twice.
        ASSERT_EQ(calls.size(), boxes + 1);
        EXPECT_NE(calls.back().text.find(step.said), std::string::npos) << calls.back().text;
      }
    }
    w.PushOk.UserClick();
  });
  auto args = AriasArgs("EN", Variant(std::int16_t{3}));
  base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
  // OK hands back the record at t -1 to 2, since the refused file never replaced it. Its squares
  // 1, 1, 0, 0 have an area of 1.5, and 1.5 times 0.160187 is the 0.240281 checked next.
  EXPECT_EQ(ToSampleArray(args[2]), (SampleArray{0, -1, 0, 1, 2}));
  EXPECT_FLOAT_EQ(args[4].ToSingle(), 0.240281f);
  EXPECT_FLOAT_EQ(args[6].ToSingle(), 1);
  for (const std::string& path : paths) std::remove(path.c_str());
}

// A fresh window with 1e20: nothing reads as computed, and OK hands back no result.
TEST_F(SeismicWindowsTest, AriasHugeRecordInAFreshWindowHandsBackNoResult) {
  const std::string path = WriteTemp("arias_huge", "0 0\n0.02 2e20\n0.04 0\n");
  OpenFile(path);
  std::string ia, td, vmax;
  host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
    auto& w = static_cast<FRM_ARIAS&>(f);
    w.cmb_SeparatoreFile.ListIndex(0);
    w.cmd_LetturaAccelerogramma.UserClick();
    // Asking for the computation outright must not repeat the message already given, as the count
    // of one below checks.
    w.cmd_Calcolo.UserClick();
    ia = w.txt_IntensitaArias.Text();
    td = w.txt_DurataTrifunac.Text();
    vmax = w.Text_Vmax.Text();
    w.PushOk.UserClick();
  });
  auto args = AriasArgs("IT", Variant(std::int16_t{3}));
  // The result arguments start at 0 here, so any other number coming back would be a result that
  // this record can't give.
  args[4] = args[5] = args[6] = Variant(0.0f);
  base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
  EXPECT_EQ(ia, "");
  EXPECT_EQ(td, "");
  EXPECT_EQ(vmax, "");
  ASSERT_EQ(host_.calls("MessageBox").size(), 1u);
  EXPECT_NE(host_.calls("MessageBox")[0].text.find("Campione 2: il quadrato"), std::string::npos);
  // The record itself is still handed back: its three samples are valid, and it is their squares
  // that overflow.
  EXPECT_EQ(args[1].ToLong(), 3);
  EXPECT_EQ(args[4].ToSingle(), 0);
  EXPECT_EQ(args[6].ToSingle(), 0);
  std::remove(path.c_str());
}

// A record passed in shows its own velocity, never the last use's; no record, none.
TEST_F(SeismicWindowsTest, AriasVelocityIsTheRecordPassedIns) {
  // This first use leaves a record in the shared form with a peak velocity of 0.007 + 0.014 =
  // 0.021, which none of the cases below may show.
  const std::string path = WriteTemp("arias_first", "0 0\n1 0.014\n2 0.014\n");
  OpenFile(path);
  host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
    auto& w = static_cast<FRM_ARIAS&>(f);
    w.cmb_SeparatoreFile.ListIndex(0);
    w.cmd_LetturaAccelerogramma.UserClick();
    w.PushOk.UserClick();
  });
  auto first = AriasArgs("EN", Variant(std::int16_t{3}));
  base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, first);
  // The expected velocities are trapezoid sums: 0.0005 + 0.0005 = 0.001 for the first case, and 1
  // + 0.5 + 0 = 1.5 for the last. With a count of 0 there is no record, so velocity and nominal
  // duration stay blank.
  struct Case {
    Variant np;
    SampleArray T, A;
    const char *vmax, *nominal, *td;
  } cases[] = {
      {Variant(std::int16_t{3}), {0, 0, 1, 2}, {0, 0, 0.001f, 0}, "0.001000", "2.000",
       "9.000000"},
      {Variant(std::int16_t{0}), {0}, {0}, "", "", "9.000000"},
      // The 5 % level is reached on the segment from -1 s.
      {Variant(std::int16_t{4}), {0, -1, 0, 1, 2}, {0, 1, 1, 0, 0}, "1.500000", "3.000",
       "1.000000"},
  };
  for (const Case& c : cases) {
    std::string vmax, nominal, td;
    int rows = 0;
    host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
      auto& w = static_cast<FRM_ARIAS&>(f);
      vmax = w.Text_Vmax.Text();
      nominal = w.txt_DurataNominaleAccelerogramma.Text();
      rows = w.FgImportazioneAccelerogramma.Rows();
      // Only the record of four samples is computed, so it shows its own duration. The others
      // still show the 9 passed in, since showing the window does not compute the duration.
      if (c.A.size() > 4) w.cmd_Calcolo.UserClick();
      td = w.txt_DurataTrifunac.Text();
    });
    auto args = AriasArgs("EN", c.np);
    args[2] = FromSampleArray(c.T);
    args[3] = FromSampleArray(c.A);
    base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
    EXPECT_EQ(vmax, c.vmax);
    EXPECT_EQ(nominal, c.nominal);
    // The headings take one row and the array has one unused element, so the two numbers agree.
    EXPECT_EQ(rows, static_cast<int>(c.T.size()));
    EXPECT_EQ(td, c.td);
  }
  EXPECT_TRUE(host_.calls("MessageBox").empty());
  std::remove(path.c_str());
}

// Equal first two times: the import names their lines instead of calling the step bad.
TEST_F(SeismicWindowsTest, ImportNamesEqualFirstTimes) {
  const std::string path = WriteTemp("quake_equal", "t a\n0 0\n0 0.1\n0.02 -0.2\n");
  for (const char* lang : {"EN", "IT"}) {
    OpenFile(path);
    const size_t boxes = host_.calls("MessageBox").size();
    std::string step;
    host_.QueueFormScript("FRM_Earthquake_Import", [&](platform::Form& f) {
      auto& w = static_cast<FRM_Earthquake_Import&>(f);
      w.PusOpenFile.UserClick();
      w.FlaScale.Text("1");
      w.PusEstrai.UserClick();
      step = w.FlaNewStep.Text();
      w.PusAnnulla.UserClick();
    });
    auto args = ImportArgs(lang);
    base::CallByName(*CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, args);
    // The step is the difference of the first two times, here 0 - 0. The extraction still
    // succeeds, and the raw times come back with both zeros.
    EXPECT_EQ(step, "0");
    EXPECT_EQ(ToSampleArray(args[2]), (SampleArray{7, 0, 0, 0.02f}));
    const auto calls = host_.calls("MessageBox");
    // One message for each language, and it comes from the extraction; cancelling adds none.
    ASSERT_EQ(calls.size(), boxes + 1);
    EXPECT_NE(calls.back().text.find(std::string(lang) == "IT"
                                         ? "Riga 3: il tempo 0 \u00e8 quello della riga 2"
                                         : "Line 3: the time 0 is the time of line 2 too; the "
                                           "first two times give no integration step"),
              std::string::npos)
        << calls.back().text;
  }
  std::remove(path.c_str());
}

// A record passed in whose times go back: no intensity or duration is shown, and the
// window says why.
TEST_F(SeismicWindowsTest, AriasRefusesToComputeTimesGoingBack) {
  std::string ia, td;
  host_.QueueFormScript("FRM_ARIAS", [&](platform::Form& f) {
    auto& w = static_cast<FRM_ARIAS&>(f);
    // Selecting the tab starts the computation, which finds the times out of order before anything
    // is shown.
    w.TabControl1.UserSelect(1);
    ia = w.txt_IntensitaArias.Text();
    td = w.txt_DurataTrifunac.Text();
  });
  auto args = AriasArgs("EN", Variant(std::int16_t{3}));
  // Sample 1 is at 5 s and sample 2 at 1 s. The record comes from the arguments and not from a
  // file, so the message counts samples instead of lines.
  args[2] = FromSampleArray({0, 5, 1, 2});
  base::CallByName(*CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, args);
  EXPECT_EQ(ia, "");  // the passed 9 is no result of this record
  EXPECT_EQ(td, "");
  ASSERT_EQ(host_.calls("MessageBox").size(), 1u);
  EXPECT_NE(host_.calls("MessageBox")[0].text.find("Sample 2: the time 1 comes before the time 5"),
            std::string::npos);
}

}  // namespace seismic_windows_test
}  // namespace mdv::framework
