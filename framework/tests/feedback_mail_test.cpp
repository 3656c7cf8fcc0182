/*
 * Exercises the feedback mail dialog from typed text to delivered mail, then checks the subject
 * encoder and the curl transfer loop on their own. The fixture writes the mail settings into a
 * memory store and installs a scripted host, so no real window or mail account is touched. A test
 * queues its message box answers first, then calls Run, whose script types and clicks while the
 * dialog is showing. Results are read from three places: the form's caption, the calls the host
 * recorded, and the mails and commands the fake SMTP server received.
 */
#include "framework/services/feedback_mail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string_view>

#include "framework/services/class_check.h"
#include "framework/services/curl_transfer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "tools/fake_services/fake_services.h"

namespace mdv::framework {
namespace {

using base::Variant;
using tools::FakeSmtpServer;

class FeedbackMailTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the server already has its port here.
  FeedbackMailTest() { Configure(server_.port()); }
  // This body runs before the members are destroyed, so the form unloads while the scripted host
  // and the settings are still installed.
  ~FeedbackMailTest() override { SendEmailForm().Unload(); }
  // May be called again in the middle of a test: it overwrites the same keys, and the next mail
  // then goes to the server on the new port.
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
    // The script captures this local by reference. That works because Show runs the script before
    // it returns.
    std::string caption;
    // The caption is read after the user's actions and before the closing click, so it holds the
    // outcome of the last send.
    host_.QueueFormScript("FRM_SendEmail", [&](platform::Form& f) {
      // The cast relies on the script having been queued under the name of this very form.
      auto& form = static_cast<FRM_SendEmail&>(f);
      user(form);
      caption = form.Caption();
      form.PushButtonoK.UserClick();
    });
    sendemail_.Show(lang, "TestApp", "Suggestion", recipient, lines);
    return caption;
  }
  // Fills in both the message and the password. The default password is the word that the
  // encrypted test later searches for in the command log.
  static void Write(FRM_SendEmail& f, const std::string& text, const std::string& password = "secret") {
    f.TextBox1.UserEdit(text, 0, 0);
    f.txtPassword.UserEdit(password, 0, 0);
  }

  // Declaration order matters from here on: settings_ is built on store_ and scope_ on host_, so
  // each scope must come after its target, and is then destroyed before it.
  FakeSmtpServer server_{FakeSmtpServer::Mode::kStartTls};
  platform::MemorySettingsStore store_;
  platform::ScopedSettings settings_{store_};
  platform::ScriptedHost host_;
  platform::ScopedHost scope_{host_};
  Sendemail sendemail_;
};

TEST_F(FeedbackMailTest, TextsByLanguageAndAMessageThatStartsEmpty) {
  // The clipboard holds text on purpose: the empty message box and the absence of ClipboardText
  // calls below show that the dialog does not take its message from there.
  host_.SetClipboardText("quorvex crash report: secret things");
  // An empty language gives the Italian text, PT and BR share one caption, and a code without a
  // text of its own, such as "de", gets the English one.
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
                // The send button's limit lies between these two edits: eight characters leave it
                // disabled, nine enable it.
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
  // The click is stored as "1" under the application name that Run passes to Show, not under the
  // section that holds the mail settings.
  Run("EN", [](FRM_SendEmail& f) { f.CheckBox1.UserClick(); });
  EXPECT_EQ(store_.Get("TestApp", "Settings", "Tips", ""), "1");
}

TEST_F(FeedbackMailTest, ConfirmedMailGoesEncryptedFromTheUsersSender) {
  // Answers are used up in the order queued, so the first press of the send button gets No and the
  // second Yes.
  host_.QueueMessageBox(platform::kMbResNo);  // not confirmed: nothing goes
  host_.QueueMessageBox(platform::kMbResYes);
  const std::string caption = Run("EN", [](FRM_SendEmail& f) {
    Write(f, "The contour labels overlap.");
    f.PushButtonInvia.UserClick();
    // After a No the caption is still the opening one and the form stays usable, which the second
    // press depends on.
    EXPECT_EQ(f.Caption(), "Send suggestions");
    f.PushButtonInvia.UserClick();
  });
  EXPECT_EQ(caption, "Message sent!");
  const auto boxes = host_.calls("MessageBox");
  // Two presses give two boxes: the question is asked again on a retry, and success appears in the
  // caption without a box of its own.
  ASSERT_EQ(boxes.size(), 2u);
  // The box shows the whole body. The first element of the lines is left out, and the others,
  // joined by CRLF, follow the typed text with nothing in between: "overlap." runs straight into
  // "*Anna".
  EXPECT_EQ(boxes[0].args[0],
            "From: me@example.org\nTo: makers@example.org\nSubject: Suggestion\nServer: 127.0.0.1 "
            "(encrypted)\n\nThe contour labels overlap.*Anna\r\nanna@x.org");
  const auto mails = server_.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0].tls);
  EXPECT_EQ(mails[0].login, "me@example.org");
  // The envelope addresses arrive in angle brackets, while the From header carries the bare
  // address.
  EXPECT_EQ(mails[0].from, "<me@example.org>");
  EXPECT_EQ(mails[0].to, std::vector<std::string>{"<makers@example.org>"});
  EXPECT_NE(mails[0].data.find("From: me@example.org\r\n"), std::string::npos);
  EXPECT_NE(mails[0].data.find("*Anna"), std::string::npos);  // the lines stay in the body
  const auto commands = server_.Commands();
  // The commands are joined in the order received, so comparing two positions in the string
  // compares their order in the session.
  std::string log;
  for (const std::string& c : commands) log += c + "|";
  EXPECT_LT(log.find("STARTTLS"), log.find("AUTH"));
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(FeedbackMailTest, FailuresBecomeTheCaptionAndNothingLeaksWithoutTls) {
  FakeSmtpServer plain(FakeSmtpServer::Mode::kPlain);
  FakeSmtpServer stranger(FakeSmtpServer::Mode::kUntrustedStartTls);
  FakeSmtpServer silent(FakeSmtpServer::Mode::kSilent);
  // With the login refused, the fixture's server gets through STARTTLS and fails only at the
  // login, which sets its row apart from the SSL rows.
  server_.RefuseLogin(true);
  // The process id keeps the name apart from those of parallel runs. The test does not create this
  // file.
  const std::string missing = std::string(::testing::TempDir()) + "missing-" + std::to_string(::getpid());
  struct Case {
    int port;
    bool tls;
    // The captions are matched as parts, and "imeout" and "onnect" lack their first letter so that
    // its case does not matter.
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
    // Queued before Run, since the send button is pressed inside it.
    host_.QueueMessageBox(platform::kMbResYes);
    Variant recipient(c.recipient);
    const std::string caption = Run(
        "EN",
        [&](FRM_SendEmail& f) {
          Write(f, "A long enough message");
          f.FlatEdit2.UserEdit(c.subject, 0, 0);
          f.FlatEdit1.UserEdit(c.attachment, 0, 0);
          f.PushButtonInvia.UserClick();
          // A failed send leaves the button enabled, so the user can correct the input and try
          // again.
          EXPECT_TRUE(f.PushButtonInvia.Enabled());
        },
        recipient);
    EXPECT_NE(caption.find(c.caption), std::string::npos) << c.port << ": " << caption;
  }
  EXPECT_TRUE(plain.Mails().empty());
  // rfind with position 0 is a prefix test: it returns 0 only if the command starts with AUTH.
  // Neither server may be offered a login, because no verified encryption was reached.
  for (const std::string& command : plain.Commands()) EXPECT_NE(command.rfind("AUTH", 0), 0u);
  for (const std::string& command : stranger.Commands()) EXPECT_NE(command.rfind("AUTH", 0), 0u);

  // Unticked: the plain server gets the mail without any login, the password unused.
  Configure(plain.port());
  host_.QueueMessageBox(platform::kMbResYes);
  const std::string file = std::string(::testing::TempDir()) + "attach-" + std::to_string(::getpid()) + ".txt";
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
  // closed before the dialog reads the file.
  std::ofstream(file) << "survey notes";
  EXPECT_EQ(Run("EN",
                [&](FRM_SendEmail& f) {
                  Write(f, "A long enough message");
                  // The box starts ticked, as the rows above got TLS without touching it, so one
                  // click clears it.
                  f.chkSSL.UserClick();
                  f.FlatEdit1.UserEdit(file, 0, 0);
                  f.PushButtonInvia.UserClick();
                }),
            "Message sent!");
  std::remove(file.c_str());
  // This is the server that refused rows used above, so a count of one also shows that none of
  // them left a mail behind.
  ASSERT_EQ(plain.Mails().size(), 1u);
  EXPECT_EQ(plain.Mails()[0].login, "");
  EXPECT_FALSE(plain.Mails()[0].tls);
  EXPECT_NE(plain.Mails()[0].data.find("c3VydmV5IG5vdGVz"), std::string::npos);  // the file, base64
}

// Decodes base64 by collecting six bits per character and giving out a byte once eight are held.
// For "QQ==" the two Q (16 each) make 010000 010000; the top eight bits are 0x41, "A", and the
// last four are dropped. Up to the "=" the input must hold only characters of the alphabet, so
// folded text has to be split first.
std::string FromBase64(std::string_view text) {
  const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int have = 0;
  for (const char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<unsigned>(chars.find(c));
    have += 6;
    if (have >= 8) {
      have -= 8;
      // Bits already given out stay in the upper part of the value; the mask cuts them off.
      out += static_cast<char>((bits >> have) & 0xff);
    }
  }
  return out;
}

// A subject that is not plain ASCII: encoded words of at most 75 characters, each of
// whole UTF-8 characters, that decode to the subject (it was one word of any length).
TEST(MailHeader, NonAsciiTextBecomesShortEncodedWordsOfWholeCharacters) {
  // Characters of three, two and four bytes, so that a cut at a fixed byte count would split some
  // of them.
  const std::string euro = "\xe2\x82\xac", a_grave = "\xc3\xa0", clef = "\xf0\x9d\x84\x9e";
  std::string many_euros, many_graves, mixed;
  for (int i = 0; i < 40; ++i) many_euros += euro;
  for (int i = 0; i < 100; ++i) many_graves += a_grave;
  for (int i = 0; i < 30; ++i) mixed += "ab" + clef + a_grave;
  // The leading "x" moves the euro signs by one byte, so a cut that suits the row of euro signs
  // alone falls inside a character here. In the last row a single letter at the end forces 200
  // ASCII characters into encoded words too.
  const std::string cases[] = {"Citt" + a_grave, many_euros, many_graves, mixed,
                               "x" + many_euros, std::string(200, 'e') + a_grave};
  for (const std::string& subject : cases) {
    SCOPED_TRACE(subject);
    const std::string encoded = EncodeHeaderText(subject);
    std::string decoded;
    size_t at = 0;
    while (at < encoded.size()) {
      size_t end = encoded.find("\r\n ", at);
      if (end == std::string::npos) end = encoded.size();
      const std::string word = encoded.substr(at, end - at);
      // The frame takes 12 of the 75 characters. Base64 comes in fours, so 60 of the other 63 are
      // usable, which is 45 bytes: 15 euro signs, or 22 two-byte letters with a byte to spare.
      EXPECT_LE(word.size(), 75u);
      ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
      ASSERT_EQ(word.substr(word.size() - 2), "?=");
      // Drops the ten characters of "=?UTF-8?B?" in front and the two of "?=" behind.
      const std::string bytes = FromBase64(std::string_view(word).substr(10, word.size() - 12));
      ASSERT_FALSE(bytes.empty());
      EXPECT_NE(static_cast<unsigned char>(bytes.front()) & 0xC0, 0x80u);  // starts a character
      // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character.
      size_t lead = bytes.size() - 1;
      while (lead > 0 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80) --lead;
      const auto c = static_cast<unsigned char>(bytes[lead]);
      const size_t tail = bytes.size() - lead;
      // The lead byte tells the length of its character. A euro sign cut after e2 82 would leave a
      // tail of 2 where 0xE2 needs 3.
      const size_t need = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      EXPECT_EQ(tail, need);  // the word ends with a whole character
      decoded += bytes;
      // Skips the CRLF and the folding space, which separate the words and are not part of the
      // subject.
      at = end == encoded.size() ? end : end + 3;
    }
    EXPECT_EQ(decoded, subject);
  }
  // Plain ASCII passes through unencoded, and empty text does not become an empty encoded word.
  EXPECT_EQ(EncodeHeaderText("Suggestion"), "Suggestion");
  EXPECT_EQ(EncodeHeaderText(""), "");
}

TEST_F(FeedbackMailTest, LongNonAsciiSubjectArrivesFolded) {
  std::string subject;
  // The subject comes to 6 + 29 * 7 = 209 bytes, so at 45 bytes a word it needs at least five
  // words.
  for (int i = 0; i < 30; ++i) subject += (i > 0 ? " Citt\xc3\xa0" : "Citt\xc3\xa0");
  host_.QueueMessageBox(platform::kMbResYes);
  EXPECT_EQ(Run("EN",
                [&](FRM_SendEmail& f) {
                  Write(f, "A long enough message");
                  f.FlatEdit2.UserEdit(subject, 0, 0);
                  f.PushButtonInvia.UserClick();
                }),
            "Message sent!");
  const auto mails = server_.Mails();
  ASSERT_EQ(mails.size(), 1u);
  // The folded header must arrive exactly as the encoder wrote it.
  EXPECT_NE(mails[0].data.find("Subject: " + EncodeHeaderText(subject) + "\r\n"), std::string::npos);
  // Proves that a fold is really there; the check above would also pass for a single word.
  EXPECT_NE(mails[0].data.find("?=\r\n =?UTF-8?B?"), std::string::npos);
}

// The multi interface ending without the transfer's own report of its end (a failure of
// the interface, a handle it never ran) is no success: it was "Message sent!".
TEST(CurlTransfer, ATransferThatNeverReportsItsEndFails) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  ASSERT_TRUE(easy && multi);
  curl_easy_setopt(easy, CURLOPT_URL, "smtp://127.0.0.1:1");
  // The multi handle has no transfer to run and no message to hand over, so the result cannot come
  // from curl and must already count as a failure.
  EXPECT_NE(RunTransfer(multi, easy), CURLE_OK);  // never added: it never runs
  curl_multi_cleanup(multi);
  curl_easy_cleanup(easy);
}

}  // namespace
}  // namespace mdv::framework
