/*
 * Drives Preferences by name through Get and Let, with a scripted host playing the user in the
 * FRM_Preference dialog. A Let reaches the dialog's fields, and for most properties a Get reads a
 * store that changes when OK is clicked, so tests let values, show and close the dialog, then
 * read. A few fields, such as DXF_AltezzaText, are read live. The store is shared between
 * Preferences objects and outlives each of them, so one test's OK can be seen by the next.
 */
#include "framework/services/preferences.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/tests/error_of.h"
#include "framework/services/form_object.h"
#include "platform/scripted_host.h"

namespace mdv::framework {
namespace {

using base::InvokeKind;
using base::Variant;

Variant Get(base::Object& o, const char* name) { return base::CallByName(o, name, InvokeKind::PropertyGet); }
// CallByName takes its arguments as a vector it may write to, so the value is moved into a local
// one.
void Let(base::Object& o, const char* name, Variant v) {
  std::vector<Variant> args = {std::move(v)};
  base::CallByName(o, name, InvokeKind::PropertyLet, args);
}

class PreferencesTest : public ::testing::Test {
 protected:
  // Shows the dialog; `user` plays the user, then OK (true) or Annulla.
  void ShowAndClose(bool ok, std::function<void(FRM_Preference&)> user = {}) {
    // The script must be queued before Show, which runs it. The user's steps come first and the
    // closing click last, since OK stores what the fields hold at that moment.
    host_.QueueFormScript("FRM_Preference", [ok, user](platform::Form& f) {
      auto& form = static_cast<FRM_Preference&>(f);
      if (user) user(form);
      (ok ? form.PushButton2 : form.cmdCancel).UserClick();
    });
    base::CallByName(*prefs_, "Show", InvokeKind::Method);
  }
  platform::ScriptedHost host_;
  // Declared after host_, so it is destroyed first and the host is still alive when it is
  // uninstalled.
  platform::ScopedHost scope_{host_};
  std::shared_ptr<Preferences> prefs_ = std::make_shared<Preferences>();
};

TEST(PreferencesFresh, GettersBeforeAnyOk) {
  // The thread gives this test a state that no earlier OK has touched, which holds as long as that
  // state is kept per thread. Run on the main thread, the result would depend on the order of the
  // tests.
  std::thread([] {
    auto p = std::make_shared<Preferences>();
    EXPECT_EQ(Get(*p, "GuideType").ToLong(), 2);
    EXPECT_EQ(Get(*p, "MeasureUnit").ToLong(), 0);
    EXPECT_EQ(Get(*p, "GraficCursorSize").ToDouble(), 0);
    EXPECT_EQ(Get(*p, "Relaz_MargineSuperiore").ToDouble(), 0);
    EXPECT_EQ(Get(*p, "Relaz_TablecolorBack").ToLong(), 0);
    EXPECT_EQ(Get(*p, "logo").ToString(), "");
    // Never stored, this path is Empty, unlike logo, which reads as an empty string.
    EXPECT_TRUE(Get(*p, "Path_Terrain_Incoerenti").IsEmpty());
    EXPECT_EQ(Get(*p, "DXF_AltezzaText").ToDouble(), 1);  // a freshly loaded field
    EXPECT_EQ(Get(*p, "DXF_Scale").ToString(), "1");
    EXPECT_EQ(Get(*p, "Version").ToString(), "19 0");
  }).join();
}

TEST_F(PreferencesTest, OkStoresWhatWasLetAndTyped) {
  Let(*prefs_, "Language", std::int32_t{2});
  Let(*prefs_, "UtenteRiga1", "Studio Rossi");
  Let(*prefs_, "Societa_Email", "info@example.org");
  Let(*prefs_, "logo", "/a/logo.png");
  Let(*prefs_, "Societa_Logo", "/b/logo.png");  // the same field: the later wins
  // Margins are read from text: blanks around the number are skipped and a decimal comma is
  // accepted, so this stores 2.5. In the next line the trailing unit is ignored, with the same
  // result.
  Let(*prefs_, "Relaz_MargineSuperiore", "  2,5 ");
  Let(*prefs_, "Relaz_MargineInferiore", "2.5 cm");
  Let(*prefs_, "Relaz_TableStyleCell", std::int32_t{BordoNo});
  Let(*prefs_, "Relaz_TablecolorHeading", std::int32_t{0x123456});
  // The value 2 is taken and the 3 after it is ignored, so 2 is what OK stores.
  Let(*prefs_, "MeasureUnit", std::int32_t{2});
  Let(*prefs_, "MeasureUnit", std::int32_t{3});  // nothing
  Let(*prefs_, "GuideType", std::int16_t{1});
  Let(*prefs_, "DXF_AltezzaText", " 2,5 ");
  Let(*prefs_, "Step_Grid", "10");
  EXPECT_EQ(Get(*prefs_, "DXF_AltezzaText").ToDouble(), 2.5);  // live before Show
  ShowAndClose(true, [](FRM_Preference& f) {
    EXPECT_EQ(f.Caption(), "Preferences");
    EXPECT_EQ(f.Tag(), "2");
    f.Text1_1.UserEdit("/textures/cohesive", 0, 0);
  });
  EXPECT_EQ(Get(*prefs_, "UtenteRiga1").ToString(), "Studio Rossi");
  EXPECT_EQ(Get(*prefs_, "Societa_Email").ToString(), "info@example.org");
  EXPECT_EQ(Get(*prefs_, "logo").ToString(), "/b/logo.png");
  EXPECT_EQ(Get(*prefs_, "Societa_Logo").ToString(), "/b/logo.png");
  EXPECT_EQ(Get(*prefs_, "Relaz_MargineSuperiore").ToDouble(), 2.5);
  EXPECT_EQ(Get(*prefs_, "Relaz_MargineInferiore").ToDouble(), 2.5);
  // This margin was never let, so it stays 0; OK alone does not fill in the report defaults.
  EXPECT_EQ(Get(*prefs_, "Relaz_MargineSinistro").ToDouble(), 0);
  EXPECT_EQ(Get(*prefs_, "Relaz_TableStyleCell").ToLong(), 2);
  EXPECT_EQ(Get(*prefs_, "Relaz_TablecolorHeading").ToLong(), 0x123456);
  EXPECT_EQ(Get(*prefs_, "MeasureUnit").ToLong(), 2);
  EXPECT_EQ(Get(*prefs_, "GuideType").ToLong(), 1);
  EXPECT_EQ(Get(*prefs_, "Path_Terrain_Cohesive").ToString(), "/textures/cohesive");
  EXPECT_EQ(Get(*prefs_, "Path_Terrain_Rocks").ToString(), "Text1");  // untouched
  // Nothing here sets the cursor size. OK stores 30, where a store that has seen no OK reads 0.
  EXPECT_EQ(Get(*prefs_, "GraficCursorSize").ToDouble(), 30);
  // The six fields outside the window keep what OK saw (they read the reloaded
  // defaults before).
  EXPECT_EQ(Get(*prefs_, "DXF_AltezzaText").ToDouble(), 2.5);
  EXPECT_EQ(Get(*prefs_, "Step_Grid").ToString(), "10");
  EXPECT_EQ(Get(*prefs_, "DXF_Scale").ToString(), "1");

  // Annulla keeps the store; a second object sees the same store.
  Let(*prefs_, "UtenteRiga1", "Other");
  ShowAndClose(false);
  auto second = std::make_shared<Preferences>();
  EXPECT_EQ(Get(*second, "UtenteRiga1").ToString(), "Studio Rossi");
}

TEST_F(PreferencesTest, CursorSizesOutsideTheRangeBecomeThirty) {
  // The range is checked before rounding: 1000,5 would round to an even 1000 and pass, yet gives
  // 30. Halves go to the even neighbour, so 12,5 becomes 12 and 13,5 becomes 14. Text that is
  // empty or no number gives 30 as well.
  const std::pair<const char*, double> cases[] = {
      {"0", 30}, {"-5", 30}, {"1000,5", 30}, {"abc", 30}, {"", 30},
      {"1000", 1000}, {"12,5", 12}, {"13,5", 14}, {" 7 ", 7}};
  for (const auto& [typed, stored] : cases) {
    // The init-capture is needed because a lambda can't capture a structured binding by name
    // before C++20.
    ShowAndClose(true, [t = typed](FRM_Preference& f) { f.TBCursoreAxeSize.UserEdit(t, 0, 0); });
    EXPECT_EQ(Get(*prefs_, "GraficCursorSize").ToDouble(), stored) << typed;
  }
}

// Languages 1 to 4 have their own texts and two schemes in Combo1. With 5 the form keeps the texts
// it was built with, and the empty list has no selection, hence index -1.
TEST_F(PreferencesTest, CaptionsFollowTheLanguageText) {
  struct Case {
    std::int32_t language;
    std::string title, guide, firma2, local;
    int schemes;
  } cases[] = {
      {1, "Preferenze", "TIPO DI GUIDA", "Firma2", "Locale", 2},
      {2, "Preferences", "GUIDE TYPE", "Signature 2", "Local", 2},
      {3, "Preferences", "GUIDE TYPE", "Firma 2", "Local", 2},
      {4, "Preferente", "TIP DE GHID", "Semnatura  2", "Local", 2},
      {5, "Form1", "GUIDA UTENTE", "Firma2", "Guida locale", 0},
  };
  for (const Case& c : cases) {
    Let(*prefs_, "Language", c.language);
    ShowAndClose(false, [&](FRM_Preference& f) {
      EXPECT_EQ(f.Caption(), c.title);
      EXPECT_EQ(f.lblguida.Caption(), c.guide);
      EXPECT_EQ(f.LabelFirma2.Caption(), c.firma2);
      EXPECT_EQ(f.RdGuidaLocale.Caption(), c.local);
      EXPECT_EQ(f.Combo1.ListCount(), c.schemes);
      EXPECT_EQ(f.Combo1.ListIndex(), c.schemes > 0 ? 0 : -1);
    });
  }
  // VLanguage alone does not reach the captions.
  Let(*prefs_, "Language", std::int32_t{1});
  Let(*prefs_, "VLanguage", std::int32_t{2});
  EXPECT_EQ(Get(*prefs_, "Language").ToLong(), 2);
  ShowAndClose(false, [](FRM_Preference& f) { EXPECT_EQ(f.Caption(), "Preferenze"); });
}

TEST_F(PreferencesTest, PickersWriteOnlyAConfirmedChoiceAndDefaultsFillTheReport) {
  // Answers are handed out in the order queued: cmdImage gets the cancelled file dialog and
  // PushButton1 the confirmed one. An empty folder and a colour of -1 stand for cancelled pickers.
  host_.QueueFileDialog({false, "", 1});
  host_.QueueFileDialog({true, "/img/logo.jpg", 1});
  host_.QueueFolder("");
  host_.QueueColor(-1);
  ShowAndClose(true, [](FRM_Preference& f) {
    f.TextLogo.UserEdit("/kept.png", 0, 0);
    f.cmdImage.UserClick();  // cancelled
    EXPECT_EQ(f.TextLogo.Text(), "/kept.png");
    f.PushButton1.UserClick();
    EXPECT_EQ(f.TextLogoA.Text(), "/img/logo.jpg");
    f.cPath_2.UserClick();  // cancelled
    EXPECT_EQ(f.Text1_2.Text(), "Text1");
    // Fills the report fields with the defaults checked after OK: margins of 2.5 above and below
    // and 2 at the sides, the heading colour and the table style.
    f.Command3.UserClick();
    f.PictTableB.UserClick();  // cancelled colour
    EXPECT_EQ(f.PictTableB.BackColor(), 0xFFFFFF);
  });
  EXPECT_EQ(Get(*prefs_, "Relaz_MargineSuperiore").ToDouble(), 2.5);
  EXPECT_EQ(Get(*prefs_, "Relaz_MargineInferiore").ToDouble(), 2.5);
  EXPECT_EQ(Get(*prefs_, "Relaz_MargineSinistro").ToDouble(), 2);
  EXPECT_EQ(Get(*prefs_, "Relaz_MargineDestro").ToDouble(), 2);
  EXPECT_EQ(Get(*prefs_, "Relaz_TablecolorHeading").ToLong(), 0xC0FFFF);
  EXPECT_EQ(Get(*prefs_, "Relaz_CenniTeorici").ToLong(), 1);
  EXPECT_EQ(Get(*prefs_, "Relaz_TableStyleCell").ToLong(), 1);
  EXPECT_EQ(Get(*prefs_, "logo").ToString(), "/kept.png");
  // No answer is left over, so each click did open its picker; a button that did nothing would
  // otherwise pass as a cancelled choice.
  EXPECT_EQ(host_.PendingAnswers(), 0u);
}

TEST_F(PreferencesTest, AFrmWithoutTheControlRaises438) {
  // Setting frm redirects the properties to a form without their controls, so both letting and
  // getting fail at the lookup with error 438.
  platform::Form bare("Other");
  std::vector<Variant> obj = {Variant(MakeFormObject(bare))};
  base::CallByName(*prefs_, "frm", InvokeKind::PropertySet, obj);
  EXPECT_EQ(test::ErrorOf([&] { Let(*prefs_, "Firma1", "x"); }), base::kErrNoSuchMember);
  EXPECT_EQ(test::ErrorOf([&] { Get(*prefs_, "Tol_Cur"); }), base::kErrNoSuchMember);
  EXPECT_EQ(test::ErrorOf([&] { Let(*prefs_, "Relaz_TableStyleCell", std::int32_t{7}); }),
            base::kErrNoSuchMember);
}

}  // namespace
}  // namespace mdv::framework
