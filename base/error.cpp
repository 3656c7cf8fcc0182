#include "base/error.h"

namespace mdv::base {

namespace {
std::string Describe(int number, std::string description) {
  return description.empty() ? Error::DefaultDescription(number) : std::move(description);
}
}  // namespace

Error::Error(int number, std::string description)
    : std::runtime_error(Describe(number, description)),
      number_(number),
      description_(Describe(number, std::move(description))) {}

std::string Error::DefaultDescription(int number) {
  switch (number) {
    case kErrInvalidCall: return "Invalid procedure call or argument";
    case kErrOverflow: return "Overflow";
    case kErrSubscript: return "Subscript out of range";
    case kErrDivisionByZero: return "Division by zero";
    case kErrTypeMismatch: return "Type mismatch";
    case kErrFileNotFound: return "File not found";
    case kErrInputPastEnd: return "Input past end of file";
    default: return "Application-defined or object-defined error";
  }
}

}  // namespace mdv::base
