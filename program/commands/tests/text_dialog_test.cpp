// The text object dialog: what it shows, what OK stores, the brace check and the
// angle preview.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "program/commands/text_dialog.h"
#include "program/services/number_text.h"
#include "program/workspace/drawing_object.h"

namespace mdv::commands {
namespace text_dialog_test {

struct Env {
  std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "mdv-ftext-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }();
  platform::ScriptedHost host{dir};
  platform::ScopedHost scoped{host};
  ~Env() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

std::shared_ptr<workspace::cObj> Label() {
  auto o = std::make_shared<workspace::cObj>();
  o->ClassType = "txt";
  o->Text = "Sec #1";
  o->FontName = "Arial";
  o->FontSize = 9;
  o->Color = 255;
  o->FillColor = 30;
  o->XPos = 12.5;
  o->YPos = -4;
  o->width = 3;
  o->Height = 1;
  return o;
}

TEST(TextDialog, ShowsTheObjectAndOkStoresEveryField) {
  Env env;
  auto o = Label();
  env.host.QueueFont({true, {"Tahoma", 14}});
  env.host.QueueColor(0x00FF00);
  env.host.QueueFormScript("FText", [](platform::Form& form) {
    auto& f = static_cast<FText&>(form);
    EXPECT_EQ(f.Text1.Text(), "Sec #1");
    EXPECT_EQ(f.Label2.Caption(), "9 Arial");
    EXPECT_EQ(f.Text2.Text(), "30");
    EXPECT_EQ(f.sRot.Value(), 30);
    EXPECT_EQ(f.Text30.Text(), program::FormatNum(12.5));
    f.lblFont0.UserClick();
    f.lblFont1.UserClick();
    f.Text1.Text("Quota 12");
    f.sRot.UserScroll(45);
    EXPECT_EQ(f.Text2.Text(), "45");
    f.Text32.Text("");  // an empty box stores 0
    f.Command1.UserClick();
  });
  ShowTextDialog(o);
  EXPECT_EQ(o->Text, "Quota 12");
  EXPECT_EQ(o->FontName, "Tahoma");
  EXPECT_EQ(o->FontSize, 14);
  EXPECT_EQ(o->Color, 0x00FF00);
  EXPECT_EQ(o->FillColor, 45);
  EXPECT_EQ(o->width, 0);
  EXPECT_EQ(o->XPos, 12.5);  // the box left as shown gives back the stored value
}

// The angle is read as every number typed: "13,5" is 13.5, kept whole half to even (14;
// the comma had ended it, 13); NaN is refused in words with the form kept open (the
// angle's bar had made it 0 as it was typed).
TEST(TextDialog, TheAngleIsReadByTheOneCheck) {
  for (const auto& [typed, angle] : {std::pair{"13,5", 14}, {"12,5", 12}, {"NaN", 30}, {"1e9999", 30}}) {
    Env env;
    auto o = Label();
    bool still_open = false;
    env.host.QueueFormScript("FText", [&, typed = typed](platform::Form& form) {
      auto& f = static_cast<FText&>(form);
      f.Text2.Text(typed);
      f.Command1.UserClick();
      still_open = f.Visible();
      if (still_open) f.Command2.UserClick();
    });
    ShowTextDialog(o);
    EXPECT_EQ(o->FillColor, angle) << typed;
    EXPECT_EQ(still_open, angle == 30) << typed;
    EXPECT_EQ(env.host.calls("MessageBox").size(), angle == 30 ? 1u : 0u) << typed;
  }
}

TEST(TextDialog, BracesAreRefusedAndCancelStoresNothing) {
  Env env;
  auto o = Label();
  bool still_open = false;
  env.host.QueueFormScript("FText", [&](platform::Form& form) {
    auto& f = static_cast<FText&>(form);
    f.Text1.Text("a {b}");
    f.Command1.UserClick();
    still_open = f.Visible();
    f.Command2.UserClick();
  });
  ShowTextDialog(o);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(o->Text, "Sec #1");
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
}

// The preview was drawn only when the angle changed, before the box was on screen, so
// the dialog opened with an empty preview (and a dot of 1.5 twips).
TEST(TextDialog, AnglePreviewBlankWhenTheDialogOpensRegression) {
  Env env;
  auto o = Label();
  o->FillColor = 0;
  platform::HeadlessPictureBox box(100, 60);
  env.host.QueueFormScript("FText", [&](platform::Form& form) {
    auto& f = static_cast<FText&>(form);
    f.P.Surface(&box);  // as the view binds it when the dialog shows
    ASSERT_TRUE(f.P.Resize);
    f.P.Resize();
    f.P.Surface(nullptr);
    f.Command2.UserClick();
  });
  ShowTextDialog(o);
  EXPECT_EQ(box.Pixel(51, 30), 0xFF0000u);  // the blue line to the right at angle 0
  EXPECT_EQ(box.Pixel(85, 30), 0xFF0000u);
  EXPECT_EQ(box.Pixel(49, 30), 0x0000FFu);  // the red dot round the centre
  EXPECT_EQ(box.Pixel(50, 10), 0xFFFFFFu);
}

TEST(TextDialog, PreviewPointsRightAtZeroAndUpAtNinety) {
  const PreviewArrow right = PreviewLine(100, 60, 0);
  EXPECT_FLOAT_EQ(right.cx, 50);
  EXPECT_FLOAT_EQ(right.ex, 90);
  EXPECT_FLOAT_EQ(right.ey, 30);
  const PreviewArrow up = PreviewLine(100, 60, 90);
  EXPECT_NEAR(up.ex, 50, 1e-4);
  EXPECT_NEAR(up.ey, -10, 1e-4);
}

}  // namespace text_dialog_test
}  // namespace mdv::commands
