#pragma once
// A strict outside reader of our DXF exports, when installed: Debian's python3-ezdxf
// (the system Python, not whatever python3 comes first on PATH) reads the file and
// audits it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mdv::test {

struct StrictDxfRead {
  bool available = false;
  bool clean = false;  // read, and the audit found nothing to fix
  std::string report;  // the reader's words: its errors and fixes, the version read
};

inline StrictDxfRead ReadDxfStrictly(const std::string& file) {
  StrictDxfRead r;
  if (!std::filesystem::exists("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    return r;
  }
  r.available = true;
  const std::string script = file + ".audit.py";
  const std::string out = file + ".audit.txt";
  std::ofstream(script) << "import sys, ezdxf\n"
                           "doc = ezdxf.readfile(sys.argv[1])\n"
                           "audit = doc.audit()\n"
                           "for e in audit.errors: print('error', e.code, e.message)\n"
                           "for e in audit.fixes: print('fix', e.code, e.message)\n"
                           "print('version', doc.dxfversion)\n";
  const std::string command =
      "/usr/bin/python3 '" + script + "' '" + file + "' > '" + out + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream in(out, std::ios::binary);
  r.report.assign(std::istreambuf_iterator<char>(in), {});
  r.clean = rc == 0 && r.report.find("error") == std::string::npos &&
            r.report.find("fix") == std::string::npos;
  std::filesystem::remove(script);
  std::filesystem::remove(out);
  return r;
}

}  // namespace mdv::test
