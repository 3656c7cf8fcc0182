// framework-demo: opens one class of the framework library by name, as a program
// would, against the services of tools/fake_services on 127.0.0.1. A log window at the
// bottom of the screen shows what the calls answered and the dialogs' captions.
//   framework-demo help <file.chm> | version | preferences <1..4> | printer <IT|EN|ES|RO> <pdf>
//                  | mail <language> | import <IT|EN> | arias <IT|EN>
//                  | geometry | math | convert | recent
// import and arias open the accelerogram windows on a sample record (a header line and
// 100,000 samples), extract or compute on their own, show the parameters page, and
// press OK after a few seconds; the log shows what came back. geometry, math, convert
// and recent call a few members of the engineering classes and of the recent-file list
// by name and show the answers in a message box.

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <fstream>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "framework/engineering/accelerogram.h"
#include "framework/services/arias.h"
#include "framework/services/class_check.h"
#include "framework/services/earthquake_import.h"
#include "framework/services/sample_arrays.h"
#include "framework/ui/seismic_views.h"
#include "framework/services/feedback_mail.h"
#include "framework/services/framework_objects.h"
#include "framework/services/preferences.h"
#include "framework/services/printer_setup.h"
#include "platform/forms.h"
#include "platform/host_objects.h"
#include "platform/printer.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "platform/settings.h"
#include "tools/fake_services/fake_services.h"

namespace {

using mdv::base::CallByName;
using mdv::base::InvokeKind;
using mdv::base::Variant;

// Null until main has built the log window, which it points to without owning; Log then writes to
// standard output alone.
QPlainTextEdit* g_log = nullptr;

void Log(const std::string& line) {
  std::cout << line << std::endl;
  if (g_log != nullptr) g_log->appendPlainText(QString::fromStdString(line));
}

// Assigns a property by name. CallByName takes its arguments as a vector, so the value is wrapped
// in one of a single element.
void Let(mdv::base::Object& o, const char* name, Variant v) {
  std::vector<Variant> a = {std::move(v)};
  CallByName(o, name, InvokeKind::PropertyLet, a);
}

// The dialog's caption in the log whenever it changes (there is no title bar to see it
// on a bare display).
mdv::platform::Changed::Connection WatchCaption(mdv::platform::Form& form) {
  // The last caption is shared with the handler because the handler outlives this function. It
  // starts empty, so the first caption that is not empty is logged, and later changes that leave
  // the caption alone are not. The form is captured by reference and must outlive the connection,
  // which callers hold while the dialog is open.
  auto last = std::make_shared<std::string>();
  return form.OnChanged().Connect([&form, last] {
    if (form.Caption() != *last) {
      *last = form.Caption();
      Log(form.Name() + ": " + *last);
    }
  });
}

std::string SoapReply() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><GetDatiProgrammiResponse "
         "xmlns=\"http://versions.mendrova.example/\"><GetDatiProgrammiResult><ProgramVersion><ID>7</ID>"
         "<Nome>Mendrova</Nome><DataAgg>2026-12-01</DataAgg><V1_Major>19</V1_Major><V2_Minor>0</V2_Minor>"
         "<V3_Build>3</V3_Build><V4_Revision>7</V4_Revision><URL>https://downloads.mendrova.example/patch-19.0.3.7"
         "</URL><URLFullDownload>https://downloads.mendrova.example/setup-19.0.3.7</URLFullDownload>"
         "</ProgramVersion></GetDatiProgrammiResult></GetDatiProgrammiResponse></soap:Body></soap:Envelope>";
}

// A decaying 2 Hz shaking: a header, then 100,000 samples at 0.01 s, blank-separated.
std::string SampleRecordText() {
  std::string text = "time [s]  acceleration [m/s2]\n";
  char line[64];
  for (int i = 0; i < 100000; ++i) {
    // The bell-shaped envelope peaks at 120 s with a width of 60 s: it starts at exp(-4), about
    // 0.02, and has died away long before the record ends at about 1000 s. The slow second sine
    // varies the amplitude by up to 30 %, so peaks stay below 3.25.
    const double t = i * 0.01, env = std::exp(-std::pow((t - 120) / 60, 2));
    std::snprintf(line, sizeof line, "%.2f  %.6f\n", t,
                  2.5 * env * std::sin(2 * M_PI * 2 * t) * (1 + 0.3 * std::sin(0.7 * t)));
    text += line;
  }
  return text;
}

// The arguments are a copy, so values a method writes back into them are lost. Where those are
// wanted, main calls CallByName with a vector of its own.
Variant Call(mdv::base::Object& o, const char* name, std::vector<Variant> a = {}) {
  return CallByName(o, name, InvokeKind::Method, a);
}

// The answers in the log and in one message box titled after the class.
void Report(const char* title, const std::vector<std::string>& lines) {
  // Each line is logged on its own before the box opens, so the log already has the answers while
  // the box is on the screen.
  std::string text;
  for (const std::string& line : lines) {
    Log(std::string(title) + ": " + line);
    text += line + "\n";
  }
  mdv::platform::Host().MessageBox(text, mdv::platform::kMbInformation, title);
}

std::string Sizes(const Variant& v) {
  // Samples count from 1 and element 0 is a filler, so an array of 100,001 elements holds 100,000
  // samples and one of a single element holds none. The second sample is shown if there is one, as
  // a quick check of the contents.
  const mdv::framework::SampleArray a = mdv::framework::ToSampleArray(v);
  return std::to_string(a.empty() ? 0 : a.size() - 1) + " samples" +
         (a.size() > 2 ? ", sample 2 = " + std::to_string(a[2]) : std::string());
}

}  // namespace

int main(int argc, char* argv[]) {
  // Qt needs its application object before any widget, so it comes before the log window and the
  // hosts.
  QApplication app(argc, argv);
  QApplication::setApplicationName("framework-demo");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "usage: framework-demo help <file.chm> | version | preferences <1..4> | printer <language> "
                 "<pdf> | mail <language> | import <IT|EN> | arias <IT|EN> | geometry | math | convert | recent\n";
    return 2;
  }
  // Settings, host, views and screen are installed before the first framework object is created,
  // so that objects and forms find them from the start. They are locals of main and stay in place
  // through every branch below.
  mdv::platform::MemorySettingsStore settings;  // the demo leaves no trace
  mdv::platform::SetSettings(&settings);
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  mdv::framework::ui::RegisterSeismicViews(host);
  mdv::platform::qt::QtScreen screen;
  mdv::platform::SetScreen(&screen);

  QPlainTextEdit log;
  log.setReadOnly(true);
  log.setWindowTitle("framework-demo log");
  const QRect area = QApplication::primaryScreen()->availableGeometry();
  // A strip 140 pixels high along the bottom edge, which leaves the rest of the screen to the
  // dialogs.
  log.setGeometry(area.left(), area.bottom() - 140, area.width(), 140);
  log.show();
  g_log = &log;

  const std::string& what = args[0];
  // Makes the clients accept the fake servers' certificates by naming their authority in the
  // settings. The version and mail branches call it before they create the object that connects.
  const auto services = [&] {
    settings.Save(mdv::framework::kServicesApp, mdv::framework::kServicesSection, "TrustedCertificates",
                  mdv::tools::FakeServicesCaFile());
  };
  int result = 0;
  // The number of arguments is part of each condition, so a command without its argument falls
  // through to the last branch and ends with exit code 2.
  if (what == "help" && args.size() > 1) {
    auto help = mdv::framework::CreateFrameworkObject("HTMLHelp");
    Let(*help, "CHMFile", args[1]);
    CallByName(*help, "HHDisplayContents", InvokeKind::Method);
    Log("HHVersion " + CallByName(*help, "HHVersion", InvokeKind::PropertyGet).ToString() + ", " +
        CallByName(*help, "HHFriendlyName", InvokeKind::PropertyGet).ToString());
    // The help call does not keep the program running, so the event loop does, until the windows
    // are closed.
    result = QApplication::exec();
  } else if (what == "version") {
    // Local to the branch, so the server runs just as long as the check needs it. The reply is set
    // before the settings point the client here.
    mdv::tools::FakeHttpsServer server;
    server.SetReply(200, SoapReply());
    services();
    settings.Save(mdv::framework::kServicesApp, mdv::framework::kServicesSection, "VersionServiceUrl", server.Url());
    settings.Save(mdv::framework::kServicesApp, mdv::framework::kServicesSection, "VersionServiceNamespace",
                  "http://versions.mendrova.example/");
    auto check = mdv::framework::CreateFrameworkObject("ClassCheck");
    // The last four arguments are empty places for answers: after the call a[3] holds the version,
    // a[4] the address and a[5] an error text, empty if there was none. They are in a named vector
    // because the method writes them back into it.
    std::vector<Variant> a = {Variant(std::int16_t{7}), Variant("19.0.3.5"), Variant(), Variant(), Variant(),
                              Variant()};
    const bool newer = CallByName(*check, "checkUpdates", InvokeKind::Method, a).ToBool();
    Log(std::string("checkUpdates: ") + (newer ? "True" : "False") + ", version " + a[3].ToString() +
        ", address " + a[4].ToString() + (a[5].ToString().empty() ? "" : ", error " + a[5].ToString()));
    host.MessageBox("A newer version is available: " + a[3].ToString() + "\n" + a[4].ToString(),
                    mdv::platform::kMbInformation, "ClassCheck");
  } else if (what == "preferences" && args.size() > 1) {
    auto prefs = mdv::framework::CreateFrameworkObject("Preferences");
    // The properties are set before Show, so the window opens with them. "2,5" is given as text
    // with a decimal comma, the way a user would type it.
    Let(*prefs, "Language", static_cast<std::int32_t>(std::stoi(args[1])));
    Let(*prefs, "UtenteRiga1", "Studio Rilievi Rossi");
    Let(*prefs, "Relaz_MargineSuperiore", "2,5");
    Let(*prefs, "GuideType", std::int16_t{1});
    Let(*prefs, "MeasureUnit", std::int32_t{2});
    const auto watch = WatchCaption(mdv::framework::PreferenceForm());
    CallByName(*prefs, "Show", InvokeKind::Method);
    // Read after Show has returned, so the log has the values as the dialog left them.
    Log("Firma1 " + CallByName(*prefs, "Firma1", InvokeKind::PropertyGet).ToString() + ", cursor size " +
        CallByName(*prefs, "GraficCursorSize", InvokeKind::PropertyGet).ToString());
  } else if (what == "printer" && args.size() > 2) {
    // The PDF printer is selected before the setup object is created, so the dialog works on a
    // printer whose pages can be saved to a file.
    mdv::platform::SelectPrinter(mdv::platform::kPdfPrinterName);
    auto printer = mdv::framework::CreateFrameworkObject("Printer1");
    std::vector<Variant> lang = {Variant(args[1])};
    const auto watch = WatchCaption(mdv::framework::SetupPrinterForm());
    CallByName(*printer, "Show", InvokeKind::Method, lang);
    Log("orientation " + CallByName(*printer, "PrinterOrientation", InvokeKind::PropertyGet).ToString() +
        ", paper " + CallByName(*printer, "PrinterPageSize", InvokeKind::PropertyGet).ToString() + ", copies " +
        CallByName(*printer, "PrinterCopies", InvokeKind::PropertyGet).ToString());
    // Pages can be saved just from the headless printer. If another printer is current by now, the
    // cast gives null and nothing is printed.
    if (auto* pdf = dynamic_cast<mdv::platform::HeadlessPrinter*>(&mdv::platform::Printer())) {
      pdf->Print("Mendrova: printer setup");
      pdf->EndDoc();
      pdf->SavePagesPdf(args[2]);
      Log("page written to " + args[2]);
    }
  } else if (what == "mail" && args.size() > 1) {
    // The server is created before the settings are written, because its port is chosen by the
    // system at that moment and the client has to be told it.
    mdv::tools::FakeSmtpServer server(mdv::tools::FakeSmtpServer::Mode::kStartTls);
    services();
    const char* section = mdv::framework::kServicesSection;
    settings.Save(mdv::framework::kServicesApp, section, "MailServer", "127.0.0.1");
    settings.Save(mdv::framework::kServicesApp, section, "MailPort", std::to_string(server.port()));
    settings.Save(mdv::framework::kServicesApp, section, "MailAccount", "anna@mendrova.example");
    settings.Save(mdv::framework::kServicesApp, section, "MailSender", "anna@mendrova.example");
    auto mail = mdv::framework::CreateFrameworkObject("Sendemail");
    const auto watch = WatchCaption(mdv::framework::SendEmailForm());
    mdv::base::VariantArray lines(mdv::base::VarKind::Variant, {{2, 0}});
    lines.Set(1, Variant("Mendrova 19.0.3.5"));
    std::vector<Variant> a = {Variant(args[1]), Variant("framework-demo"), Variant("Suggestion"),
                              Variant("makers@mendrova.example"), Variant(std::move(lines))};
    CallByName(*mail, "Show", InvokeKind::Method, a);
    // The loop logs what arrived at the server rather than what the dialog claims. It prints
    // nothing if the window was closed without sending.
    for (const auto& m : server.Mails()) {
      Log("the server took a mail from " + m.from + (m.tls ? ", encrypted" : "") + ", login " + m.login);
    }
  } else if (what == "import" && args.size() > 1) {
    const std::string text = SampleRecordText();
    mdv::framework::FRM_Earthquake_Import& form = mdv::framework::EarthquakeImportForm();
    const auto watch = WatchCaption(form);
    // Show does not return until the window closes, so the steps to perform in it are queued on
    // timers beforehand. They run inside the dialog's own event loop and use text and form by
    // reference, which live to the end of this branch.
    QTimer::singleShot(1000, [&] {
      for (std::string& line : mdv::framework::SplitAccelerogramLines(text)) form.List1_E.AddItem(std::move(line));
      form.List1_E.UserSelect(1);  // the first line after the header
      form.PusEstrai.UserClick();
      Log("extracted: PGA " + form.FlaPga.Text() + ", step " + form.FlaNewStep.Text());
      // Half the record's own step of 0.01 s, so that the resampled record differs from the raw
      // one in the log.
      form.FlaNewStep.Text("0.005");
    });
    // Counted from now and not from the extraction, which leaves about five seconds to look at the
    // result before OK is pressed.
    QTimer::singleShot(6000, [&] { form.PusOK.UserClick(); });
    // An array with just the filler element, that is, no samples. Four of these take the places
    // that Show fills; the raw record comes back in a[1] and the resampled one in a[3].
    const Variant empty = mdv::framework::FromSampleArray({0});
    std::vector<Variant> a = {Variant(args[1]), empty, empty, empty, empty, Variant(0.0f), Variant(1.0f),
                              Variant(0.0f)};
    CallByName(*mdv::framework::CreateFrameworkObject("EarthQuake"), "Show", InvokeKind::Method, a);
    Log("raw: " + Sizes(a[1]) + "; resampled: " + Sizes(a[3]) + "; PGA " + a[5].ToString() + ", scale " +
        a[6].ToString() + ", step " + a[7].ToString());
    // The log stays on the screen for three more seconds, then the timer ends the event loop and
    // the program.
    QTimer::singleShot(3000, [] { QApplication::quit(); });
    result = QApplication::exec();
  } else if (what == "arias" && args.size() > 1) {
    mdv::framework::AccelerogramRecord record;
    // The sample record is read straight from the text, without the import window, because this
    // dialog expects finished arrays of times and accelerations.
    mdv::framework::ReadAccelerogramRecord(SampleRecordText(), " ", 1, 1, record);
    mdv::framework::FRM_ARIAS& form = mdv::framework::AriasForm();
    const auto watch = WatchCaption(form);
    // As with the import window, the clicks are queued before Show blocks: the second page, index
    // 1, comes up after 2.5 s and OK is pressed 6 s from now.
    QTimer::singleShot(2500, [&] { form.TabControl1.UserSelect(1); });
    QTimer::singleShot(6000, [&] { form.PushOk.UserClick(); });
    // Arguments go in and come back through the same vector. After OK the log reads the count from
    // a[1], the three results from a[4] to a[6] and the name from a[11].
    std::vector<Variant> a = {Variant(args[1]), Variant(record.NP), mdv::framework::FromSampleArray(record.T),
                              mdv::framework::FromSampleArray(record.A), Variant(0.0f), Variant(0.0f),
                              Variant(0.0f), Variant(1.0f), Variant(1.0f), Variant(std::int16_t{0}),
                              Variant(std::int16_t{0}), Variant("Sample record")};
    CallByName(*mdv::framework::CreateFrameworkObject("Arias"), "Show", InvokeKind::Method, a);
    Log("Ia " + a[4].ToString() + " m/s, crossings " + a[5].ToString() + " 1/s, duration " + a[6].ToString() +
        " s, NP " + a[1].ToString() + ", name " + a[11].ToString());
    QTimer::singleShot(3000, [] { QApplication::quit(); });
    result = QApplication::exec();
  } else if (what == "geometry") {
    auto g = mdv::framework::CreateFrameworkObject("Geometry");
    // Two points for each of two lines, then four places for answers. The point of crossing comes
    // back in cross[8] and cross[9]; these diagonals of a square with side 4 meet at (2, 2).
    std::vector<Variant> cross = {Variant(0.0f), Variant(0.0f), Variant(4.0f), Variant(4.0f), Variant(0.0f),
                                  Variant(4.0f), Variant(4.0f), Variant(0.0f), Variant(0.0f), Variant(0.0f),
                                  Variant(0.0f), Variant(0.0f)};
    CallByName(*g, "Intersezionirette", InvokeKind::Method, cross);
    // The inputs have answers that can be checked by head: the distance is the 5 of a 3-4-5
    // triangle, and 100 grads are a right angle, 90 degrees.
    Report("Geometry",
           {"Distanza_Single (0, 0)-(3, 4) = " +
                Call(*g, "Distanza_Single", {Variant(0.0f), Variant(0.0f), Variant(3.0f), Variant(4.0f)}).ToString(),
            "Intersezionirette (0, 0)-(4, 4) with (0, 4)-(4, 0): (" + cross[8].ToString() + ", " +
                cross[9].ToString() + ")",
            "An360 (100 grads) = " + Call(*g, "An360", {Variant(100.0f)}).ToString() + " degrees",
            "InvertRGB (&HFF) = " + Call(*g, "InvertRGB", {Variant(std::int32_t{0xFF})}).ToString()});
  } else if (what == "math") {
    auto m = mdv::framework::CreateFrameworkObject("Math");
    // Easy values again: pi / 2 for 90 degrees, 60 degrees for a cosine of 0.5, 3 for the
    // logarithm of 1000. The last point lies on the negative x axis, half a turn from the positive
    // one.
    Report("Math", {"pi = " + CallByName(*m, "pi", InvokeKind::PropertyGet).ToString(),
                    "Rad (90) = " + Call(*m, "Rad", {Variant(90.0)}).ToString(),
                    "ArcCos (0.5) = " + Call(*m, "ArcCos", {Variant(0.5f)}).ToString() + " degrees",
                    "Log10 (1000) = " + Call(*m, "Log10", {Variant(1000.0)}).ToString(),
                    "Angle (0, 0)-(-1, 0) = " +
                        Call(*m, "Angle", {Variant(0.0f), Variant(0.0f), Variant(-1.0f), Variant(0.0f)}).ToString()});
  } else if (what == "convert") {
    // Codes below the unit count convert from unit 0, so force code 1 turns grams into kilograms
    // (1500 to 1.5), and angle codes 1 and 2 turn degrees into grads (180 to 200) and radians (180
    // to pi).
    auto c = mdv::framework::CreateFrameworkObject("MetricConvert");
    // The pairs' values: from-unit index times the unit count plus the to-unit index.
    Report("MetricConvert",
           {"2.5 m = " + Call(*c, "SdMetricConvert_Distance", {Variant(2.5), Variant(std::int32_t{11})}).ToString() +
                " cm",
            "1500 g = " + Call(*c, "SdMetricConvert_Force", {Variant(1500.0), Variant(std::int32_t{1})}).ToString() +
                " kg",
            "180 degrees = " + Call(*c, "SdMetricConvert_Angoli", {Variant(180.0), Variant(std::int32_t{1})}).ToString() +
                " grads = " +
                Call(*c, "SdMetricConvert_Angoli", {Variant(180.0), Variant(std::int32_t{2})}).ToString() + " radians",
            "version " + CallByName(*c, "Version", InvokeKind::PropertyGet).ToString() + ", " +
                CallByName(*c, "CompanyName", InvokeKind::PropertyGet).ToString()});
  } else if (what == "recent") {
    auto r = mdv::framework::CreateFrameworkObject("RecentFile");
    // An entry from an earlier session, stored under the same name that Assignkey receives next,
    // so the list does not start out empty.
    settings.Save("framework-demo", "Settings", "Recent1", "/home/anna/surveys/an old road.prj");
    Let(*r, "Assignkey", "framework-demo");
    for (const char* file : {"/home/anna/surveys/quarry north, second survey of the slope.prj",
                             "/home/anna/surveys/bridge.prj"})
      Call(*r, "Aggiorna", {Variant(file)});
    // A string array with bounds 1 to 4, which Carica fills in place. That is why it is called
    // through CallByName with this vector: Call would fill a copy and the names would be lost.
    std::vector<Variant> names = {Variant(mdv::base::VariantArray::Vector(mdv::base::VarKind::String, 1, 4))};
    CallByName(*r, "Carica", InvokeKind::Method, names);
    std::vector<std::string> lines;
    for (std::int32_t i = 1; i <= 4; ++i)
      lines.push_back("Recent" + std::to_string(i) + ": " +
                      Call(*r, "ZipName", {names[0].array().at(i)}).ToString());
    Report("RecentFile", lines);
  } else {
    std::cerr << "unknown demo: " << what << "\n";
    // Reached by an unknown command as well as by a known one given too few arguments.
    return 2;
  }
  return result;
}
