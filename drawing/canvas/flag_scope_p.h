#pragma once
// Private to the drawing library.

namespace mdv::drawing {

// Sets a flag for the life of a scope, so that an error on the way cannot leave it set.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace mdv::drawing
