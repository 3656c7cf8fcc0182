#pragma once
// The per-user settings store: text values by application, section and key, as the
// desktop registry kept them. Names are compared without regard to case, by the rule
// of base::FoldCase (accented letters included: "PROPRIETÀ DISEGNO" finds "Proprietà
// disegno"); a name keeps the spelling it was first saved with. Libraries reach the
// store only through Settings().

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mdv::platform {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The stored value, or `default_value` when there is none.
  virtual std::string Get(const std::string& app, const std::string& section,
                          const std::string& key, const std::string& default_value) = 0;
  // Stores a value, creating the section as needed. Any text is allowed, in names and
  // values alike.
  virtual void Save(const std::string& app, const std::string& section,
                    const std::string& key, const std::string& value) = 0;
  // The deletions do nothing when the name does not exist.
  virtual void DeleteKey(const std::string& app, const std::string& section,
                         const std::string& key) = 0;
  virtual void DeleteSection(const std::string& app, const std::string& section) = 0;
  virtual void DeleteApplication(const std::string& app) = 0;
  // Key and value pairs of a section in the order the keys were first saved; empty when
  // the section does not exist.
  virtual std::vector<std::pair<std::string, std::string>> GetAllSettings(
      const std::string& app, const std::string& section) = 0;

  // What went wrong in the last call, "" when it went well. The store never throws for
  // a damaged or unwritable file: it works from memory and says so here.
  virtual std::string LastProblem() const { return {}; }
};

// Keeps everything in memory; for tests and for runs that must leave no trace.
class MemorySettingsStore : public SettingsStore {
 public:
  MemorySettingsStore();
  ~MemorySettingsStore() override;

  std::string Get(const std::string& app, const std::string& section, const std::string& key,
                  const std::string& default_value) override;
  void Save(const std::string& app, const std::string& section, const std::string& key,
            const std::string& value) override;
  void DeleteKey(const std::string& app, const std::string& section,
                 const std::string& key) override;
  void DeleteSection(const std::string& app, const std::string& section) override;
  void DeleteApplication(const std::string& app) override;
  std::vector<std::pair<std::string, std::string>> GetAllSettings(
      const std::string& app, const std::string& section) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One UTF-8 text file per application in a folder:
//
//   ; Quorvex Mendrova
//   [Settings]
//   Recent=/home/anna/rilievo.mdv
//
// Backslash escapes (\\ \n \r \t \xHH) keep values of any content on one line; names
// also escape '=', '[' and ']'. Every change rewrites the file through a temporary file
// and a rename, so a failed write leaves the old file as it was; the change is then
// kept in memory for this run and LastProblem() says why it was not written. A file
// that cannot be read or parsed gives defaults and a LastProblem(); before the first
// write over it, it is kept beside as "<file>.corrupt" (or "<file>.corrupt.2", ...).
// Changes made to a file by another process are picked up at the next call.
class FileSettingsStore : public SettingsStore {
 public:
  // `folder` empty means DefaultSettingsFolder(). The folder is made (mode 0700) at the
  // first write.
  explicit FileSettingsStore(std::string folder = {});
  ~FileSettingsStore() override;

  // The folder, ending with '/'.
  const std::string& folder() const;
  // The file that holds an application's settings: its name in lower case, characters
  // unsafe in file names as %XX, and ".ini".
  std::string FilePath(const std::string& app) const;

  std::string Get(const std::string& app, const std::string& section, const std::string& key,
                  const std::string& default_value) override;
  void Save(const std::string& app, const std::string& section, const std::string& key,
            const std::string& value) override;
  void DeleteKey(const std::string& app, const std::string& section,
                 const std::string& key) override;
  void DeleteSection(const std::string& app, const std::string& section) override;
  // Removes the application's file (a damaged one is kept as "<file>.corrupt").
  void DeleteApplication(const std::string& app) override;
  std::vector<std::pair<std::string, std::string>> GetAllSettings(
      const std::string& app, const std::string& section) override;
  std::string LastProblem() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "$XDG_CONFIG_HOME/mendrova/", else "$HOME/.config/mendrova/" (the home folder of the
// user's account when HOME is unset); "" when none can be found.
std::string DefaultSettingsFolder();

// The current store. Never null: an in-memory store is used until one is installed
// (the program installs a FileSettingsStore at start-up).
SettingsStore& Settings();
// Installs a store (nullptr restores the in-memory one). The caller keeps ownership.
void SetSettings(SettingsStore* store);

// Installs a store for the lifetime of the guard and then restores the one before.
class ScopedSettings {
 public:
  explicit ScopedSettings(SettingsStore& store);
  ~ScopedSettings();
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

 private:
  SettingsStore* previous_;
};

}  // namespace mdv::platform
