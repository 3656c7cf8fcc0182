/*
 * Holds the desktop in use and the default one, which looks programs up on PATH, starts them
 * detached and lists window requests. CurrentDesktop looks at the installed pointer on each call,
 * so a replacement takes effect at once. FindProgram yields a full path, and StartProgram runs
 * that path without searching again.
 */
#include "framework/services/desktop.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace mdv::framework {

namespace {
Desktop* g_desktop = nullptr;
}  // namespace

Desktop& CurrentDesktop() {
  static SystemDesktop fallback;
  return g_desktop ? *g_desktop : fallback;
}

void SetDesktop(Desktop* desktop) { g_desktop = desktop; }

std::string SystemDesktop::FindProgram(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (true) {
    // "/a::/b" gives "/a", an empty entry and "/b". The empty one, which shells take as the
    // current folder, is skipped.
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate(dir);
      candidate += '/';
      candidate += program;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

bool SystemDesktop::StartProgram(const std::string& path, const std::vector<std::string>& args) {
  // Everything the children use is built before fork: after it only fork, execv and
  // _exit run, which are safe there.
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(path);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of owned, which must therefore be complete before the
  // loop and unchanged after it.
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Two forks: the browser is adopted by init and never lingers as our zombie.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  // A signal may interrupt the wait; only then is it repeated.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // This is the first child's status: 0 when the second fork worked, 1 when it failed. The
  // program's own exit code is not seen here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::int32_t SystemDesktop::SetWindowPos(std::int32_t hwnd, std::int32_t insert_after,
                                         std::int32_t flags) {
  requests_.push_back({hwnd, insert_after, flags});
  return 1;
}

}  // namespace mdv::framework
