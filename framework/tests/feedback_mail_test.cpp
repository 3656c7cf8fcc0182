#include "framework/services/feedback_mail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "framework/services/class_check.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "tools/fake_services/fake_services.h"

namespace mdv::framework {
namespace {

using base::Variant;
using tools::FakeSmtpServer;

class FeedbackMailTest : public ::testing::Test {
 protected:
  FeedbackMailTest() { Configure(server_.port()); }
  ~FeedbackMailTest() override { SendEmailForm().Unload(); }
  void Configure(int port) {
    store_.Save(kServicesApp, kServicesSection, "MailServer", "127.0.0.1");
    store_.Save(kServicesApp, kServicesSection, "MailPort", std::to_string(port));
    store_.Save(kServicesApp, kServicesSection, "MailAccount", "me@example.org");
    store_.Save(kServicesApp, kServicesSection, "MailSender", "me@example.org");
    store_.Save(kServicesApp, kServicesSection, "TrustedCertificates", tools::FakeServicesCaFile());
    store_.Save(kServicesApp, kServicesSection, "MailTimeout", "3");
  }
  // Shows the dialog; `user` types and presses buttons; returns the caption at the end.
  std::string Run(const std::string& lang, std::function<void(FRM_SendEmail&)> user,
                  Variant recipient = Variant("makers@example.org"),
                  std::vector<Variant> lines = {Variant("skipped"), Variant("*Anna"), Variant("anna@x.org")}) {
    std::string caption;
    host_.QueueFormScript("FRM_SendEmail", [&](platform::Form& f) {
      auto& form = static_cast<FRM_SendEmail&>(f);
      user(form);
      caption = form.Caption();
      form.PushButtonoK.UserClick();
    });
    sendemail_.Show(lang, "TestApp", "Suggestion", recipient, lines);
    return caption;
  }
  static void Write(FRM_SendEmail& f, const std::string& text, const std::string& password = "secret") {
    f.TextBox1.UserEdit(text, 0, 0);
    f.txtPassword.UserEdit(password, 0, 0);
  }

  FakeSmtpServer server_{FakeSmtpServer::Mode::kStartTls};
  platform::MemorySettingsStore store_;
  platform::ScopedSettings settings_{store_};
  platform::ScriptedHost host_;
  platform::ScopedHost scope_{host_};
  Sendemail sendemail_;
};

TEST_F(FeedbackMailTest, TextsByLanguageAndAMessageThatStartsEmpty) {
  host_.SetClipboardText("quorvex crash report: secret things");
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invio suggerimento"}, {"IT", "Invio suggerimento"}, {"de", "Send suggestions"},
      {"PT", "Enviar Sugestões"}, {"BR", "Enviar Sugestões"}, {"RO", "Trimite sugestii"},
      {"FR", "Envoi suggestion"}, {"ES", "Enviar sugerencias"}};
  for (const auto& [lang, caption] : cases) {
    EXPECT_EQ(Run(lang, [](FRM_SendEmail& f) {
                EXPECT_EQ(f.TextBox1.Text(), "");
                EXPECT_EQ(f.FlatEdit2.Text(), "Suggestion");
                EXPECT_EQ(f.txtServer.Text(), "127.0.0.1");
                EXPECT_EQ(f.txtPassword.Text(), "");
                EXPECT_TRUE(f.txtPassword.PasswordChar());
                EXPECT_FALSE(f.PushButtonInvia.Enabled());
                f.TextBox1.UserEdit("12345678", 0, 0);
                EXPECT_FALSE(f.PushButtonInvia.Enabled());
                f.TextBox1.UserEdit("123456789", 0, 0);
                EXPECT_TRUE(f.PushButtonInvia.Enabled());
                EXPECT_TRUE(f.PushButton1.Enabled());
              }),
              caption)
        << lang;
  }
  EXPECT_TRUE(host_.calls("ClipboardText").empty());
  Run("EN", [](FRM_SendEmail& f) { f.CheckBox1.UserClick(); });
  EXPECT_EQ(store_.Get("TestApp", "Settings", "Tips", ""), "1");
}

TEST_F(FeedbackMailTest, ConfirmedMailGoesEncryptedFromTheUsersSender) {
  host_.QueueMessageBox(platform::kMbResNo);  // not confirmed: nothing goes
  host_.QueueMessageBox(platform::kMbResYes);
  const std::string caption = Run("EN", [](FRM_SendEmail& f) {
    Write(f, "The contour labels overlap.");
    f.PushButtonInvia.UserClick();
    EXPECT_EQ(f.Caption(), "Send suggestions");
    f.PushButtonInvia.UserClick();
  });
  EXPECT_EQ(caption, "Message sent!");
  const auto boxes = host_.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].args[0],
            "From: me@example.org\nTo: makers@example.org\nSubject: Suggestion\nServer: 127.0.0.1 "
            "(encrypted)\n\nThe contour labels overlap.*Anna\r\nanna@x.org");
  const auto mails = server_.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0].tls);
  EXPECT_EQ(mails[0].login, "me@example.org");
  EXPECT_EQ(mails[0].from, "<me@example.org>");
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<makers@example.org>"});
  EXPECT_NE(mails[0].data.find("From: me@example.org\r\n"), std::string::npos);
  EXPECT_NE(mails[0].data.find("*Anna"), std::string::npos);  // the lines stay in the body
  const auto commands = server_.Commands();
  std::string log;
  for (const std::string& c : commands) log += c + "|";
  EXPECT_LT(log.find("STARTTLS"), log.find("AUTH"));
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(FeedbackMailTest, FailuresBecomeTheCaptionAndNothingLeaksWithoutTls) {
  FakeSmtpServer plain(FakeSmtpServer::Mode::kPlain);
  FakeSmtpServer stranger(FakeSmtpServer::Mode::kUntrustedStartTls);
  FakeSmtpServer silent(FakeSmtpServer::Mode::kSilent);
  server_.RefuseLogin(true);
  const std::string missing = std::string(::testing::TempDir()) + "missing-" + std::to_string(::getpid());
  struct Case {
    int port;
    bool tls;
    std::string subject, recipient, attachment, caption;  // caption: a part of it
  } cases[] = {
      {server_.port(), true, "Suggestion", "makers@example.org", "", "Login denied"},
      {plain.port(), true, "Suggestion", "makers@example.org", "", "SSL"},  // no STARTTLS offered
      {stranger.port(), true, "Suggestion", "makers@example.org", "", "SSL"},
      {silent.port(), true, "Suggestion", "makers@example.org", "", "imeout"},
      {1, true, "Suggestion", "makers@example.org", "", "onnect"},
      {plain.port(), true, "Hi\r\nBcc: all@x.org", "makers@example.org", "", "line break"},
      {plain.port(), true, "Suggestion", "a@x.org\r\nRCPT TO:<b@x.org>", "", "line break"},
      {plain.port(), true, "Suggestion", "makers@example.org", missing, "does not exist"},
  };
  for (const Case& c : cases) {
    Configure(c.port);
    host_.QueueMessageBox(platform::kMbResYes);
    Variant recipient(c.recipient);
    const std::string caption = Run(
        "EN",
        [&](FRM_SendEmail& f) {
          Write(f, "A long enough message");
          f.FlatEdit2.UserEdit(c.subject, 0, 0);
          f.FlatEdit1.UserEdit(c.attachment, 0, 0);
          f.PushButtonInvia.UserClick();
          EXPECT_TRUE(f.PushButtonInvia.Enabled());
        },
        recipient);
    EXPECT_NE(caption.find(c.caption), std::string::npos) << c.port << ": " << caption;
  }
  EXPECT_TRUE(plain.Mails().empty());
  for (const std::string& command : plain.Commands()) EXPECT_NE(command.rfind("AUTH", 0), 0u);
  for (const std::string& command : stranger.Commands()) EXPECT_NE(command.rfind("AUTH", 0), 0u);

  // Unticked: the plain server gets the mail without any login, the password unused.
  Configure(plain.port());
  host_.QueueMessageBox(platform::kMbResYes);
  const std::string file = std::string(::testing::TempDir()) + "attach-" + std::to_string(::getpid()) + ".txt";
  std::ofstream(file) << "survey notes";
  EXPECT_EQ(Run("EN",
                [&](FRM_SendEmail& f) {
                  Write(f, "A long enough message");
                  f.chkSSL.UserClick();
                  f.FlatEdit1.UserEdit(file, 0, 0);
                  f.PushButtonInvia.UserClick();
                }),
            "Message sent!");
  std::remove(file.c_str());
  ASSERT_EQ(plain.Mails().size(), 1u);
  EXPECT_EQ(plain.Mails()[0].login, "");
  EXPECT_FALSE(plain.Mails()[0].tls);
  EXPECT_NE(plain.Mails()[0].data.find("c3VydmV5IG5vdGVz"), std::string::npos);  // the file, base64
}

}  // namespace
}  // namespace mdv::framework
