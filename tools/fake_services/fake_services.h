#pragma once
// Services on 127.0.0.1 for tests and the framework demo: an HTTPS server that answers
// every request with the reply it was given (or stays silent), and an SMTP server that
// takes mail with STARTTLS or implicit TLS and a login. Each runs on its own thread,
// polls in short steps and stops with its object; none lives longer than two minutes.
// Certificates: certs/trusted-* are signed by certs/trusted-ca.pem, the untrusted
// server's by an authority nobody trusts.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mdv::tools {

// The authority that signed the trusted servers' certificates.
std::string FakeServicesCaFile();

class FakeHttpsServer {
 public:
  explicit FakeHttpsServer(bool untrusted_certificate = false);
  ~FakeHttpsServer();
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string Url() const;
  // The answer to every request from now on.
  void SetReply(int status, std::string body, std::string content_type = "text/xml; charset=utf-8");
  // Accepts, shakes hands and never answers.
  void SetSilent(bool silent);
  // Each request received: its request line and headers, a blank line, its body.
  std::vector<std::string> Requests() const;

 private:
  void Run();
  void Serve(int fd);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_, content_type_;
  bool silent_ = false;
  std::vector<std::string> requests_;
  std::vector<int> held_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A small SMTP server: EHLO, STARTTLS (or TLS from the start), AUTH PLAIN and LOGIN,
// MAIL, RCPT, DATA, QUIT. Accepts any login unless told to refuse it (535).
class FakeSmtpServer {
 public:
  enum class Mode { kStartTls, kImplicitTls, kPlain, kSilent, kUntrustedStartTls };
  explicit FakeSmtpServer(Mode mode = Mode::kStartTls);
  ~FakeSmtpServer();
  FakeSmtpServer(const FakeSmtpServer&) = delete;
  FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

  int port() const { return port_; }
  void RefuseLogin(bool refuse);
  struct Mail {
    std::string login;  // user name given, "" without a login
    bool tls = false;   // the session was encrypted when the mail came
    std::string from;
    std::vector<std::string> to;
    std::string data;   // the message as sent, dot-stuffing undone
  };
  std::vector<Mail> Mails() const;
  // Every command line received, passwords replaced by "***".
  std::vector<std::string> Commands() const;

 private:
  void Run();
  void Serve(int fd);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  bool refuse_login_ = false;
  std::vector<Mail> mails_;
  std::vector<std::string> commands_;
  std::vector<int> held_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace mdv::tools
