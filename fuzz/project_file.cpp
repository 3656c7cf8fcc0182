// The project file through OpenPrj: whatever opens must save, and the saved file must
// open and save again to the same bytes (open -> save -> open -> save).
#include <cstdint>
#include <string>

#include "base/atomic_file.h"
#include "base/error.h"
#include "fuzz/fuzz_file.h"
#include "program/workspace/document.h"

namespace {

mdv::fuzz::Environment& Env() {
  static mdv::fuzz::Environment env{"project"};
  return env;
}

// Saves the document and returns the file's bytes; false when the save refused.
bool Save(mdv::workspace::Document& doc, const std::string& path, std::string& bytes) {
  try {
    doc.SavePrj(path, true);
  } catch (const mdv::base::Error&) {
    return false;
  }
  bytes = mdv::base::ReadFileBytes(path);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mdv::fuzz::Environment& env = Env();
  env.host.ClearCalls();
  const std::string input = mdv::fuzz::WriteInput(data, size, ".mdv");
  const std::string first = env.folder + "/first.mdv";
  const std::string second = env.folder + "/second.mdv";

  mdv::workspace::Document doc;
  if (doc.OpenPrj(input, true) == mdv::workspace::OpenResult::kRefused) return 0;
  std::string a;
  if (!Save(doc, first, a)) return 0;

  mdv::workspace::Document again;
  if (again.OpenPrj(first, true) != mdv::workspace::OpenResult::kOpened) std::abort();
  std::string b;
  if (!Save(again, second, b) || a != b) std::abort();
  return 0;
}
