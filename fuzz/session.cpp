// A command session drawn from the fuzzer's bytes: every byte chooses a command, a
// selection or an answer (program/commands/tests/session_soak.h). Any broken invariant
// is printed and aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "program/commands/tests/session_soak.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mdv::test::Choices choices(std::span<const std::uint8_t>(data, size));
  mdv::test::SoakOptions options;
  options.commands = 60;
  options.checkpoint_every = 20;
  options.same_bytes = true;
  options.survey_side = 10;  // small: every iteration starts the project again
  mdv::test::SessionSoak soak(options, choices);
  const std::vector<std::string> findings = soak.Run();
  for (const std::string& f : findings) std::fprintf(stderr, "%s\n", f.c_str());
  if (!findings.empty()) std::abort();
  return 0;
}
