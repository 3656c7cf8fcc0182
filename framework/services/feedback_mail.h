#pragma once
// Sendemail and its dialog FRM_SendEmail: the user writes a suggestion and sends it,
// with one file if wanted, over SMTP through libcurl, from the user's own account. The
// server, port, account and sender come from section "Services" of "Mendrova"
// (MailServer, MailPort, MailAccount, MailSender, with TrustedCertificates and
// MailTimeout); the password is typed each time and never stored. With "Req. SSL" the
// session is encrypted (TLS from the start on port 465, else STARTTLS required) and the
// certificate verified; without it nothing logs in. The user confirms the exact
// message before it goes.

#include <cstdint>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "platform/forms.h"

namespace mdv::framework {

struct MailRequest {
  std::string server;
  int port = 0;
  bool tls = true;
  std::string account, password;
  std::string from;  // the sender's address
  std::string to;
  std::string subject, body;
  std::string attachment;  // a file path or ""
  long timeout_s = 60;
};

// Sends one message; "ok" or the reason it was not sent. Subjects and addresses with a
// line break are refused before anything is sent.
std::string SendMail(const MailRequest& request);

// A header text as it goes into the mail: plain ASCII as it is, anything else as
// RFC 2047 encoded words ("=?UTF-8?B?...?=") of at most 75 characters, each holding
// whole UTF-8 characters, folded onto continuation lines ("\r\n ").
std::string EncodeHeaderText(const std::string& text);

class FRM_SendEmail : public platform::Form {
 public:
  FRM_SendEmail();

  platform::Label LabelInvio{*this, "LabelInvio"};
  platform::Label LabelMessaggio{*this, "LabelMessaggio"};
  platform::Label LabelInserisciQui{*this, "LabelInserisciQui"};
  platform::TextBox TextBox1{*this, "TextBox1"};
  platform::Label LabelOggetto{*this, "LabelOggetto"};
  platform::TextBox FlatEdit2{*this, "FlatEdit2"};
  platform::Label LabelNomeFile{*this, "LabelNomeFile"};
  platform::TextBox FlatEdit1{*this, "FlatEdit1"};
  platform::CommandButton PushButton1{*this, "PushButton1"};
  platform::Frame Frame1{*this, "Frame1"};
  platform::Label LabelServer{*this, "LabelServer"};
  platform::TextBox txtServer{*this, "txtServer"};
  platform::Label LabelPort{*this, "LabelPort"};
  platform::TextBox txtPort{*this, "txtPort"};
  platform::Label LabelUsername{*this, "LabelUsername"};
  platform::TextBox txtUsername{*this, "txtUsername"};
  platform::Label LabelPassword{*this, "LabelPassword"};
  platform::TextBox txtPassword{*this, "txtPassword"};
  platform::CheckBox chkSSL{*this, "chkSSL"};
  platform::CheckBox CheckBox1{*this, "CheckBox1"};
  platform::CommandButton PushButtonInvia{*this, "PushButtonInvia"};
  platform::CommandButton PushButtonoK{*this, "PushButtonoK"};
  platform::CommandButton PushButtonCancel{*this, "PushButtonCancel"};

  // What Show hands over.
  std::string language, settings_key, subject;
  base::Variant recipient;
  std::vector<base::Variant> extra_lines;  // element 0 unused

  void PushButtonInvia_Click();

 protected:
  void Form_Load() override;

 private:
  void CaricaTesti();
  std::string texts_[10];
};

FRM_SendEmail& SendEmailForm();

class Sendemail : public base::Dispatch<Sendemail> {
 public:
  ~Sendemail() override;
  void Show(const std::string& lang, const std::string& key, const std::string& subject,
            const base::Variant& recipient, const std::vector<base::Variant>& lines);
  static std::vector<base::DispatchMember<Sendemail>> Members();
};

}  // namespace mdv::framework
