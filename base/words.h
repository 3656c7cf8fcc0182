#pragma once
// Words of the errors the libraries raise for a user to read. They are English until
// the program hands in its own language's words (SetWordSource): the libraries read no
// string tables.

#include <string>

namespace mdv::base {

enum class Word {
  // The usual descriptions of the error numbers.
  kInvalidCall,         // "Invalid procedure call or argument"
  kOverflow,            // "Overflow"
  kOutOfMemoryError,    // "Out of memory"
  kSubscript,           // "Subscript out of range"
  kDivisionByZero,      // "Division by zero"
  kTypeMismatch,        // "Type mismatch"
  kFileNotFound,        // "File not found"
  kInputPastEnd,        // "Input past end of file"
  kApplicationDefined,  // "Application-defined or object-defined error"
  // Reading and writing files.
  kFolderNotFound,      // "Folder not found"
  kCannotWrite,         // "Cannot write"
  kCannotReplace,       // "Cannot replace"
  kCannotRead,          // "Cannot read"
  kReadOnly,            // "the file is read-only"
  kNotRegularFile,      // "not a regular file"
  // Reading binary records.
  kUnknownVariantType,  // "Unknown Variant type code"
  kAtByte,              // "at byte"
  kPointList,           // "point list"
  // The system's reasons (English: the C library's text of the error number).
  kNoSpace,             // ENOSPC
  kPermissionDenied,    // EACCES
  kReadOnlyDisk,        // EROFS
  kQuota,               // EDQUOT
  kNoSuchFile,          // ENOENT
  kIsFolder,            // EISDIR
  kNotFolder,           // ENOTDIR
  kIoError,             // EIO
  kNameTooLong,         // ENAMETOOLONG
  kTooManyLinks,        // ELOOP
  kOutOfMemory,         // ENOMEM
  kExists,              // EEXIST
  // DXF files.
  kInvalidFileFormat,   // "Invalid file format"
  kBinaryDxf,           // "binary DXF files cannot be read"
  kFileIsEmpty,         // "the file is empty"
  kEndsInsideEntity,    // "the file ends inside an entity"
  kOutOfStepFrom,       // "the file is out of step from line"
  kLine,                // "line"
  kGroupCode,           // "group code"
  kLayerColour,         // "layer colour"
  kBeforeLine,          // "before line"
  // Saving and printing; "%1" stands for the file or the printer.
  kReplaceQuestion,     // "%1 already exists. Do you want to replace it?"
  kSavedUnconfirmed,    // "%1 was saved, but the system could not confirm that it is on disk"
  kRunTimeError,        // "Run-time error"
  kPrinterRefused,      // "Printer error: %1 did not take the document"
  kPrintToPdf,          // "Print to PDF": the PDF file's save dialog and question
  kPrinterSetup,        // "Printer setup"
  kTheseExist,          // "These files already exist:"
  kAndMore,             // "and %1 more"
  kReplaceThem,         // "Do you want to replace them?"
  // 3D meshes read from DXF; "%1" stands for the most faces a mesh takes.
  kTooManyFaces,        // "Overflow: more than %1 faces, the rest of the file is not loaded"
  // The print preview's captions and status texts.
  kPreviewTitle,        // "Print Preview"
  kPortrait,            // "Portrait"
  kLandscape,           // "Landscape"
  kOrientation,         // "Orientation"
  kScaleButton,         // "&Scale"
  kPrintButton,         // "&Print"
  kSetButton,           // "&Set"
  kExit,                // "Exit"
  kPageScale,           // "Scale 1:"
  kPageOrigin,          // "Origin:"
  kPrinterLabel,        // "Printer:"
  kColourEnable,        // "Color Enable:"
  kColour,              // "Color"
  kMonochrome,          // "Monochrome"
  kPageWithoutDrawing,  // "None of the drawing lies on this page. Print it anyway?"
  kPictureFitted,       // "3D picture fitted to the page"
  kPageVerticalScale,   // "Vertical 1:": a section's vertical scale beside its own
  kPageCutsDrawing,     // "Part of the drawing lies off this page. Print it anyway?"
  // The re-index's vertex grid.
  kVertexOffGrid,       // "AddQuadVertex error: a vertex outside the given bounds cannot be added"
  // Numbers shown: what groups the thousands of a count ("," in English, "." in Italian).
  kDigitGroup,          // ","
  // Kriging: every node of its grid has one elevation, or none has an estimate.
  kKrigedGridFlat,      // "No differences in height: the kriged grid is flat, or none of its nodes has an estimate"
  kCount
};

// The word in the current language.
std::string Say(Word word);

// The word with "%1" replaced by `what`.
std::string Say(Word word, const std::string& what);

// The box text of an error nobody handled: "Run-time error '6':", a blank line, the
// description.
std::string RunTimeErrorText(int number, const std::string& description);

// The system's reason for the error number err (errno), in words.
std::string SayReason(int err);

// The English text of a word, as the libraries say it without a program.
const char* English(Word word);

// Where words come from: a function given the word and its English text. Null goes back
// to English.
using WordSource = std::string (*)(Word word, const char* english);
void SetWordSource(WordSource source);

}  // namespace mdv::base
