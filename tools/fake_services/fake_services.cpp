/*
 * Runs small HTTPS and SMTP servers on the loopback address, so that client code can be tried over
 * real sockets and real TLS. Each constructor prepares the certificate context and the listening
 * port, then starts a thread whose Run loop accepts connections and hands them to Serve one at a
 * time. Serve talks through a Link, which hides whether the connection is encrypted and keeps
 * bytes read ahead. What clients sent and how to answer them is shared with the test's thread
 * under a mutex; destruction sets a stop flag and joins the thread before closing sockets.
 */
#include "tools/fake_services/fake_services.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>

namespace mdv::tools {
namespace {

// Tested between connections, so a session under way is finished first. Afterwards the accept loop
// ends, but the listening socket stays open until the server object is destroyed.
constexpr auto kLifetime = std::chrono::minutes(2);

std::string CertDir() { return std::string(MDV_FAKE_SERVICES_DIR) + "/certs/"; }

int Listen(int* port) {
  // A client that hangs up mid-reply (a refused oversize answer) must not kill the
  // process the server runs in: writes then fail with EPIPE instead.
  ::signal(SIGPIPE, SIG_IGN);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is left at 0, so the system picks a free one and servers can run side by side;
  // getsockname then reads back which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 16);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// The limit holds for each single read or write, not for the whole connection: a client that keeps
// sending can stay longer.
void SetTimeout(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Certificate and key are a pair with the same base name. The caller owns the context and has to
// free it.
SSL_CTX* MakeContext(bool untrusted) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  const std::string base = CertDir() + (untrusted ? "untrusted-server" : "trusted-server");
  SSL_CTX_use_certificate_file(ctx, (base + ".pem").c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(ctx, (base + ".key").c_str(), SSL_FILETYPE_PEM);
  return ctx;
}

// One connection, plain or encrypted.
class Link {
 public:
  // The socket and the context are borrowed: the caller closes the socket, and the context has to
  // outlive the link.
  Link(int fd, SSL_CTX* ctx) : fd_(fd), ctx_(ctx) {}
  ~Link() {
    if (ssl_ != nullptr) {
      // Sends the TLS closing message, which needs the socket still open. Callers therefore let
      // the link go before they close the descriptor.
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
  }
  bool StartTls() {
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    if (SSL_accept(ssl_) != 1) {
      // After a failed handshake the pointer returns to null, so tls() answers false and the
      // destructor has nothing to shut down.
      SSL_free(ssl_);
      ssl_ = nullptr;
      return false;
    }
    return true;
  }
  bool tls() const { return ssl_ != nullptr; }
  bool Write(const std::string& s) {
    if (ssl_ != nullptr) return SSL_write(ssl_, s.data(), static_cast<int>(s.size())) > 0;
    return ::write(fd_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }
  // Reads more into the buffer; false at the end or on a time-out.
  bool Fill() {
    char b[4096];
    const long n = ssl_ != nullptr ? SSL_read(ssl_, b, sizeof b) : ::read(fd_, b, sizeof b);
    if (n <= 0) return false;
    buffer_.append(b, static_cast<size_t>(n));
    return true;
  }
  // Returns one line without its CR LF and keeps the rest for the next read: "NOOP\r\nQU" gives
  // "NOOP" and leaves "QU". The size is tested before each refill, so a sender that never ends its
  // line is given up soon after 64 KB. On failure the caller's string is unchanged.
  bool ReadLine(std::string* line) {
    size_t eol;
    while ((eol = buffer_.find("\r\n")) == std::string::npos) {
      if (buffer_.size() > 65536 || !Fill()) return false;
    }
    *line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 2);
    return true;
  }
  // Takes buffered bytes first, because the start of a body often arrives together with the last
  // header line.
  bool ReadBytes(size_t n, std::string* out) {
    while (buffer_.size() < n) {
      if (!Fill()) return false;
    }
    *out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return true;
  }

 private:
  int fd_;
  SSL_CTX* ctx_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
};

std::string Base64Decode(const std::string& in) {
  static const std::string chars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // bits is the number of bits left over below the next whole byte, minus 8 until one is complete.
  // For "TWFu" it goes -2, 4, 2, 0 after each character's six bits, and the last three steps put
  // out "M", "a" and "n". The first character outside the alphabet, such as the padding "=", ends
  // the decoding.
  int val = 0, bits = -8;
  for (const char c : in) {
    const size_t p = chars.find(c);
    if (p == std::string::npos) break;
    val = (val << 6) + static_cast<int>(p);
    bits += 6;
    if (bits >= 0) {
      out += static_cast<char>((val >> bits) & 0xff);
      bits -= 8;
    }
  }
  return out;
}

}  // namespace

std::string FakeServicesCaFile() { return CertDir() + "trusted-ca.pem"; }

// Defined here so that the header needs no OpenSSL; it frees the context with the server.
struct FakeHttpsServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

// The thread starts last, since it uses the context and the listener at once. The port is known
// when the constructor returns, so Url() can be called straight away.
FakeHttpsServer::FakeHttpsServer(bool untrusted) : tls_(std::make_unique<Tls>()) {
  tls_->ctx = MakeContext(untrusted);
  listener_ = Listen(&port_);
  thread_ = std::thread([this] { Run(); });
}

FakeHttpsServer::~FakeHttpsServer() {
  // The loop notices the flag within one 50 ms poll, or after the session in hand. Once the thread
  // is joined nothing else touches held_, so it is read without the lock.
  stop_ = true;
  thread_.join();
  for (int fd : held_) ::close(fd);
  ::close(listener_);
}

std::string FakeHttpsServer::Url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void FakeHttpsServer::SetReply(int status, std::string body, std::string content_type) {
  // Status, body and type change under one lock, so a reply is built from one setting and not from
  // a mixture.
  std::lock_guard lock(mutex_);
  status_ = status;
  body_ = std::move(body);
  content_type_ = std::move(content_type);
}

void FakeHttpsServer::SetSilent(bool silent) {
  // Decides about connections that Serve has yet to look at; those already held stay unanswered
  // even after silence is switched off.
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

std::vector<std::string> FakeHttpsServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeHttpsServer::Run() {
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < end) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) Serve(fd);
  }
}

void FakeHttpsServer::Serve(int fd) {
  SetTimeout(fd, 2);
  {
    std::lock_guard lock(mutex_);
    if (silent_) {
      held_.push_back(fd);  // not even a handshake: the client waits
      return;
    }
  }
  {
    // The inner block ends the link, and with it the TLS session, before the socket is closed
    // below.
    Link link(fd, tls_->ctx);
    std::string head, line, body;
    if (link.StartTls()) {
      size_t length = 0;
      while (link.ReadLine(&line) && !line.empty()) {
        head += line + "\n";
        // The header name with its colon is 15 characters, so the longer line leaves something to
        // convert. Just these two spellings are recognised; otherwise the body is recorded as
        // empty.
        if (line.size() > 15 && (line.rfind("Content-Length:", 0) == 0 || line.rfind("content-length:", 0) == 0)) {
          length = std::stoul(line.substr(15));
        }
      }
      // A body of 16 MB or more is not read, and the request is recorded without it.
      if (length > 0 && length < (16u << 20)) link.ReadBytes(length, &body);
      std::string reply;
      {
        std::lock_guard lock(mutex_);
        // Recorded before the reply goes out, so a client that has its answer will find its
        // request in Requests().
        requests_.push_back(head + "\n" + body);
        reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: " + content_type_ +
                "\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_;
      }
      // Written after the lock is released, so a slow client does not hold up the test's own
      // calls.
      link.Write(reply);
    }
  }
  ::close(fd);
}

// SMTP -------------------------------------------------------------------------------

struct FakeSmtpServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

// The mode picks the certificate: just kUntrustedStartTls gets the one signed by the unknown
// authority. The context is made even for modes that do not encrypt.
FakeSmtpServer::FakeSmtpServer(Mode mode) : tls_(std::make_unique<Tls>()), mode_(mode) {
  tls_->ctx = MakeContext(mode == Mode::kUntrustedStartTls);
  listener_ = Listen(&port_);
  thread_ = std::thread([this] { Run(); });
}

FakeSmtpServer::~FakeSmtpServer() {
  stop_ = true;
  thread_.join();
  for (int fd : held_) ::close(fd);
  ::close(listener_);
}

void FakeSmtpServer::RefuseLogin(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_login_ = refuse;
}

std::vector<FakeSmtpServer::Mail> FakeSmtpServer::Mails() const {
  std::lock_guard lock(mutex_);
  return mails_;
}

std::vector<std::string> FakeSmtpServer::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void FakeSmtpServer::Run() {
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < end) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The connection is accepted and kept open without a greeting, so the client waits until its
    // own time-out or the end of the server.
    if (mode_ == Mode::kSilent) {
      held_.push_back(fd);
      continue;
    }
    Serve(fd);
    ::close(fd);
  }
}

void FakeSmtpServer::Serve(int fd) {
  SetTimeout(fd, 5);
  Link link(fd, tls_->ctx);
  // With implicit TLS the handshake comes before the greeting; the other modes greet in plain
  // text.
  if (mode_ == Mode::kImplicitTls && !link.StartTls()) return;
  auto log = [&](const std::string& c) {
    std::lock_guard lock(mutex_);
    commands_.push_back(c);
  };
  link.Write("220 fake ESMTP\r\n");
  // Lives as long as the session: the login stays for later mails, while sender, recipients and
  // text belong to one mail.
  Mail mail;
  std::string line;
  while (link.ReadLine(&line)) {
    std::string verb = line.substr(0, line.find(' '));
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Keeps the mechanism and hides what follows: "AUTH PLAIN abc" is logged as "AUTH PLAIN ***".
    // Answers sent on lines of their own are read inside the AUTH branch and do not reach the log.
    log(verb == "AUTH" ? "AUTH " + line.substr(5, line.find(' ', 5) - 5) + " ***" : line);
    if (verb == "EHLO" || verb == "HELO") {
      std::string caps = "250-fake\r\n";
      // Offered while the session is still plain; after the upgrade the client greets again and
      // gets the list without it.
      if ((mode_ == Mode::kStartTls || mode_ == Mode::kUntrustedStartTls) && !link.tls()) {
        caps += "250-STARTTLS\r\n";
      }
      caps += "250 AUTH PLAIN LOGIN\r\n";
      link.Write(caps);
    } else if (verb == "STARTTLS") {
      // The go-ahead has to leave in plain text before the handshake starts.
      link.Write("220 go ahead\r\n");
      if (!link.StartTls()) return;
    } else if (verb == "AUTH") {
      bool refuse;
      {
        std::lock_guard lock(mutex_);
        refuse = refuse_login_;
      }
      const std::string rest = line.size() > 5 ? line.substr(5) : "";
      std::string user;
      if (rest.rfind("PLAIN", 0) == 0) {
        // The credentials may follow on the same line or come after an empty challenge; both ways
        // are taken.
        std::string creds = rest.size() > 6 ? rest.substr(6) : "";
        if (creds.empty()) {
          link.Write("334 \r\n");
          if (!link.ReadLine(&creds)) return;
        }
        const std::string d = Base64Decode(creds);
        // The decoded text is an optional identity, the user and the password, parted by zero
        // bytes. With zeros at 0 and 5 the user is the four characters from 1. If either zero is
        // absent the user is left empty.
        const size_t a = d.find('\0'), b = d.find('\0', a + 1);
        user = a == std::string::npos || b == std::string::npos ? "" : d.substr(a + 1, b - a - 1);
      } else {
        std::string u, p;
        link.Write("334 VXNlcm5hbWU6\r\n");
        if (!link.ReadLine(&u)) return;
        link.Write("334 UGFzc3dvcmQ6\r\n");
        if (!link.ReadLine(&p)) return;
        user = Base64Decode(u);
      }
      // The refusal comes after the whole exchange has been read, and the session stays open for
      // another try.
      if (refuse) {
        link.Write("535 5.7.8 Authentication credentials invalid\r\n");
      } else {
        mail.login = user;
        link.Write("235 2.7.0 Authentication successful\r\n");
      }
    } else if (verb == "MAIL") {
      // Everything after the colon is kept, angle brackets and parameters included: "MAIL FROM:<x>
      // SIZE=9" gives "<x> SIZE=9".
      mail.from = line.substr(line.find(':') + 1);
      mail.tls = link.tls();
      link.Write("250 OK\r\n");
    } else if (verb == "RCPT") {
      mail.to.push_back(line.substr(line.find(':') + 1));
      link.Write("250 OK\r\n");
    } else if (verb == "DATA") {
      link.Write("354 End data with <CR><LF>.<CR><LF>\r\n");
      std::string data;
      // A line with a single dot ends the message. A client doubles a dot that begins a line, so
      // "..x" is stored as ".x"; the line end that ReadLine removed is put back.
      while (link.ReadLine(&line) && line != ".") {
        data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
      }
      mail.data = data;
      {
        std::lock_guard lock(mutex_);
        // Stored before the acknowledgement, so a client that was told "queued" finds its mail in
        // Mails().
        mails_.push_back(mail);
      }
      mail.to.clear();
      link.Write("250 OK queued\r\n");
    } else if (verb == "QUIT") {
      link.Write("221 bye\r\n");
      return;
    } else if (verb == "RSET" || verb == "NOOP") {
      link.Write("250 OK\r\n");
    } else {
      link.Write("502 unknown\r\n");
    }
  }
}

}  // namespace mdv::tools
