// Compiled help files: the layout check, then everything the help window reads through
// chmlib (system block, sitemaps, context map, every topic, the search). Seeds in
// fuzz/seeds/help_file hold a file of our writer and one with an LZX-compressed section.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = mdv::fuzz::WriteInput(data, size, ".chm");
  const auto file = mdv::platform::HelpFile::Open(path);
  if (!file) return 0;
  file->ContextTopic(10);
  for (const std::string& topic : file->Topics()) file->TopicText(topic);
  for (const auto& entry : file->Contents()) {
    for (const std::string& local : entry.locals) file->Has(local);
  }
  std::string bytes;
  file->Read(file->DefaultTopic(), &bytes);
  file->Search("a");
  return 0;
}
