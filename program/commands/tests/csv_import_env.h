#pragma once
// A command test's window whose import dialog offers the survey file layout most tests
// import (csv_format.h), kept in the test's own scratch folder.

#include <fstream>
#include <string>
#include <utility>

#include "program/commands/import_ascii.h"
#include "program/commands/import_formats.h"
#include "program/commands/install.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/csv_format.h"

namespace mdv::test {

struct CsvImportEnv : CommandEnv {
  explicit CsvImportEnv(std::string format_name = "CSV") : CommandEnv(commands::InstallCommands) {
    // The import dialog reads the formats when it opens, not when the window loads.
    commands::SetImportFormatsPath(dir.File("MVimport.flt"));
    commands::ImportFormats = {CsvFormat(std::move(format_name))};
    commands::SaveImportFormats();
  }
  ~CsvImportEnv() {
    commands::SetImportFormatsPath("");
    commands::ImportTarget = commands::ImportOption::kAdd;
  }
  // `text` written as the scratch folder's file `name`; its path.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir.File(name), std::ios::binary) << text;
    return dir.File(name);
  }
};

}  // namespace mdv::test
