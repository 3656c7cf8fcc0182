/*
 * Turns a Word or an errno value into text for a user. Say first takes the English text, then lets
 * the installed source, if there is one, give its own version from the word and that text.
 * SayReason maps an errno to a Word and joins the same path, so system reasons are translated like
 * the rest. The only shared state is the source pointer, read afresh by each Say, so a change
 * applies from the next call on.
 */
#include "base/words.h"

#include <cerrno>
#include <cstring>

namespace mdv::base {

namespace {

// The static starts as null without any run-time initialisation, so Say works even from another
// file's static initialisers. Returning a reference lets SetWordSource write through the same
// accessor.
WordSource& Source() {
  static WordSource source = nullptr;
  return source;
}

struct Reason {
  int err;
  Word word;
};

// Read in both directions, so errors and words must stay one to one: SayReason goes from err to
// word, English from word to err. If a word had two rows, English would use only the first.
constexpr Reason kReasons[] = {
    {ENOSPC, Word::kNoSpace},     {EACCES, Word::kPermissionDenied},
    {EROFS, Word::kReadOnlyDisk}, {EDQUOT, Word::kQuota},            {ENOENT, Word::kNoSuchFile},
    {EISDIR, Word::kIsFolder},    {ENOTDIR, Word::kNotFolder},       {EIO, Word::kIoError},
    {ENAMETOOLONG, Word::kNameTooLong}, {ELOOP, Word::kTooManyLinks}, {ENOMEM, Word::kOutOfMemory},
    {EEXIST, Word::kExists},
};

}  // namespace

// For the words of kReasons the pointer comes from strerror, whose text a later call may
// overwrite, so copy it before keeping it.
const char* English(Word word) {
  switch (word) {
    case Word::kInvalidCall: return "Invalid procedure call or argument";
    case Word::kOverflow: return "Overflow";
    case Word::kOutOfMemoryError: return "Out of memory";
    case Word::kSubscript: return "Subscript out of range";
    case Word::kDivisionByZero: return "Division by zero";
    case Word::kTypeMismatch: return "Type mismatch";
    case Word::kFileNotFound: return "File not found";
    case Word::kInputPastEnd: return "Input past end of file";
    case Word::kApplicationDefined: return "Application-defined or object-defined error";
    case Word::kFolderNotFound: return "Folder not found";
    case Word::kCannotWrite: return "Cannot write";
    case Word::kCannotReplace: return "Cannot replace";
    case Word::kCannotRead: return "Cannot read";
    case Word::kReadOnly: return "the file is read-only";
    case Word::kNotRegularFile: return "not a regular file";
    case Word::kUnknownVariantType: return "Unknown Variant type code";
    case Word::kAtByte: return "at byte";
    case Word::kPointList: return "point list";
    case Word::kInvalidFileFormat: return "Invalid file format";
    case Word::kBinaryDxf: return "binary DXF files cannot be read";
    case Word::kFileIsEmpty: return "the file is empty";
    case Word::kEndsInsideEntity: return "the file ends inside an entity";
    case Word::kOutOfStepFrom: return "the file is out of step from line";
    case Word::kLine: return "line";
    case Word::kGroupCode: return "group code";
    case Word::kLayerColour: return "layer colour";
    case Word::kBeforeLine: return "before line";
    case Word::kReplaceQuestion: return "%1 already exists. Do you want to replace it?";
    case Word::kSavedUnconfirmed:
      return "%1 was saved, but the system could not confirm that it is on disk";
    case Word::kRunTimeError: return "Run-time error";
    case Word::kPrinterRefused: return "Printer error: %1 did not take the document";
    case Word::kPrintToPdf: return "Print to PDF";
    case Word::kPrinterSetup: return "Printer setup";
    case Word::kTheseExist: return "These files already exist:";
    case Word::kAndMore: return "and %1 more";
    case Word::kReplaceThem: return "Do you want to replace them?";
    case Word::kTooManyFaces: return "Overflow: more than %1 faces, the rest of the file is not loaded";
    case Word::kPreviewTitle: return "Print Preview";
    case Word::kPortrait: return "Portrait";
    case Word::kLandscape: return "Landscape";
    case Word::kOrientation: return "Orientation";
    case Word::kScaleButton: return "&Scale";
    case Word::kPrintButton: return "&Print";
    case Word::kSetButton: return "&Set";
    case Word::kExit: return "Exit";
    case Word::kPageScale: return "Scale 1:";
    case Word::kPageOrigin: return "Origin:";
    case Word::kPrinterLabel: return "Printer:";
    case Word::kColourEnable: return "Color Enable:";
    case Word::kColour: return "Color";
    case Word::kMonochrome: return "Monochrome";
    case Word::kPageWithoutDrawing: return "None of the drawing lies on this page. Print it anyway?";
    case Word::kPictureFitted: return "3D picture fitted to the page";
    case Word::kPageVerticalScale: return "Vertical 1:";
    case Word::kPageCutsDrawing: return "Part of the drawing lies off this page. Print it anyway?";
    case Word::kVertexOffGrid: return "AddQuadVertex error: a vertex outside the given bounds cannot be added";
    case Word::kDigitGroup: return ",";
    case Word::kKrigedGridFlat:
      return "No differences in height: the kriged grid is flat, or none of its nodes has an estimate";
    // Leaves the switch instead of returning, so the system's reasons reach the table below. A new
    // Word with neither a case here nor a row there ends as the empty string.
    default: break;
  }
  for (const Reason& r : kReasons) {
    if (r.word == word) return std::strerror(r.err);
  }
  return "";
}

std::string Say(Word word) {
  const char* english = English(word);
  if (WordSource source = Source()) return source(word, english);
  return english;
}

std::string Say(Word word, const std::string& what) {
  std::string text = Say(word);
  // Only the first marker is replaced and the inserted text is not searched again, so a file name
  // that itself contains %1 survives. kAndMore with "3" finds the marker at position 4 and gives
  // "and 3 more".
  const auto at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, what);
  return text;
}

// Only the heading goes through Say; the description is appended as given, so the caller passes it
// already in the user's language.
std::string RunTimeErrorText(int number, const std::string& description) {
  return Say(Word::kRunTimeError) + " '" + std::to_string(number) + "':\n\n" + description;
}

std::string SayReason(int err) {
  for (const Reason& r : kReasons) {
    if (r.err == err) return Say(r.word);
  }
  // An errno outside the table has no Word, so the source is not asked.
  return std::strerror(err);
}

void SetWordSource(WordSource source) { Source() = source; }

}  // namespace mdv::base
