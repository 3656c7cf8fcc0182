#pragma once
// The desktop services the framework's utilities reach beyond the host: finding and
// starting a browser program, and pinning a window above the others. Tests and the
// real program install their own (SetDesktop); the default one starts programs for
// real and records window requests, as there is no window manager to ask headless.

#include <cstdint>
#include <string>
#include <vector>

namespace mdv::framework {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The full path of `program` found on the user's PATH, "" when absent.
  virtual std::string FindProgram(const std::string& program) = 0;
  // Starts `path` with `args` as its arguments, each passed as one argument (no
  // shell); false when it could not be started. Does not wait for it.
  virtual bool StartProgram(const std::string& path, const std::vector<std::string>& args) = 0;
  // Places window `hwnd` after `insert_after` (-1 topmost, -2 not topmost) with the
  // given SWP flags; non-zero on success.
  virtual std::int32_t SetWindowPos(std::int32_t hwnd, std::int32_t insert_after,
                                    std::int32_t flags) = 0;
};

// One window placement asked of the default desktop.
struct WindowPosRequest {
  std::int32_t hwnd = 0;
  std::int32_t insert_after = 0;
  std::int32_t flags = 0;
};

class SystemDesktop : public Desktop {
 public:
  std::string FindProgram(const std::string& program) override;
  bool StartProgram(const std::string& path, const std::vector<std::string>& args) override;
  // Records the request and answers 1.
  std::int32_t SetWindowPos(std::int32_t hwnd, std::int32_t insert_after,
                            std::int32_t flags) override;
  const std::vector<WindowPosRequest>& requests() const { return requests_; }

 private:
  std::vector<WindowPosRequest> requests_;
};

// The desktop in use: the one installed, else a process-wide SystemDesktop.
Desktop& CurrentDesktop();
// Installs `desktop` (nullptr restores the default); the caller keeps it alive.
void SetDesktop(Desktop* desktop);

}  // namespace mdv::framework
