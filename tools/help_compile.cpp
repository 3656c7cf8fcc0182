// Writes a compiled help file from a folder: project.txt names the title, language,
// default topic, contents and index files and the context numbers ("map N=topic");
// every other file of the folder and its subfolders goes in as it is.
//   mdv_help_compile <folder> <output.chm>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/help_file.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mdv_help_compile <folder> <output.chm>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  mdv::platform::HelpFileSource source;
  std::ifstream project(folder / "project.txt");
  if (!project) {
    std::cerr << "no project.txt in " << folder << "\n";
    return 1;
  }
  std::string line;
  while (std::getline(project, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "title") source.title = value;
    else if (key == "language") source.lcid = static_cast<std::uint32_t>(std::stoul(value));
    else if (key == "default") source.default_topic = "/" + value;
    else if (key == "contents") source.contents_file = "/" + value;
    else if (key == "index") source.index_file = "/" + value;
    else if (key.rfind("map ", 0) == 0) source.contexts.emplace_back(std::stoi(key.substr(4)), value);
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename() == "project.txt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    source.files.emplace_back("/" + fs::relative(entry.path(), folder).generic_string(),
                              std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::string problem;
  if (!mdv::platform::WriteHelpFile(argv[2], source, &problem)) {
    std::cerr << problem << "\n";
    return 1;
  }
  return 0;
}
