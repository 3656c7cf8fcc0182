#pragma once
// Resources: many files kept in one container file. A 12-byte header, a table with
// one entry per stored item (entry 0 is the container's signature), and the items'
// data blocks behind it. An item is found by its text ID (without regard to case) or
// by its entry number; an item may also be a string table of up to 1001 numbered
// texts, read from "number;text" lines, that a client activates and looks texts up in.
//
// Results: -1 for success, otherwise a ResErrors code (or, for a file that cannot be
// read, the platform's error number). With ShowMessages on, each failure is also
// shown in a message box. Texts are Windows-1252 in the file, UTF-8 in memory.
//
// A new container reserves room for its whole table (MaxFiles + 1 entries with IDs of
// up to 64 bytes), so the table, rewritten after every change, never reaches a data
// block; IDs longer than 64 bytes are refused (2).

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"

namespace mdv::drawing {

enum ResErrors : std::int32_t {
  dcResSuccess = -1,
  dcResFileNotInitialized = 1,
  dcResInvalidID = 2,
  dcResIDAlreadyUsed = 3,
  dcResFileAlreadyExists = 4,
  dcResInvalidFatSize = 5,
  dcResInvalidFormat = 6,
  dcResFileNotFound = 7,
  dcResFileAlreadyOpen = 8,
  dcResFileFull = 9,
};

enum ResFileTypeConstants : std::int32_t {
  dcAny = 0,
  dcImage = 1,
  dcText = 2,
  dcBinary = 3,
  dcStringTable = 4,
};

enum OrdinalFields : std::int32_t {
  dcResID = 0,
  dcResFileName = 1,
  dcResDex = 2,
  dcResExt = 3,
  dcResStart = 4,
  dcResSize = 5,
  dcResType = 6,
};

class Resources {
 public:
  static constexpr std::int32_t kMagic = 45862147;
  static constexpr std::size_t kMaxIdBytes = 64;
  static constexpr int kStringTableItems = 1001;

  Resources();
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  std::string FileName;       // the open container, set by OpenResourceFile
  bool ShowMessages = false;  // failures also shown in a message box
  std::int32_t STCount = 0;   // last item index of the active string table

  std::int32_t CreateResourceFile(const std::string& File, std::int32_t MaxFiles);
  std::int32_t OpenResourceFile(const std::string& ResFile);
  std::int32_t CloseResourceFile();
  std::int32_t Count() const { return used_count_; }
  std::int32_t MaxFiles() const { return max_files_; }

  // The entry number of an ID: a number (or a text that is one) is the entry number,
  // any other text the first entry of that ID; 0 when there is none.
  std::int32_t SeekID(const base::Variant& ID, bool Silent = false);
  std::int32_t AddResource(const std::string& File, const std::string& ID,
                           std::int32_t FileType = dcAny, const std::string& Description = {},
                           const std::string& Ext = {});
  // Writes the entry's block to OutputFile (a new temporary name when
  // UseTempAndReturnOutputFile); an existing file is replaced only with OverWrite, and
  // only once the new one is complete.
  std::int32_t ExtractResource(const base::Variant& ID, std::string& OutputFile,
                               bool UseTempAndReturnOutputFile = false, bool OverWrite = false);
  // Rebuild the container with the entry's data replaced, or without the entry. The
  // old container is replaced only once the new one is complete; failures raise
  // base::Error and leave the old container open and usable.
  void UpdateResource(const std::string& File, const base::Variant& ID);
  void DeleteResource(const base::Variant& ID);
  void ChangeDataFilename(const base::Variant& ID, const std::string& File_Name,
                          std::int32_t File_Len);
  base::Variant GetDataDescriptor(const base::Variant& ID, std::int32_t OrdinalField);
  void SetDataDescriptor(const base::Variant& ID, std::int32_t OrdinalField,
                         const base::Variant& Value);
  void ActivateTableID(const base::Variant& TableID);
  // SearchByIndex: item ID's whole 256-character text (Error 9 outside 0..1000) and its
  // number in ReturnID; otherwise the text of the first item numbered ID, "" for none.
  std::string GetResString(std::int32_t ID, bool SearchByIndex = false,
                           std::int32_t* ReturnID = nullptr) const;
  // Shows the text of a code (100: Dex) in a message box; always Empty.
  base::Variant SendMsg(std::int32_t Message, const std::string& Dex = {});

 private:
  struct Entry {
    std::string id;         // UTF-8
    std::string file_name;  // 250 bytes, Windows-1252
    std::string dex;        // 50 bytes
    std::string ext;        // 3 bytes
    std::int32_t file_name_len = 0;
    std::int32_t dex_len = 0;
    std::int32_t type = 0;
    std::int32_t start = 0;
    std::int32_t size = 0;
  };
  struct StringItem {
    std::int16_t id = 0;
    std::string text;  // 256 bytes, Windows-1252
    std::int16_t length = 0;
  };

  std::int32_t Fail(std::int32_t code);
  std::int32_t ReadTable();
  void WriteHeaderAndTable();
  std::int64_t FileLength();
  std::int32_t Append(Entry entry, const std::string& block);
  // Sizes read from the file go in as 64-bit numbers: Size + 1 of an entry whose Size
  // is 2^31 - 1 must not wrap.
  std::string ReadBlock(std::int64_t start, std::int64_t length);
  // Reads "number;text" lines into the buffer; the last item index.
  std::int32_t ReadStringTableCsv(const std::string& bytes);
  std::string StringTableBlock() const;
  void Rebuild(std::int32_t k, const std::string* new_data_file);
  static Entry EmptyEntry();

  std::fstream file_;
  std::string path_;  // the open container, however it was opened: what a rebuild replaces
  bool initialised_ = false;
  std::int32_t used_count_ = 0;
  std::int32_t max_files_ = 0;
  std::vector<Entry> fat_;
  std::vector<StringItem> table_;  // the active string table (and the add buffer)
};

}  // namespace mdv::drawing
