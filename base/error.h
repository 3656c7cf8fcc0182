#pragma once
// The run-time error that reaches a caller: a number and a description, as the
// system raises them. Libraries throw it; they never print or exit.

#include <stdexcept>
#include <string>

namespace mdv::base {

// The error numbers the system uses.
enum ErrorNumber : int {
  kErrInvalidCall = 5,       // "Invalid procedure call or argument"
  kErrOverflow = 6,          // "Overflow"
  kErrSubscript = 9,         // "Subscript out of range"
  kErrDivisionByZero = 11,   // "Division by zero"
  kErrTypeMismatch = 13,     // "Type mismatch"
  kErrFileNotFound = 53,     // "File not found"
  kErrInputPastEnd = 62,     // "Input past end of file"
};

class Error : public std::runtime_error {
 public:
  // With an empty description the usual text for the number is used.
  explicit Error(int number, std::string description = {});

  int number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }

  // The usual description of a number ("Overflow" for 6); "Application-defined or
  // object-defined error" for numbers without one.
  static std::string DefaultDescription(int number);

 private:
  int number_;
  std::string description_;
};

}  // namespace mdv::base
