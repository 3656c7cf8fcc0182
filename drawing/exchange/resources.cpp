/*
 * Keeps many files inside one binary container and lets a client add, extract, relabel, replace
 * and drop them. The table is held in memory as fat_ and written out whole after a change, while
 * data blocks are appended at the file's end and found again through an entry's 1-based start. A
 * container has to be created or opened first, since those calls set initialised_ and fill the
 * table. Replacing or dropping an entry copies the others into a second container that then takes
 * the old one's place. String tables pass through table_, a buffer shared by adding and
 * activating.
 */
#include "drawing/exchange/resources.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "drawing/canvas/file_names.h"
#include "platform/host.h"

namespace mdv::drawing {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileNameBytes = 250;
constexpr std::size_t kDexBytes = 50;
constexpr std::size_t kExtBytes = 3;
// The part of an entry that does not vary: a 2-byte ID length, three padded texts and five 4-byte
// numbers. The ID's own bytes come on top, so an entry named LOGO takes 325 + 4 = 329 bytes.
constexpr std::size_t kEntryFixed = 2 + kFileNameBytes + kDexBytes + kExtBytes + 5 * 4;  // 325
constexpr std::size_t kTextBytes = 256;
constexpr std::size_t kItemBytes = 260;
constexpr std::int32_t kTableAt = 12;  // 0-based: position 13
constexpr std::string_view kSignatureId = "*xudrm*";
constexpr std::string_view kNotice =
    "Mendrova resource container. Entries are listed in the table after the header; "
    "edit it with the program's resource tools only.";

// Low byte first whatever the host's byte order: 258 becomes the bytes 02 01 00 00.
void PutI32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
void PutI16(std::string& out, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}
// Does not check that four bytes remain at the offset; callers make sure of that first.
std::int32_t GetI32(std::string_view b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(u);
}
std::int16_t GetI16(std::string_view b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) |
                                   (static_cast<unsigned char>(b[at + 1]) << 8));
}

// A text cut or padded with blanks to n bytes.
std::string Fixed(std::string_view cp1252, std::size_t n) {
  std::string s(cp1252.substr(0, n));
  s.resize(n, ' ');
  return s;
}

std::string MessageText(std::int32_t code) {
  switch (code) {
    case 1: return "Resource File has not been initializated or opened";
    case 2: return "unknow resource ID, missing value or the index exceed the available space of the resource file";
    case 3: return "ID already used";
    case 4: return "Required file is already existing and can't be processed. change the file name or turn on the Overwrite flag option";
    case 5: return "Invalid MaxFiles parameter. must be in range between 1 to 10000 elements.";
    case 6: return "Wrong file format or unknow file type";
    case 7: return "File Not Found";
    case 8: return "The resource file is already open. Close it before to access again";
    case 9: return "The required resource element can't be added. MaxFiles limit reached";
    default: return "";
  }
}

// Room for one entry whose ID has the longest length allowed.
std::size_t ReservedTableBytes(std::int32_t max_files) {
  // One entry more than max_files, because entry 0 holds the signature. For 10 files this is 11 *
  // (325 + 64) = 4279 bytes.
  return static_cast<std::size_t>(max_files + 1) * (kEntryFixed + Resources::kMaxIdBytes);
}

}  // namespace

Resources::Resources() = default;
Resources::~Resources() = default;

// The three texts start at full width because WriteHeaderAndTable copies them out without padding.
// A shorter one would shift the fields behind it, and ReadTable would misread the rest of the
// table.
Resources::Entry Resources::EmptyEntry() {
  Entry e;
  e.file_name.assign(kFileNameBytes, '\0');
  e.dex.assign(kDexBytes, '\0');
  e.ext.assign(kExtBytes, '\0');
  return e;
}

base::Variant Resources::SendMsg(std::int32_t Message, const std::string& Dex) {
  platform::Host().MessageBox(Message == 100 ? Dex : MessageText(Message), platform::kMbOkOnly,
                              "");
  return base::Variant();
}

std::int32_t Resources::Fail(std::int32_t code) {
  if (ShowMessages) SendMsg(code);
  return code;
}

std::int64_t Resources::FileLength() {
  // An earlier failed read leaves its state set, and seekg would then do nothing. The call moves
  // the read position, so callers seek again afterwards. A failure gives -1, which their range
  // checks turn away.
  file_.clear();
  file_.seekg(0, std::ios::end);
  return static_cast<std::int64_t>(file_.tellg());
}

// Writes every slot, used or not. IDs vary in length, so renaming one entry moves those behind it
// and a single slot cannot be patched in place. The stored length counts Windows-1252 bytes, not
// UTF-8 ones.
void Resources::WriteHeaderAndTable() {
  std::string out;
  PutI32(out, kMagic);
  PutI32(out, used_count_);
  PutI32(out, max_files_);
  for (const Entry& e : fat_) {
    const std::string id = base::Utf8ToCp1252(e.id);
    PutI16(out, static_cast<std::int16_t>(id.size()));
    out += id;
    out += e.file_name;
    out += e.dex;
    out += e.ext;
    PutI32(out, e.file_name_len);
    PutI32(out, e.dex_len);
    PutI32(out, e.type);
    PutI32(out, e.start);
    PutI32(out, e.size);
  }
  file_.clear();
  file_.seekp(0);
  file_.write(out.data(), static_cast<std::streamsize>(out.size()));
  file_.flush();
  if (!file_) throw base::Error(base::kErrInvalidCall, "Cannot write the resource file");
}

std::string Resources::ReadBlock(std::int64_t start, std::int64_t length) {
  const std::int64_t end = FileLength();
  // Subtracts instead of adding, so large values cannot overflow. In a 1000-byte file, start 901
  // leaves 1000 - 900 = 100 bytes, and a length of 101 is refused. A file length of -1 is refused
  // as well.
  if (start < 1 || length < 0 || start - 1 > end || length > end - (start - 1)) {
    throw base::Error(base::kErrInputPastEnd, "The entry's data lies beyond the file's end");
  }
  std::string bytes(static_cast<std::size_t>(length), '\0');
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(start - 1));
  file_.read(bytes.data(), static_cast<std::streamsize>(length));
  if (!file_) throw base::Error(base::kErrInputPastEnd, "The entry's data cannot be read");
  return bytes;
}

// Gives the entry the next slot, writes the table, then puts the block at the file's old end. Too
// large a file throws, and a table that would run into a block returns dcResFileFull. Both are
// checked before used_count_ or fat_ changes, so these two outcomes leave the container as it was.
std::int32_t Resources::Append(Entry entry, const std::string& block) {
  const std::int64_t length = FileLength();
  if (length < 0 || length >= std::numeric_limits<std::int32_t>::max() ||
      block.size() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max() - length)) {
    throw base::Error(base::kErrInvalidCall, "The resource file cannot grow beyond 2 GB");
  }
  entry.start = static_cast<std::int32_t>(length + 1);
  // The table must stay clear of the blocks: a container made elsewhere may have no
  // room reserved for it.
  std::size_t table_end = kTableAt;
  for (std::int32_t n = 0; n <= max_files_; ++n) {
    // Measures the table as it will be with the new entry in its slot. Unused slots count too,
    // because they are written as well.
    const Entry& e = n == used_count_ + 1 ? entry : fat_[static_cast<std::size_t>(n)];
    table_end += kEntryFixed + base::Utf8ToCp1252(e.id).size();
  }
  for (std::int32_t n = 0; n <= used_count_; ++n) {
    // A block with start s begins at offset s - 1, and the table may reach up to that point. In a
    // container created for 10 files the first block has start 12 + 4279 + 1 = 4292, so table_end
    // may be at most 4291.
    const std::int32_t s = fat_[static_cast<std::size_t>(n)].start;
    if (n >= 0 && s > 0 && table_end > static_cast<std::size_t>(s - 1)) return Fail(dcResFileFull);
  }
  ++used_count_;
  fat_[static_cast<std::size_t>(used_count_)] = std::move(entry);
  const std::int32_t start = fat_[static_cast<std::size_t>(used_count_)].start;
  WriteHeaderAndTable();
  file_.clear();
  file_.seekp(start - 1);
  file_.write(block.data(), static_cast<std::streamsize>(block.size()));
  file_.flush();
  if (!file_) throw base::Error(base::kErrInvalidCall, "Cannot write the resource file");
  return dcResSuccess;
}

// Lays down zero bytes for the header and table, opens the file, then has Append write the
// signature as entry 0. Append places a block at the file's current end, so the filler must be
// there beforehand; without it the notice text would land where the table goes. FileName is left
// alone; path_ names the container.
std::int32_t Resources::CreateResourceFile(const std::string& File, std::int32_t MaxFiles) {
  if (file_.is_open()) return Fail(dcResFileAlreadyOpen);
  std::error_code ec;
  if (fs::exists(File, ec)) return Fail(dcResFileAlreadyExists);
  if (MaxFiles < 1 || MaxFiles > 10000) return Fail(dcResInvalidFatSize);
  {
    // Header, the table's whole room as filler, nothing else yet.
    std::ofstream create(File, std::ios::binary | std::ios::trunc);
    const std::string room(kTableAt + ReservedTableBytes(MaxFiles), '\0');
    create.write(room.data(), static_cast<std::streamsize>(room.size()));
    if (!create) throw base::Error(base::kErrInvalidCall, "Cannot create " + File);
  }
  file_.open(File, std::ios::in | std::ios::out | std::ios::binary);
  if (!file_) throw base::Error(base::kErrInvalidCall, "Cannot open " + File);
  path_ = File;
  max_files_ = MaxFiles;
  fat_.assign(static_cast<std::size_t>(MaxFiles) + 1, EmptyEntry());
  // Append raises the count before it stores, so -1 puts the signature in slot 0 and Count() then
  // starts at 0.
  used_count_ = -1;
  Entry sig = EmptyEntry();
  sig.id = std::string(kSignatureId);
  sig.file_name = Fixed("Nothing", kFileNameBytes);
  sig.file_name_len = 7;
  sig.size = 326;
  initialised_ = true;
  Append(std::move(sig), std::string(kNotice));
  return dcResSuccess;
}

// Checks the first four bytes, then has ReadTable load the entries. The file is opened for reading
// and writing, so one that may not be written comes back as dcResFileNotFound. After a wrong magic
// or a bad table the file is closed again, and FileName changes only on success.
std::int32_t Resources::OpenResourceFile(const std::string& ResFile) {
  std::error_code ec;
  if (ResFile.empty() || !fs::is_regular_file(ResFile, ec)) return Fail(dcResFileNotFound);
  if (file_.is_open()) return Fail(dcResFileAlreadyOpen);
  file_.open(ResFile, std::ios::in | std::ios::out | std::ios::binary);
  if (!file_) return Fail(dcResFileNotFound);
  char head[4] = {};
  file_.read(head, 4);
  if (!file_ || GetI32(std::string_view(head, 4), 0) != kMagic) {
    file_.close();
    return Fail(dcResInvalidFormat);
  }
  initialised_ = true;
  path_ = ResFile;
  const std::int32_t r = ReadTable();
  if (r == dcResSuccess) {
    FileName = ResFile;
  } else {
    CloseResourceFile();
  }
  return r;
}

// Parses into a local table and replaces the members at the very end, so a damaged file leaves the
// previous entries in memory. AddResource also calls this, to work from what the file holds.
std::int32_t Resources::ReadTable() {
  if (!initialised_) return Fail(dcResFileNotInitialized);
  const std::int64_t length = FileLength();
  if (length < 0) return Fail(dcResInvalidFormat);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  file_.clear();
  file_.seekg(0);
  file_.read(bytes.data(), static_cast<std::streamsize>(length));
  const std::string_view b(bytes);
  if (!file_ || b.size() < 12) return Fail(dcResInvalidFormat);
  const std::int32_t used = GetI32(b, 4);
  const std::int32_t max = GetI32(b, 8);
  if (max < 1 || max > 10000 || used < 0 || used > max) return Fail(dcResInvalidFormat);
  std::vector<Entry> fat(static_cast<std::size_t>(max) + 1);
  std::size_t at = kTableAt;
  for (Entry& e : fat) {
    if (at + 2 > b.size()) return Fail(dcResInvalidFormat);
    // Taken as unsigned, FF FF means 65535 bytes and has to pass the size test below. A signed -1
    // would make the entry look one byte shorter and slip through.
    const auto n = static_cast<std::uint16_t>(GetI16(b, at));
    if (at + kEntryFixed + n > b.size()) return Fail(dcResInvalidFormat);
    e.id = base::Cp1252ToUtf8(b.substr(at + 2, n));
    at += 2 + n;
    e.file_name = std::string(b.substr(at, kFileNameBytes));
    at += kFileNameBytes;
    e.dex = std::string(b.substr(at, kDexBytes));
    at += kDexBytes;
    e.ext = std::string(b.substr(at, kExtBytes));
    at += kExtBytes;
    e.file_name_len = GetI32(b, at);
    e.dex_len = GetI32(b, at + 4);
    e.type = GetI32(b, at + 8);
    e.start = GetI32(b, at + 12);
    e.size = GetI32(b, at + 16);
    at += 20;
  }
  used_count_ = used;
  max_files_ = max;
  fat_ = std::move(fat);
  return dcResSuccess;
}

// Leaves fat_, the counts and table_ as they are, so an activated string table can still be
// searched after closing.
std::int32_t Resources::CloseResourceFile() {
  if (file_.is_open()) file_.close();
  initialised_ = false;
  return dcResSuccess;
}

// Entry 0, the signature, is never found, as both branches begin at 1. With three entries the
// number 3 gives 3, while 4 or 3.5 gives 0. Silent holds back the message for an invalid ID, not
// the one for a container that is not open.
std::int32_t Resources::SeekID(const base::Variant& ID, bool Silent) {
  if (!initialised_) {
    Fail(dcResFileNotInitialized);
    return 0;
  }
  std::int32_t n = 0;
  if (!ID.IsNumeric()) {
    const std::string id = ID.ToString();
    n = used_count_ + 1;
    for (std::int32_t i = 1; i <= used_count_; ++i) {
      if (base::EqualsNoCase(fat_[static_cast<std::size_t>(i)].id, id)) {
        n = i;
        break;
      }
    }
  } else {
    const double v = ID.ToDouble();
    n = v >= 1 && v <= used_count_ ? base::CLng(v) : 0;
  }
  if (n >= 1 && n <= used_count_) return n;
  if (!Silent) Fail(dcResInvalidID);
  return 0;
}

// The items go into table_, so an active string table is overwritten and has to be activated again
// before lookups. Lines may end in CR, LF or both; 12;Open;x gives number 12, text Open and length
// 4. A line without a semicolon, a blank one included, ends the reading. Both messages here appear
// whatever ShowMessages says.
std::int32_t Resources::ReadStringTableCsv(const std::string& bytes) {
  table_.assign(kStringTableItems, StringItem{0, std::string(kTextBytes, ' '), 0});
  int i = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line(bytes.data() + pos, end - pos);
    pos = end;
    if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    const std::size_t semi = line.find(';');
    if (semi == std::string_view::npos) {
      // The items read so far are kept.
      platform::Host().MessageBox("wrong CSV file", platform::kMbOkOnly, "");
      break;
    }
    std::string_view text = line.substr(semi + 1);
    text = text.substr(0, text.find(';'));
    StringItem& item = table_[static_cast<std::size_t>(i)];
    item.id = base::CInt(base::Val(line.substr(0, semi)));
    item.text = Fixed(text, kTextBytes);
    item.length = base::CInt(static_cast<double>(text.size()));
    if (++i == kStringTableItems) {
      platform::Host().MessageBox(
          "Too many items. split the string table in more files each with max 1000 elements",
          platform::kMbOkOnly, "");
      break;
    }
  }
  // i counts items and the result is the last index: three lines give 2. No lines give 0, the same
  // as one line.
  return std::max(i - 1, 0);
}

// The block has the same size however few items are filled: 1001 * 260 = 260260 bytes.
// ActivateTableID and Rebuild read exactly that amount.
std::string Resources::StringTableBlock() const {
  std::string out;
  out.reserve(kStringTableItems * kItemBytes);
  for (const StringItem& item : table_) {
    PutI16(out, item.id);
    out += Fixed(item.text, kTextBytes);
    PutI16(out, item.length);
  }
  return out;
}

// Checks the ID, loads the source file and builds the entry in memory before Append touches the
// container, so a refused ID or an unreadable file changes nothing on disk. Errors from reading
// come back as their number; those thrown by Append pass through to the caller.
std::int32_t Resources::AddResource(const std::string& File, const std::string& ID,
                                    std::int32_t FileType, const std::string& Description,
                                    const std::string& Ext) {
  if (!initialised_) return Fail(dcResFileNotInitialized);
  double leading = 0;
  try {
    // SeekID takes a numeric ID as an entry number, so a text with a nonzero leading number is
    // refused. One whose number cannot be worked out is treated the same way.
    leading = base::Val(ID);
  } catch (const base::Error&) {
    leading = 1;
  }
  const std::string id_bytes = base::Utf8ToCp1252(ID);
  if (ID.empty() || leading != 0 || id_bytes.size() > kMaxIdBytes) return Fail(dcResInvalidID);
  if (const std::int32_t r = ReadTable(); r != dcResSuccess) return r;
  if (used_count_ == max_files_) return Fail(dcResFileFull);
  for (std::int32_t i = 1; i <= used_count_; ++i) {
    if (base::EqualsNoCase(fat_[static_cast<std::size_t>(i)].id, ID)) return Fail(dcResIDAlreadyUsed);
  }
  std::string data;
  try {
    data = base::ReadFileBytes(File);
  } catch (const base::Error& e) {
    if (ShowMessages) SendMsg(100, e.description());
    return e.number();
  }
  Entry e = EmptyEntry();
  e.id = ID;
  const std::string name = base::Utf8ToCp1252(FileNameOfPath(File));
  e.file_name = Fixed(name, kFileNameBytes);
  e.file_name_len = static_cast<std::int32_t>(name.size());
  const std::string dex = base::Utf8ToCp1252(Description);
  e.dex = Fixed(dex, kDexBytes);
  e.dex_len = static_cast<std::int32_t>(dex.size());
  e.ext = Fixed(base::Utf8ToCp1252(Ext), kExtBytes);
  e.type = FileType;
  if (FileType == dcStringTable) {
    try {
      e.size = ReadStringTableCsv(data);
    } catch (const base::Error& err) {
      if (ShowMessages) SendMsg(100, err.description());
      return err.number();
    }
    return Append(std::move(e), StringTableBlock());
  }
  // Holds the index of the last byte: 100 bytes are stored as 99, an empty file as -1. Readers of
  // the block add the 1 back. For a string table, size is the last item index instead.
  e.size = static_cast<std::int32_t>(data.size()) - 1;
  return Append(std::move(e), data);
}

// SeekID is asked silently because the failure is reported here, which keeps it to one message.
// The block is read before OutputFile is touched, so an unreadable entry leaves the caller's name
// unchanged.
std::int32_t Resources::ExtractResource(const base::Variant& ID, std::string& OutputFile,
                                        bool UseTempAndReturnOutputFile, bool OverWrite) {
  if (!initialised_) return Fail(dcResFileNotInitialized);
  const std::int32_t n = SeekID(ID, true);
  if (n == 0) return Fail(dcResInvalidID);
  const Entry& e = fat_[static_cast<std::size_t>(n)];
  try {
    const std::string bytes = ReadBlock(e.start, std::int64_t{e.size} + 1);
    if (UseTempAndReturnOutputFile) OutputFile = RandomTempFileName();
    std::error_code ec;
    if (fs::exists(OutputFile, ec) && !OverWrite) return Fail(dcResFileAlreadyExists);
    // The old file goes only when the new one is complete.
    base::WriteFileAtomic(OutputFile, bytes);
  } catch (const base::Error& err) {
    if (ShowMessages) SendMsg(100, err.description());
    return err.number();
  }
  return dcResSuccess;
}

// Stores the length it is given instead of measuring the name. Rebuild depends on this: it passes
// a name already padded to 250 bytes, and measuring would turn a length of 5 into 250.
void Resources::ChangeDataFilename(const base::Variant& ID, const std::string& File_Name,
                                   std::int32_t File_Len) {
  const std::int32_t n = SeekID(ID, false);
  if (n == 0) return;
  Entry& e = fat_[static_cast<std::size_t>(n)];
  e.file_name = Fixed(base::Utf8ToCp1252(File_Name), kFileNameBytes);
  e.file_name_len = File_Len;
  WriteHeaderAndTable();
}

base::Variant Resources::GetDataDescriptor(const base::Variant& ID, std::int32_t OrdinalField) {
  const std::int32_t n = SeekID(ID, false);
  if (n == 0) return base::Variant();
  const Entry& e = fat_[static_cast<std::size_t>(n)];
  // Lengths are stored uncut, so a 300-byte name has length 300 but 250 bytes to show; the smaller
  // number is used. Zero or less gives Empty.
  const auto text = [](const std::string& field, std::int32_t len) {
    if (len <= 0) return base::Variant();
    const std::size_t n = std::min(field.size(), static_cast<std::size_t>(len));
    return base::Variant(base::Cp1252ToUtf8(std::string_view(field).substr(0, n)));
  };
  switch (OrdinalField) {
    case dcResID: return base::Variant(e.id);
    case dcResFileName: return text(e.file_name, e.file_name_len);
    case dcResDex: return text(e.dex, e.dex_len);
    case dcResExt: return base::Variant(base::Cp1252ToUtf8(e.ext));
    case dcResStart: return base::Variant(e.start);
    case dcResSize: return base::Variant(e.size);
    case dcResType: return base::Variant(e.type);
    default: return base::Variant();
  }
}

// Changes the table and never the data block. dcResStart falls to the default case, so an entry
// cannot be moved from here. A new size alters how many bytes ExtractResource reads.
void Resources::SetDataDescriptor(const base::Variant& ID, std::int32_t OrdinalField,
                                  const base::Variant& Value) {
  const std::int32_t n = SeekID(ID, false);
  if (n == 0) return;
  Entry& e = fat_[static_cast<std::size_t>(n)];
  switch (OrdinalField) {
    case dcResID: {
      const std::string id = Value.ToString();
      // A longer ID could outgrow the room reserved for the table, and WriteHeaderAndTable does
      // not test for that.
      if (base::Utf8ToCp1252(id).size() > kMaxIdBytes) {
        Fail(dcResInvalidID);
        return;
      }
      e.id = id;
      break;
    }
    case dcResFileName: {
      const std::string v = base::Utf8ToCp1252(Value.ToString());
      e.file_name = Fixed(v, kFileNameBytes);
      e.file_name_len = static_cast<std::int32_t>(v.size());
      break;
    }
    case dcResDex: {
      const std::string v = base::Utf8ToCp1252(Value.ToString());
      e.dex = Fixed(v, kDexBytes);
      e.dex_len = static_cast<std::int32_t>(v.size());
      break;
    }
    case dcResExt: e.ext = Fixed(base::Utf8ToCp1252(Value.ToString()), kExtBytes); break;
    case dcResSize: e.size = Value.ToLong(); break;
    case dcResType: e.type = Value.ToLong(); break;
    default: break;
  }
  WriteHeaderAndTable();
}

void Resources::ActivateTableID(const base::Variant& TableID) {
  const std::int32_t n = SeekID(TableID, false);
  if (n == 0) return;
  const Entry& e = fat_[static_cast<std::size_t>(n)];
  // Read before anything is changed, so if this throws, the earlier table and STCount stay active.
  // Item 2 begins at 2 * 260 = 520, with its text at 522 and its length at 778.
  const std::string block = ReadBlock(e.start, kStringTableItems * static_cast<std::int32_t>(kItemBytes));
  STCount = e.size;
  table_.assign(kStringTableItems, StringItem{});
  for (std::size_t i = 0; i < kStringTableItems; ++i) {
    const std::size_t at = i * kItemBytes;
    table_[i] = {GetI16(block, at), block.substr(at + 2, kTextBytes), GetI16(block, at + 258)};
  }
}

std::string Resources::GetResString(std::int32_t ID, bool SearchByIndex,
                                    std::int32_t* ReturnID) const {
  if (SearchByIndex) {
    if (ID < 0 || ID >= kStringTableItems || table_.empty()) throw base::Error(base::kErrSubscript);
    const StringItem& item = table_[static_cast<std::size_t>(ID)];
    if (ReturnID != nullptr) *ReturnID = item.id;
    return base::Cp1252ToUtf8(item.text);
  }
  // With no active table last is -1, the loop is skipped and the result is empty. The minimum also
  // keeps the loop inside the table when STCount, a public field filled from the file, is too
  // large.
  const std::int32_t last = std::min<std::int32_t>(STCount, static_cast<std::int32_t>(table_.size()) - 1);
  for (std::int32_t i = 0; i <= last; ++i) {
    const StringItem& item = table_[static_cast<std::size_t>(i)];
    if (item.id != ID) continue;
    const auto len = static_cast<std::size_t>(std::clamp<std::int32_t>(item.length, 0, kTextBytes));
    return base::Cp1252ToUtf8(std::string_view(item.text).substr(0, len));
  }
  return "";
}

// The pointer tells Rebuild what to do: a file name replaces the entry's data, null drops the
// entry.
void Resources::UpdateResource(const std::string& File, const base::Variant& ID) {
  const std::int32_t k = SeekID(ID, false);
  if (k != 0) Rebuild(k, &File);
}

void Resources::DeleteResource(const base::Variant& ID) {
  const std::int32_t k = SeekID(ID, false);
  if (k != 0) Rebuild(k, nullptr);
}

// AddResource takes its data from a file, so each kept block is first written to a temporary file
// and then added to a second Resources object. Entries keep their order; after a deletion those
// behind k move down by one, so entry numbers a client holds may no longer fit.
void Resources::Rebuild(std::int32_t k, const std::string* new_data_file) {
  // The new container is made beside the old one and renamed over it once complete,
  // so a failure leaves the old container as it was, and open again.
  const std::string target = path_;
  const std::string fresh = target + "." + FileNameOfPath(RandomTempFileName());
  const std::string data_file = RandomTempFileName();
  std::error_code ec;
  const auto cleanup = [&] {
    fs::remove(fresh, ec);
    fs::remove(data_file, ec);
  };
  // If the failure came before the old container was closed, its stream is still open and nothing
  // needs undoing.
  const auto reopen = [&] {
    if (!file_.is_open()) {
      CloseResourceFile();
      OpenResourceFile(target);
    }
  };
  try {
    // ShowMessages is off in the copy, so a refusal arrives as a code, which add turns into an
    // exception. Being declared inside the try block, the copy is destroyed before a handler runs;
    // that closes its file, so cleanup can remove it.
    Resources copy;
    if (copy.CreateResourceFile(fresh, max_files_) != dcResSuccess) {
      throw base::Error(base::kErrInvalidCall, "Cannot create " + fresh);
    }
    const auto add = [&](const std::string& file, const Entry& e) {
      const std::int32_t r =
          copy.AddResource(file, e.id, e.type, base::Cp1252ToUtf8(e.dex), base::Cp1252ToUtf8(e.ext));
      if (r != dcResSuccess) {
        throw base::Error(base::kErrInvalidCall, "Cannot copy the entry " + e.id);
      }
    };
    for (std::int32_t n = 1; n <= used_count_; ++n) {
      const Entry& e = fat_[static_cast<std::size_t>(n)];
      if (n == k) {
        if (new_data_file != nullptr) add(*new_data_file, e);
        continue;
      }
      std::string bytes;
      if (e.type == dcStringTable) {
        // AddResource parses a string table from text, so the stored items are turned back into
        // number;text lines. The item count and the text lengths come from the file and are
        // limited before use.
        const std::string block = ReadBlock(e.start, kStringTableItems * static_cast<std::int32_t>(kItemBytes));
        for (std::int32_t i = 0; i <= std::min(e.size, kStringTableItems - 1); ++i) {
          const std::size_t at = static_cast<std::size_t>(i) * kItemBytes;
          const auto len = static_cast<std::size_t>(
              std::clamp<std::int32_t>(GetI16(block, at + 258), 0, kTextBytes));
          bytes += std::to_string(GetI16(block, at)) + ";" + block.substr(at + 2, len) + "\r\n";
        }
      } else {
        bytes = ReadBlock(e.start, std::int64_t{e.size} + 1);
      }
      base::WriteFileAtomic(data_file, bytes);
      add(data_file, e);
      // The entry's number in the copy: when entry 2 is deleted, 1 stays 1 and 3 becomes 2.
      // AddResource recorded the temporary file's name, so the old name and its length are put
      // back through this number.
      const std::int32_t copied = new_data_file != nullptr || n < k ? n : n - 1;
      copy.ChangeDataFilename(base::Variant(copied), base::Cp1252ToUtf8(e.file_name),
                              e.file_name_len);
      fs::remove(data_file, ec);
    }
    // Both streams are closed before the rename, which can fail on Windows while either file is
    // open.
    copy.CloseResourceFile();
    CloseResourceFile();
    fs::rename(fresh, target, ec);
    if (ec) throw base::Error(base::kErrInvalidCall, "Cannot replace " + target + ": " + ec.message());
  } catch (const base::Error&) {
    cleanup();
    reopen();
    throw;
  } catch (const std::exception& e) {
    // Whatever the standard library raised reaches the client as the runtime's error.
    cleanup();
    reopen();
    throw base::Error(base::kErrInvalidCall, std::string("Cannot rebuild ") + target + ": " + e.what());
  }
  cleanup();
  OpenResourceFile(target);
}

}  // namespace mdv::drawing
