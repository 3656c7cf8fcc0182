/*
 * Helpers for the workspace tests: whole files read and written as raw bytes, reference files
 * found under MDV_TEST_DATA, and one object that stands up the host and settings a document needs.
 */
#pragma once
// A document on a scripted host and an empty settings store, in a scratch folder.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/tests/scratch_dir.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/workspace/document.h"
#include "mdv_test_paths.h"

namespace mdv::workspace::testing {

using test::ScratchDir;

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Golden(const std::string& name) {
  return ReadAll(std::string(MDV_TEST_DATA) + "/" + name);
}

// Member order matters: the host is built from the folder's path, and destruction runs backwards,
// so both scoped guards end before what they refer to.
struct WorkspaceEnv {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  platform::ScriptedHost host{dir.path()};
  platform::ScopedHost scoped{host};
};

}  // namespace mdv::workspace::testing
