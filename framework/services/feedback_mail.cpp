/*
 * Lets a user write a suggestion in a window and sends it as a mail over SMTP with libcurl. Show
 * stores its arguments in the calling thread's window, and Form_Load turns them into captions and
 * fields. The send button gathers the fields and the settings into a MailRequest, shows it for
 * confirmation and hands it to SendMail, which blocks until the transfer ends. SendMail answers
 * "ok" or a readable reason, and the window puts the outcome in its title. The window object
 * outlives each showing, so what Show and Form_Load set replaces what the last use left.
 */
#include "framework/services/feedback_mail.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "framework/services/curl_transfer.h"
#include "framework/services/base_utilities.h"
#include "framework/services/class_check.h"
#include "framework/services/services_p.h"
#include "platform/host.h"
#include "platform/settings.h"

namespace mdv::framework {
namespace {

using base::Variant;

// Text made only of blanks gives an empty string; the npos test must come first, because substr
// would throw on that position.
std::string TrimWhitespace(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The second code is an alias or null, so it must be tested before it is compared. The position in
// text is the meaning: CaricaTesti copies by index and Form_Load picks captions by fixed numbers,
// so a new language must keep the same order.
struct LanguageTexts {
  const char* codes[2];
  const char* text[10];
};

// The second entry is also the fallback for unknown codes, chosen by its position in CaricaTesti;
// keep English there when adding or sorting rows.
const LanguageTexts kMailTexts[] = {
    {{"IT", nullptr},
     {"", "Gentile utente possiamo rendere questo prodotto migliore con il tuo contributo. Invia i tuoi suggerimenti, provvederemo nel più breve tempo possibile alla loro integrazione.",
      "Inserisci qui il tuo suggerimento:", "Non mostrare questo messaggio in futuro.", "Invia", "", "",
      "Upload file", "Invio suggerimento", "Annulla"}},
    {{"EN", nullptr},
     {"", "Dear user, we always want to improve this product and you, our customer, have a very important contribution in this process. Please send us your suggestions for improvements and we will integrate them in the shortest possible time.",
      "Insert here your suggestion:", "Don't show this message in the future", "Send", "", "", "Upload file",
      "Send suggestions", "Cancel"}},
    {{"ES", nullptr},
     {"", "Estimado usuario, con su participación podremos mejorar este producto. Envíenos sus sugerencias y trataremos de aplicarlas en el menor tiempo posible.",
      "Escriba aquí sus sugerencias:", "No volver a mostrar este mensaje.", "Enviar", "", "", "Upload file",
      "Enviar sugerencias", "Deshacer"}},
    {{"RO", nullptr},
     {"", "Stimate utilizator, dorim mereu sa imbunatatim acest produs, iar ajutorul tau are un rol foarte important in acest proces. Trimite-ne sugestiile tale si le vom implementa in cel mai scurt timp posibil. ",
      "Insereaza aici sugestia:", "Nu afisa acest mesaj pe viitor", "Trimite", "", "", "Upload file",
      "Trimite sugestii", "Anuleaza"}},
    {{"BR", "PT"},
     {"", "Prezado usuário, com suas sugestões podemos sempre melhorar nosso produto. Nos envie suas sugestões e vamos procurar aplica-las no menor tempo possível.",
      "Escreva aqui suas sugestões:", "Não mostrar novamente esta mensagem.", "Enviar", "", "", "Upload file",
      "Enviar Sugestões", "Cancelar"}},
    {{"FR", nullptr},
     {"", "Cher utilisateur, nous voulons toujours améliorer ce produit et vous avez une contribution très importante dans ce processus. S'il vous plaît envoyez-nous vos suggestions d'améliorations et nous les intégrer dans les plus brefs délais.",
      "Insérez ici votre suggestion:", "Ne plus afficher ce message dans l'avenir.", "Envoyer", "", "",
      "Upload file", "Envoi suggestion", "Annuler"}},
};

// Claims every byte as consumed: libcurl aborts a transfer when the callback returns less than it
// was given, and without a callback it would write to standard output.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

// Checks the request before touching libcurl, then builds envelope, headers and MIME parts on one
// easy handle and runs it through a multi handle. Callers compare the result with "ok"; any other
// text is a reason meant for the user.
std::string SendMail(const MailRequest& r) {
  // A line break inside one of these values would end its header line and start another. The
  // subject has to be tested raw, since EncodeHeaderText adds line breaks of its own when it
  // folds.
  if (HasLineBreak(r.subject) || HasLineBreak(r.to) || HasLineBreak(r.from)) {
    return "A line break in the subject or an address is not allowed";
  }
  if (r.server.empty() || HasLineBreak(r.server)) return "No mail server is set (MailServer in section Services)";
  if (r.from.empty()) return "No sender is set (MailSender in section Services)";
  if (r.to.empty()) return "No recipient";
  if (!r.attachment.empty()) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a
    // device gets the same answer as a missing file.
    if (::stat(r.attachment.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return "The file " + r.attachment + " does not exist";
    }
  }
  static std::once_flag init;
  // The global setup runs once per process even when windows on several threads send their first
  // mail together.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!easy || !multi) return "The mail could not be prepared";
  CURL* e = easy.get();
  // Port 465 speaks TLS from the first byte (smtps); on other ports the session starts plain and
  // is upgraded. With port 0 the URL ends in :587 when TLS is on and in :25 when it is off.
  const bool implicit_tls = r.tls && r.port == 465;
  const std::string url = std::string(implicit_tls ? "smtps://" : "smtp://") + r.server + ":" +
                          std::to_string(r.port > 0 ? r.port : (r.tls ? 587 : 25));
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Without this libcurl may use signals for name lookup timeouts, which does not work well in a
  // program with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, r.timeout_s);
  // This limit covers the whole transfer, attachment included, not just the wait for an answer; a
  // large file on a slow line needs a higher timeout_s.
  curl_easy_setopt(e, CURLOPT_TIMEOUT, r.timeout_s);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Discard);
  if (r.tls) {
    // Encrypted and verified, or nothing is sent; only then the login.
    curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // The peer check ties the certificate to a known authority, and the value 2 below ties it to
    // the server name in the URL; each is of little use without the other.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = ServicesSetting("TrustedCertificates");
    // Without the setting libcurl keeps its default certificate store.
    if (!ca.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    if (!r.account.empty()) {
      curl_easy_setopt(e, CURLOPT_USERNAME, r.account.c_str());
      curl_easy_setopt(e, CURLOPT_PASSWORD, r.password.c_str());
    }
  }
  // Sender and recipient here form the SMTP envelope, which servers deliver by; the From and To
  // headers below are only what the reader sees.
  const std::string mail_from = "<" + r.from + ">";
  curl_easy_setopt(e, CURLOPT_MAIL_FROM, mail_from.c_str());
  // libcurl copies string options but keeps just the pointer to a list, so this list, the headers
  // and the MIME tree must live until RunTransfer returns.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> rcpt(curl_slist_append(nullptr, ("<" + r.to + ">").c_str()),
                                                          curl_slist_free_all);
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt.get());
  // The fixed +0000 is right only because the time is broken down with gmtime_r; local time would
  // need its own offset.
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  std::strftime(date, sizeof date, "Date: %a, %d %b %Y %H:%M:%S +0000", &tm);
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  for (const std::string& h : {std::string(date), "From: " + r.from, "To: " + r.to,
                               "Subject: " + EncodeHeaderText(r.subject), std::string("X-MC-Tags: NOLC833")}) {
    // Append returns the same head once the list has an entry, so without release() the reset
    // would free the very list it has just stored.
    headers.reset(curl_slist_append(headers.release(), h.c_str()));
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(curl_mime_init(e), curl_mime_free);
  curl_mimepart* text = curl_mime_addpart(mime.get());
  // The length is taken up to the first zero byte, and libcurl copies the text.
  curl_mime_data(text, r.body.c_str(), CURL_ZERO_TERMINATED);
  curl_mime_type(text, "text/plain; charset=utf-8");
  curl_mime_encoder(text, "quoted-printable");
  if (!r.attachment.empty()) {
    curl_mimepart* file = curl_mime_addpart(mime.get());
    // The file is read during the transfer, not here, so it must stay in place until then; its
    // base name becomes the attachment's name.
    curl_mime_filedata(file, r.attachment.c_str());
    curl_mime_encoder(file, "base64");
  }
  curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return "The mail could not be prepared";
  const CURLcode result = RunTransfer(multi.get(), e);
  if (result == CURLE_OK) return "ok";
  long code = 0;
  // The last reply code of the server, or 0 when none arrived; a refused login with reply 535 ends
  // in " (535)".
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  std::string reason = curl_easy_strerror(result);
  if (code > 0) reason += " (" + std::to_string(code) + ")";
  return reason;
}

// Pure ASCII comes back unchanged; other text becomes UTF-8 encoded words in base64. A subject of
// "é" (bytes C3 A9) gives "=?UTF-8?B?w6k=?=".
std::string EncodeHeaderText(const std::string& text) {
  bool ascii = true;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // ASCII.
  for (const char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return text;
  static const char* kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto base64 = [](std::string_view bytes) {
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
      const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                         (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                         static_cast<unsigned char>(bytes[i + 2]);
      for (int k = 18; k >= 0; k -= 6) out += kChars[(v >> k) & 63];
    }
    // One leftover byte gives two letters and "==", two give three letters and "=".
    if (i < bytes.size()) {
      unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
      out += kChars[(v >> 18) & 63];
      out += kChars[(v >> 12) & 63];
      out += i + 1 < bytes.size() ? kChars[(v >> 6) & 63] : '=';
      out += '=';
    }
    return out;
  };
  // "=?UTF-8?B?" and "?=" take 12 of a word's 75 characters; 63 leave room for 15
  // groups of base64, 45 bytes. A word ends before a character that would not fit whole.
  constexpr size_t kWordBytes = 45;
  const std::string_view all(text);
  std::string out;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = std::min(all.size(), at + kWordBytes);
    // all[end] is the first byte of the next word; if it is a UTF-8 continuation byte, the cut
    // moves back to the start of that character. With 44 letters followed by "é", end goes from 45
    // to 44 and the "é" opens the next word.
    if (end < all.size()) {
      while (end > at && (static_cast<unsigned char>(all[end]) & 0xC0) == 0x80) --end;
      // Without this step end would equal at, and the outer loop would never advance.
      if (end == at) end = std::min(all.size(), at + kWordBytes);  // not UTF-8: cut anywhere
    }
    // Readers drop the white space between neighbouring encoded words, so the fold leaves no gap
    // in the subject.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(all.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

// One window per thread, built on the first call and kept until the thread ends.
FRM_SendEmail& SendEmailForm() {
  thread_local FRM_SendEmail form;
  return form;
}

FRM_SendEmail::FRM_SendEmail() : platform::Form("FRM_SendEmail") {
  Resize(8295, 8100);
  LabelInvio.Move(120, 120, 8000, 315);
  LabelInvio.BackColor(0xB8824D);
  LabelInvio.ForeColor(0xFFFFFF);
  LabelMessaggio.Move(120, 500, 8000, 700);
  LabelInserisciQui.Move(120, 1250, 8000, 285);
  TextBox1.MultiLine(true);
  TextBox1.Move(120, 1550, 8000, 1800);
  LabelOggetto.Caption("Subject");
  LabelOggetto.Move(120, 3450, 1500, 285);
  FlatEdit2.Move(1700, 3420, 6420, 315);
  LabelNomeFile.Move(120, 3850, 1500, 285);
  FlatEdit1.Move(1700, 3820, 5900, 315);
  PushButton1.Move(7680, 3820, 440, 315);
  PushButton1.Caption("...");
  // The account settings are visible and the user's own.
  Frame1.Move(120, 4250, 8000, 1950);
  Frame1.Caption("SMTP Settings");
  const std::tuple<platform::Label*, platform::TextBox*, const char*> rows[] = {
      {&LabelServer, &txtServer, "Server"}, {&LabelPort, &txtPort, "Port"},
      {&LabelUsername, &txtUsername, "Account"}, {&LabelPassword, &txtPassword, "Password"}};
  // Rows start at 300, 680, 1060 and 1440, in the order of the table above.
  for (int i = 0; i < 4; ++i) {
    auto [label, field, caption] = rows[i];
    const float top = 300.0f + 380.0f * static_cast<float>(i);
    label->Container(&Frame1);
    label->Caption(caption);
    label->Move(150, top + 30, 1400, 285);
    field->Container(&Frame1);
    field->Move(1600, top, 4000, 315);
  }
  // Port is the second row, 300 + 380 = 680; only its width shrinks. This has to follow the loop,
  // which would set it back to 4000.
  txtPort.Move(1600, 680, 1000, 315);
  txtPassword.PasswordChar(true);
  chkSSL.Container(&Frame1);
  chkSSL.Caption("Req. SSL");
  chkSSL.Move(5900, 300, 1900, 300);
  CheckBox1.Move(120, 6350, 8000, 300);
  PushButtonInvia.Move(4560, 7300, 1100, 345);
  PushButtonoK.Move(5780, 7300, 1100, 345);
  PushButtonoK.Caption("Ok");
  PushButtonCancel.Move(7000, 7300, 1100, 345);
  PushButtonCancel.Cancel(true);
  TextBox1.Change = [this] {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes: "perché va" is 10 bytes
    // but 9 characters, just enough to enable both buttons.
    size_t characters = 0;
    for (const char c : TextBox1.Text()) characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    const bool enough = characters >= 9;
    PushButtonInvia.Enabled(enough);
    PushButton1.Enabled(enough);
  };
  PushButton1.Click = [this] {
    platform::FileDialogRequest request;
    const platform::FileDialogResult r = platform::Host().OpenFileDialog(request);
    // A cancelled dialog or a missing file leaves the earlier attachment path as it was.
    if (r.accepted && Base::FileExists(r.path) != 0) FlatEdit1.Text(r.path);
  };
  // Saved at each click, whether or not a mail is sent, under the key the last Show passed in.
  CheckBox1.Click = [this] {
    platform::Settings().Save(settings_key, "Settings", "Tips", std::to_string(CheckBox1.Value()));
  };
  PushButtonInvia.Click = [this] { PushButtonInvia_Click(); };
  // Ok closes the window without sending, as Cancel does; only PushButtonInvia sends.
  PushButtonoK.Click = [this] { Unload(); };
  PushButtonCancel.Click = [this] { Unload(); };
}

// A blank code means Italian, an unknown one English. The comparison is case-sensitive, so "PT"
// finds the Portuguese row but "pt" ends in English.
void FRM_SendEmail::CaricaTesti() {
  std::string code = TrimWhitespace(language);
  if (code.empty()) code = "IT";
  const LanguageTexts* chosen = &kMailTexts[1];
  for (const LanguageTexts& t : kMailTexts) {
    if (code == t.codes[0] || (t.codes[1] != nullptr && code == t.codes[1])) chosen = &t;
  }
  for (int i = 0; i < 10; ++i) texts_[i] = chosen->text[i];
}

void FRM_SendEmail::Form_Load() {
  // Must come first: the captions below read texts_, which still holds the language of the
  // previous showing.
  CaricaTesti();
  Caption(texts_[8]);
  LabelInvio.Caption(texts_[8]);
  LabelMessaggio.Caption(texts_[1]);
  LabelInserisciQui.Caption(texts_[2]);
  LabelNomeFile.Caption(texts_[7]);
  CheckBox1.Caption(texts_[3]);
  PushButtonInvia.Caption(texts_[4]);
  PushButtonCancel.Caption(texts_[9]);
  FlatEdit2.Text(subject);
  // The message starts empty: no user, domain or clipboard text goes out unseen.
  TextBox1.Text("");
  // The same state the Change handler gives for a message under 9 characters.
  PushButtonInvia.Enabled(false);
  PushButton1.Enabled(false);
  FlatEdit1.Text("");
  txtServer.Text(ServicesSetting("MailServer"));
  txtPort.Text(ServicesSetting("MailPort", "465"));
  txtUsername.Text(ServicesSetting("MailAccount"));
  // The password is never filled from the settings; the user types it for each showing.
  txtPassword.Text("");
  chkSSL.Value(1);
}

void FRM_SendEmail::PushButtonInvia_Click() {
  std::string extra;
  // Element 0 is left out on purpose, in step with the padding done in Members; an empty list
  // skips the loop.
  for (size_t i = 1; i < extra_lines.size(); ++i) {
    // A line that cannot be turned into text is dropped, and the others still go out.
    try {
      extra += extra_lines[i].ToString() + "\r\n";
    } catch (const base::Error&) {
    }
  }
  MailRequest r;
  // An empty recipient becomes empty text, which SendMail answers with "No recipient".
  r.to = TrimWhitespace(recipient.IsEmpty() ? std::string() : recipient.ToString());
  r.subject = TrimWhitespace(FlatEdit2.Text());
  r.from = TrimWhitespace(ServicesSetting("MailSender"));
  r.body = TrimWhitespace(TextBox1.Text() + extra);
  r.server = TrimWhitespace(txtServer.Text());
  // Empty or non-numeric text gives 0, and SendMail then picks the default port.
  r.port = std::atoi(TrimWhitespace(txtPort.Text()).c_str());
  r.account = TrimWhitespace(txtUsername.Text());
  // Not trimmed, unlike the other fields, since blanks can belong to a password.
  r.password = txtPassword.Text();
  r.attachment = TrimWhitespace(FlatEdit1.Text());
  r.tls = chkSSL.Value() == 1;
  const long timeout = std::atol(ServicesSetting("MailTimeout", "60").c_str());
  // Zero, negative or unreadable settings fall back to 60 seconds; passed on, a 0 would mean no
  // overall limit to libcurl.
  r.timeout_s = timeout > 0 ? timeout : 60;
  // The user sees exactly what goes out, and where.
  const std::string shown = "From: " + r.from + "\nTo: " + r.to + "\nSubject: " + r.subject + "\nServer: " +
                            r.server + (r.tls ? " (encrypted)" : " (not encrypted, no login)") +
                            (r.attachment.empty() ? "" : "\nAttachment: " + r.attachment) + "\n\n" + r.body;
  if (platform::Host().MessageBox(shown, platform::kMbYesNo + platform::kMbQuestion, texts_[8]) !=
      platform::kMbResYes) {
    return;
  }
  Caption("Sending...");
  // Keeps a second click from starting another mail before this one has returned; afterwards the
  // window stays open with its text, so a failed send can be retried.
  PushButtonInvia.Enabled(false);
  const std::string result = SendMail(r);
  Caption(result == "ok" ? "Message sent!" : result);
  PushButtonInvia.Enabled(true);
}

// Unloads the window of the thread that destroys the object, and builds it first if that thread
// never used it.
Sendemail::~Sendemail() { SendEmailForm().Unload(); }

// The fields must be set before ShowForm, because Form_Load and the click handlers read them from
// the form.
void Sendemail::Show(const std::string& lang, const std::string& key, const std::string& subject,
                     const Variant& recipient, const std::vector<Variant>& lines) {
  FRM_SendEmail& form = SendEmailForm();
  form.language = lang;
  form.settings_key = key;
  form.subject = subject;
  form.recipient = recipient;
  form.extra_lines = lines;
  platform::Host().ShowForm(form, true);
}

std::vector<base::DispatchMember<Sendemail>> Sendemail::Members() {
  using Args = std::span<Variant>;
  return {{"Show", base::InvokeKind::Method, [](Sendemail& s, Args a) {
             std::vector<Variant> lines;
             if (base::HasArg(a, 4) && a[4].IsArray()) {
               // Elements from the lower bound on; element 0 is the one left out.
               const base::VariantArray& array = a[4].array();
               const std::int32_t low = array.LBound();
               // Pads the front so that a position in lines equals the array's own index. An array
               // from 1 holding a, b becomes {empty, a, b} and both are sent; from 0 it stays {a,
               // b} and only b is.
               if (low > 0) lines.resize(static_cast<size_t>(low));
               for (size_t i = 0; i < array.size(); ++i) lines.push_back(array[i]);
             }
             // The first four arguments are required, while a missing or non-array fifth just
             // means no extra lines. The recipient stays a Variant so that the click handler can
             // still tell an empty one.
             s.Show(base::RequiredArg(a, 0).ToString(), base::RequiredArg(a, 1).ToString(),
                    base::RequiredArg(a, 2).ToString(), base::RequiredArg(a, 3), lines);
             return Variant();
           }}};
}

}  // namespace mdv::framework
