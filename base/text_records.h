#pragma once
// Comma-separated text records as sequential files hold them: fields
// separated by commas, texts in double quotes, numbers plain with "." as the decimal
// separator whatever the locale, each record ended by CR LF. The bytes are
// Windows-1252; texts are UTF-8 in memory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::base {

class Variant;

class TextRecordWriter {
 public:
  // A number in the stored number text: up to 15 significant digits, no
  // trailing zeros, no zero before a leading point (.25, -.5), exponent form beyond
  // the fixed range (1E+15).
  void Field(double value);
  // A text in double quotes. A double quote inside the text is doubled, so the
  // reader gives the text back whole.
  void Field(std::string_view utf8);
  // A field written by the kind of the value: texts quoted, numbers plain, Booleans
  // #TRUE# / #FALSE#, dates #yyyy-mm-dd hh:mm:ss#, Null #NULL#, Empty as nothing
  // between the commas. Throws Error 13 for objects, arrays and errors (nothing is
  // written then).
  void VariantField(const Variant& value);
  // Ends the record with CR LF; the next field starts a new record.
  void EndRecord();

  size_t Size() const { return buf_.size(); }
  // The Windows-1252 bytes written so far.
  const std::string& Buffer() const { return buf_; }
  std::string Take();

  // Replaces `path` with the records through a temporary file beside it, so a failed
  // save leaves the old file as it was. Throws Error 53 when the folder does not
  // exist, else 5.
  void SaveToFile(const std::string& path) const;
  // Adds the records at the end of `path` (created when missing). The file is
  // replaced whole, so a failure leaves the old content as it was.
  void AppendToFile(const std::string& path) const;

 private:
  void Separator();

  std::string buf_;
  bool in_record_ = false;
};

// Reads comma-separated text records from Windows-1252 bytes owned by the caller.
// Lines end with CR LF, LF or CR.
class TextRecordReader {
 public:
  explicit TextRecordReader(std::string_view bytes) : data_(bytes) {}
  // The reader keeps a view: the bytes must outlive it.
  explicit TextRecordReader(std::string&&) = delete;

  bool AtEnd() const { return pos_ >= data_.size(); }
  size_t Position() const { return pos_; }
  // 1-based number of the line the next read starts on.
  size_t LineNumber() const { return line_; }

  // The fields of the next line, quotes removed and converted to UTF-8. A comma
  // inside quotes belongs to the field, and so does a line end; two double quotes
  // inside a quoted field stand for one. Blanks around an unquoted field are
  // dropped. An empty line gives no fields. Throws Error 62 at the end of the data.
  std::vector<std::string> ReadRecord();

  // The next item in the sequential-input convention, across line ends: items are
  // separated by commas or line ends, numbers also by blanks; leading blanks are
  // skipped; a quoted text ends at its closing quote, an unquoted one at the next
  // comma or line end. Both throw Error 62 at the end of the data.
  std::string ReadText();
  // The item read as a number with Val (an empty item is 0); Error 6 when it does
  // not fit in a double.
  double ReadNumber();

 private:
  std::string ReadItem(bool number);
  std::string ReadQuoted();
  void SkipBlanks();
  void EndItem();
  void SkipLineEnd();

  std::string_view data_;
  size_t pos_ = 0;
  size_t line_ = 1;
};

}  // namespace mdv::base
