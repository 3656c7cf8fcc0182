#pragma once
// The drawing window a command test runs on, as the program starts it: its own settings,
// scripted host and scratch folder, the program's layers, the commands under test put in
// before the window loads.

#include <memory>
#include <string>

#include "base/tests/scratch_dir.h"
#include "base/words.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"

namespace mdv::test {

// `Host`: the scripted host, or one of its kind that answers on its own.
template <class Host>
struct BasicCommandEnv {
  ScratchDir dir;
  platform::MemorySettingsStore store;
  platform::ScopedSettings settings{store};
  Host host{dir.path()};
  platform::ScopedHost scoped{host};
  std::unique_ptr<drawing_window::GrafWindow> graf;

  // language_debug: texts show their numbers, so tests can tell which one was said.
  explicit BasicCommandEnv(void (*install)(drawing_window::GrafWindow&), bool language_debug = true) {
    program::LanguageDebug = language_debug;
    // A table loaded by an earlier test would still word the libraries' errors.
    base::SetWordSource(nullptr);
    program::LoadDefaultLayers(nullptr);
    drawing_window::SetCommandLine("");
    graf = std::make_unique<drawing_window::GrafWindow>();
    install(*graf);
    graf->Load();
  }
  ~BasicCommandEnv() {
    program::ResetLayers();
    program::LanguageDebug = false;
    base::SetWordSource(nullptr);
  }
  BasicCommandEnv(const BasicCommandEnv&) = delete;
  BasicCommandEnv& operator=(const BasicCommandEnv&) = delete;

  workspace::Document& doc() { return graf->doc(); }
};

struct CommandEnv : BasicCommandEnv<platform::ScriptedHost> {
  using BasicCommandEnv::BasicCommandEnv;
};

// The window's text import as the web map hands it a file: east, north and elevation
// separated by ";", one point a line.
inline void MapTextImport(drawing_window::GrafWindow& graf, const std::string& file) {
  drawing_window::ImportFormatRecord& map = graf.ImportFormat;
  map = {};
  map.Extension = "TXT";
  map.Separator = ";";
  map.Columns = {"EST", "NORD", "QUOTA"};
  map.ColumnCount = 3;
  map.CR = true;
  map.FileName = file;
}

}  // namespace mdv::test
