/*
 * Builds the exception from a number and a text. An empty text is replaced by the usual wording,
 * looked up with Say, so the stored description and what() agree.
 */
#include "base/error.h"

#include "base/words.h"

namespace mdv::base {

namespace {
std::string Describe(int number, std::string description) {
  return description.empty() ? Error::DefaultDescription(number) : std::move(description);
}
}  // namespace

// The base class is initialised first and gets a copy of `description`; only the last use may move
// it, or the member would be built from a moved-from string.
Error::Error(int number, std::string description)
    : std::runtime_error(Describe(number, description)),
      number_(number),
      description_(Describe(number, std::move(description))) {}

std::string Error::DefaultDescription(int number) {
  switch (number) {
    case kErrInvalidCall: return Say(Word::kInvalidCall);
    case kErrOverflow: return Say(Word::kOverflow);
    case 7: return Say(Word::kOutOfMemoryError);  // kErrOutOfMemory (atomic_file.h)
    case kErrSubscript: return Say(Word::kSubscript);
    case kErrDivisionByZero: return Say(Word::kDivisionByZero);
    case kErrTypeMismatch: return Say(Word::kTypeMismatch);
    case kErrFileNotFound: return Say(Word::kFileNotFound);
    case kErrInputPastEnd: return Say(Word::kInputPastEnd);
    default: return Say(Word::kApplicationDefined);
  }
}

}  // namespace mdv::base
