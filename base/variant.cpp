#include "base/variant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/text_case.h"
#include "base/variant_p.h"

namespace mdv::base {

namespace {

constexpr int64_t kCurrencyScale = 10000;

[[noreturn]] void TypeMismatch() { throw Error(kErrTypeMismatch); }
[[noreturn]] void NullUse() { throw Error(kErrInvalidUseOfNull, "Invalid use of Null"); }

// Leaves out the part that says nothing: a time on day zero (1899-12-30) prints as the time alone,
// and a midnight prints as the date alone. Day zero at midnight falls to the last branch and
// prints its date.
std::string DateText(double serial) {
  const DateParts p = SplitDate(serial);
  const bool day_zero = p.year == 1899 && p.month == 12 && p.day == 30;
  const bool has_time = p.hour != 0 || p.minute != 0 || p.second != 0;
  char buf[32];
  if (day_zero && has_time) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
  } else if (has_time) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  }
  return buf;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Dates and Booleans count as numbers here. Empty does not, so Compare adds it itself.
bool IsNumberKind(VarKind k) {
  switch (k) {
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Date:
    case VarKind::Boolean:
    case VarKind::Byte:
      return true;
    default:
      return false;
  }
}

// The value that fills new array elements. A kind without a case here throws, and so cannot be the
// element kind of an array.
Variant DefaultOf(VarKind kind) {
  switch (kind) {
    case VarKind::Integer:
      return Variant(int16_t{0});
    case VarKind::Long:
      return Variant(int32_t{0});
    case VarKind::Single:
      return Variant(0.0f);
    case VarKind::Double:
      return Variant(0.0);
    case VarKind::Currency:
      return Variant::CurrencyScaled(0);
    case VarKind::Date:
      return Variant::Date(0.0);
    case VarKind::String:
      return Variant(std::string());
    case VarKind::Object:
      return Variant::Nothing();
    case VarKind::Boolean:
      return Variant(false);
    case VarKind::Byte:
      return Variant::Byte(0);
    case VarKind::Variant:
      return Variant();
    default:
      throw Error(kErrInvalidCall);
  }
}

template <class T>
int Sign3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

namespace detail {

// Works in integers, so no digit is lost to a double. 12500 gives 1.25, -2500 gives -.25 and 0
// gives 0: a zero whole part is written when there is no fraction.
std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Work on the unsigned magnitude: -INT64_MIN does not fit.
  const uint64_t mag =
      negative ? 0u - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  const uint64_t whole = mag / kCurrencyScale;
  uint64_t frac = mag % kCurrencyScale;
  std::string out = negative ? "-" : "";
  if (whole != 0 || frac == 0) out += std::to_string(whole);
  if (frac != 0) {
    char digits[5];
    // Padded to four digits because the leading zeros carry value: 500 becomes 0500, then .05
    // after trimming. The fraction is not zero here, so the trimming loop stops at a digit.
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(frac));
    std::string f(digits);
    while (f.back() == '0') f.pop_back();
    out += '.';
    out += f;
  }
  return out;
}

}  // namespace detail

// ---- construction and lifetime ----

Variant::Variant(const char* utf8) : Variant(std::string(utf8 ? utf8 : "")) {}

Variant::Variant(std::string utf8) noexcept : type_(VarKind::String) {
  // The union does not construct its members, so the string is created in place; Destroy ends its
  // life by the tag.
  new (&u_.str) std::string(std::move(utf8));
}

Variant::Variant(std::string_view utf8) : Variant(std::string(utf8)) {}

Variant::Variant(std::shared_ptr<Object> object) noexcept : type_(VarKind::Object) {
  new (&u_.obj) std::shared_ptr<Object>(std::move(object));
}

// For an array the tag holds the element kind, not a kind of its own. Code that reads the tag must
// therefore look at is_array_ first, or it would take an array of strings for a string.
Variant::Variant(VariantArray array) : type_(array.element_kind()), is_array_(true) {
  u_.arr = new VariantArray(std::move(array));
}

Variant Variant::Null() noexcept {
  Variant v;
  v.type_ = VarKind::Null;
  return v;
}

// An Object whose pointer is empty, which is a different value from Empty.
Variant Variant::Nothing() noexcept { return Variant(std::shared_ptr<Object>()); }

Variant Variant::Date(double serial) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(serial > kDateSerialLow && serial < kDateSerialHigh)) throw Error(kErrOverflow);
  Variant v;
  v.type_ = VarKind::Date;
  v.u_.f64 = serial;
  return v;
}

Variant Variant::Currency(double value) {
  // The range of a 64-bit integer scaled by 10000, about +-9.22e14.
  const double scaled = value * static_cast<double>(kCurrencyScale);
  // The bounds are 2^63, which a double holds exactly. The lower one is itself a valid int64_t and
  // the upper one is not, hence the different comparisons.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 ||
      scaled < -9223372036854775808.0) {
    throw Error(kErrOverflow);
  }
  // Half to even on the scaled value, as whole-number conversion does.
  const double f = std::floor(scaled);
  const double diff = scaled - f;
  double r = f;
  // A scaled 2.5 has floor 2, which is even, and stays 2; 3.5 has floor 3 and goes up to 4. For
  // -2.5 the floor is -3 and fmod gives -1, so it goes up to -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
  if (r >= 9223372036854775808.0) throw Error(kErrOverflow);
  return CurrencyScaled(static_cast<int64_t>(r));
}

Variant Variant::CurrencyScaled(int64_t scaled) noexcept {
  Variant v;
  v.type_ = VarKind::Currency;
  v.u_.i64 = scaled;
  return v;
}

Variant Variant::Byte(uint8_t b) noexcept {
  Variant v;
  v.type_ = VarKind::Byte;
  v.u_.u8 = b;
  return v;
}

// A left-out argument is an Error value with a reserved code, so conversions to number or text
// throw a type mismatch for it.
Variant Variant::Missing() noexcept {
  Variant v;
  v.type_ = VarKind::Error;
  v.u_.i32 = kMissingArgumentCode;
  return v;
}

Variant& Variant::AssignSlow(const Variant& other) {
  if (this != &other) {
    // Copying before Destroy also allows `other` to be an element of the array this value owns.
    Variant copy(other);  // may throw; *this stays intact
    Destroy();
    MoveFrom(copy);
  }
  return *this;
}

Variant& Variant::MoveAssignSlow(Variant& other) noexcept {
  if (this != &other) {
    // `other` may live inside this Variant's array: take it out before destroying.
    Variant taken;
    taken.MoveFrom(other);
    Destroy();
    MoveFrom(taken);
  }
  return *this;
}

// Leaves a valid Empty, ready for CopyFrom or MoveFrom. The array flag is tested first because the
// tag of an array names its elements.
void Variant::Destroy() noexcept {
  if (is_array_) {
    delete u_.arr;
  } else if (type_ == VarKind::String) {
    u_.str.~basic_string();
  } else if (type_ == VarKind::Object) {
    u_.obj.~shared_ptr();
  }
  type_ = VarKind::Empty;
  is_array_ = false;
  u_.i64 = 0;
}

// Expects *this to own nothing, since whatever the union holds is overwritten without being
// released. The tag and flag are set last, so an allocation that throws does not leave them
// describing a member that was not built.
void Variant::CopyFrom(const Variant& other) {
  if (other.is_array_) {
    u_.arr = new VariantArray(*other.u_.arr);
  } else if (other.type_ == VarKind::String) {
    new (&u_.str) std::string(other.u_.str);
  } else if (other.type_ == VarKind::Object) {
    new (&u_.obj) std::shared_ptr<Object>(other.u_.obj);
  } else {
    // Every scalar lives in the first eight bytes.
    std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&other.u_), sizeof(int64_t));
  }
  type_ = other.type_;
  is_array_ = other.is_array_;
}

// Like CopyFrom, expects *this to own nothing. The source ends as Empty.
void Variant::MoveFrom(Variant& other) noexcept {
  if (other.is_array_) {
    u_.arr = other.u_.arr;
    other.u_.arr = nullptr;
  } else if (other.type_ == VarKind::String) {
    new (&u_.str) std::string(std::move(other.u_.str));
    // A moved-from string is still a live object. The source's tag turns Empty below, after which
    // nobody would destroy it.
    other.u_.str.~basic_string();
  } else if (other.type_ == VarKind::Object) {
    new (&u_.obj) std::shared_ptr<Object>(std::move(other.u_.obj));
    other.u_.obj.~shared_ptr();
  } else {
    // Every scalar lives in the first eight bytes.
    std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&other.u_), sizeof(int64_t));
  }
  type_ = other.type_;
  is_array_ = other.is_array_;
  other.type_ = VarKind::Empty;
  other.is_array_ = false;
  other.u_.i64 = 0;
}

// ---- inspection ----

bool Variant::IsNothing() const noexcept { return IsObject() && !u_.obj; }

bool Variant::IsMissing() const noexcept {
  return !is_array_ && type_ == VarKind::Error && u_.i32 == kMissingArgumentCode;
}

bool Variant::IsNumeric() const {
  if (is_array_) return false;
  switch (type_) {
    case VarKind::Empty:
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Boolean:
    case VarKind::Byte:
      return true;
    case VarKind::String: {
      double ignored = 0.0;
      try {
        return TryParseNumber(u_.str, &ignored);
      } catch (const Error&) {
        return true;  // a number too large for a double is still a number
      }
    }
    default:
      return false;
  }
}

// This and the next accessors are strict: they return the stored member for the exact kind and
// throw for others, with no conversion.
const std::string& Variant::StringValue() const {
  if (is_array_ || type_ != VarKind::String) TypeMismatch();
  return u_.str;
}

// The amount times 10000, so 1.25 is returned as 12500.
int64_t Variant::CurrencyScaledValue() const {
  if (is_array_ || type_ != VarKind::Currency) TypeMismatch();
  return u_.i64;
}

double Variant::DateSerial() const {
  if (is_array_ || type_ != VarKind::Date) TypeMismatch();
  return u_.f64;
}

int32_t Variant::ErrorCode() const {
  if (is_array_ || type_ != VarKind::Error) TypeMismatch();
  return u_.i32;
}

const VariantArray& Variant::array() const {
  if (!is_array_) TypeMismatch();
  return *u_.arr;
}

VariantArray& Variant::array() {
  if (!is_array_) TypeMismatch();
  return *u_.arr;
}

// ---- conversions ----

double Variant::ToDouble() const {
  // The common path of the numeric conversions: ToLong, ToInteger, ToByte, ToSingle and ToBool
  // come here when the value is not already of a kind they can return directly.
  if (is_array_) TypeMismatch();
  switch (type_) {
    case VarKind::Empty:
      return 0.0;
    case VarKind::Null:
      // Does not return, so control cannot run into the next case.
      NullUse();
    case VarKind::Integer:
      return u_.i16;
    case VarKind::Long:
      return u_.i32;
    case VarKind::Single:
      return u_.f32;
    case VarKind::Double:
    case VarKind::Date:
      return u_.f64;
    case VarKind::Currency:
      return static_cast<double>(u_.i64) / static_cast<double>(kCurrencyScale);
    case VarKind::Boolean:
      // True is -1 as a number, and the other numeric conversions inherit that.
      return u_.b ? -1.0 : 0.0;
    case VarKind::Byte:
      return u_.u8;
    case VarKind::String: {
      double v = 0.0;
      if (!TryParseNumber(u_.str, &v)) TypeMismatch();
      return v;
    }
    default:
      TypeMismatch();
  }
}

int32_t Variant::ToLong() const {
  if (!is_array_) {
    if (type_ == VarKind::Long) return u_.i32;
    if (type_ == VarKind::Integer) return u_.i16;
  }
  return CLng(ToDouble());
}

int16_t Variant::ToInteger() const {
  if (!is_array_ && type_ == VarKind::Integer) return u_.i16;
  return CInt(ToDouble());
}

uint8_t Variant::ToByte() const {
  if (!is_array_ && type_ == VarKind::Byte) return u_.u8;
  return CByte(ToDouble());
}

float Variant::ToSingle() const {
  if (!is_array_ && type_ == VarKind::Single) return u_.f32;
  return CSng(ToDouble());
}

bool Variant::ToBool() const {
  if (!is_array_) {
    if (type_ == VarKind::Boolean) return u_.b;
    if (type_ == VarKind::String) {
      // The words are matched without regard to case or surrounding blanks. Any other string must
      // be a number: "0" is False, while "yes" is a type mismatch.
      const std::string_view s = TrimBlanks(u_.str);
      if (EqualsNoCase(s, "True")) return true;
      if (EqualsNoCase(s, "False")) return false;
    }
  }
  return ToDouble() != 0.0;
}

std::string Variant::ToString() const {
  if (is_array_) TypeMismatch();
  switch (type_) {
    case VarKind::Empty:
      return {};
    case VarKind::Null:
      NullUse();
    case VarKind::Integer:
      // Integer and Byte are widened so that they share the whole-number form of CStr with Long.
      return CStr(static_cast<int32_t>(u_.i16));
    case VarKind::Long:
      return CStr(u_.i32);
    case VarKind::Single:
      return CStr(u_.f32);
    case VarKind::Double:
      return CStr(u_.f64);
    case VarKind::Currency:
      return detail::CurrencyText(u_.i64);
    case VarKind::Date:
      return DateText(u_.f64);
    case VarKind::String:
      return u_.str;
    case VarKind::Boolean:
      return u_.b ? "True" : "False";
    case VarKind::Byte:
      return CStr(static_cast<int32_t>(u_.u8));
    default:
      TypeMismatch();
  }
}

// Nothing passes and gives an empty pointer, so callers must test the result before using it.
std::shared_ptr<Object> Variant::ToObject() const {
  if (!IsObject()) TypeMismatch();
  return u_.obj;
}

Variant Variant::ConvertTo(VarKind kind) const {
  if (is_array_) TypeMismatch();
  // A value already of the wanted kind is returned as it is. Error is left out, so asking for
  // Error falls to the default case and throws even when the value is one.
  if (kind == VarKind::Variant || (kind == type_ && kind != VarKind::Error)) return *this;
  switch (kind) {
    case VarKind::Integer:
      return Variant(ToInteger());
    case VarKind::Long:
      return Variant(ToLong());
    case VarKind::Single:
      return Variant(ToSingle());
    case VarKind::Double:
      return Variant(ToDouble());
    case VarKind::Currency:
      if (type_ == VarKind::Integer || type_ == VarKind::Long || type_ == VarKind::Byte ||
          type_ == VarKind::Boolean) {
        // Whole numbers are scaled in 64 bits without rounding. The product stays near 2.1e13 at
        // most, far inside the range, so no overflow check is needed. True becomes -10000, which
        // is -1.
        return CurrencyScaled(static_cast<int64_t>(ToLong()) * kCurrencyScale);
      }
      return Currency(ToDouble());
    case VarKind::Date:
      return Date(ToDouble());
    case VarKind::String:
      return Variant(ToString());
    case VarKind::Object:
      return Variant(ToObject());
    case VarKind::Boolean:
      return Variant(ToBool());
    case VarKind::Byte:
      return Byte(ToByte());
    default:
      TypeMismatch();
  }
}

// ---- comparison ----

bool operator==(const Variant& a, const Variant& b) {
  // Strict identity without conversion: Integer 1 and Long 1 are different here, though Compare
  // finds them equal. Two Nulls are equal, where Compare throws.
  if (a.type_ != b.type_ || a.is_array_ != b.is_array_) return false;
  if (a.is_array_) return *a.u_.arr == *b.u_.arr;
  switch (a.type_) {
    case VarKind::Empty:
    case VarKind::Null:
      return true;
    case VarKind::Integer:
      return a.u_.i16 == b.u_.i16;
    case VarKind::Long:
    case VarKind::Error:
      return a.u_.i32 == b.u_.i32;
    case VarKind::Single:
      return a.u_.f32 == b.u_.f32;
    case VarKind::Double:
    case VarKind::Date:
      return a.u_.f64 == b.u_.f64;
    case VarKind::Currency:
      return a.u_.i64 == b.u_.i64;
    case VarKind::String:
      return a.u_.str == b.u_.str;
    case VarKind::Object:
      // The same object, not equal contents; two Nothings are equal.
      return a.u_.obj == b.u_.obj;
    case VarKind::Boolean:
      return a.u_.b == b.u_.b;
    case VarKind::Byte:
      return a.u_.u8 == b.u_.u8;
    default:
      return false;
  }
}

int Compare(const Variant& a, const Variant& b, bool ignore_case) {
  // Null is tested before arrays, so a Null compared with an array reports the use of Null.
  if (a.IsNull() || b.IsNull()) NullUse();
  if (a.IsArray() || b.IsArray()) TypeMismatch();
  const VarKind ka = a.kind();
  const VarKind kb = b.kind();
  const bool sa = ka == VarKind::String;
  const bool sb = kb == VarKind::String;
  const bool na = IsNumberKind(ka) || ka == VarKind::Empty;
  const bool nb = IsNumberKind(kb) || kb == VarKind::Empty;
  // Each side must be a string, a number or Empty; objects and error values stop here.
  if (!(sa || na) || !(sb || nb)) TypeMismatch();

  if (sa && sb) {
    if (ignore_case) return CompareNoCase(a.StringValue(), b.StringValue());
    const int c = a.StringValue().compare(b.StringValue());
    // string::compare promises just a sign, so the result is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Empty against a string counts as "".
  if (sa && kb == VarKind::Empty) return a.StringValue().empty() ? 0 : 1;
  if (sb && ka == VarKind::Empty) return b.StringValue().empty() ? 0 : -1;
  if (sa || sb) {
    // A number against a string: numerically when the string is a number, else the
    // number is the lesser.
    const std::string& s = sa ? a.StringValue() : b.StringValue();
    double parsed = 0.0;
    // 5 against "abc" gives -1, and with the sides swapped 1. "10" against 9 is compared as
    // numbers and gives 1, although as text it would come first.
    if (!TryParseNumber(s, &parsed)) return sa ? 1 : -1;
    return sa ? Sign3(parsed, b.ToDouble()) : Sign3(a.ToDouble(), parsed);
  }
  // Scaled integers are compared directly because a double cannot tell apart neighbouring amounts
  // once the scaled value passes 2^53.
  if (ka == VarKind::Currency && kb == VarKind::Currency) {
    return Sign3(a.CurrencyScaledValue(), b.CurrencyScaledValue());
  }
  // Empty counts as 0 and True as -1, so True is less than Empty.
  return Sign3(a.ToDouble(), b.ToDouble());
}

// ---- arrays ----

VariantArray::VariantArray(VarKind element_kind, std::vector<ArrayBound> bounds)
    : element_kind_(element_kind), bounds_(std::move(bounds)) {
  const Variant init = DefaultOf(element_kind);
  // Reads the member, because the parameter has already been moved from.
  elements_.assign(ElementTotal(bounds_), init);
}

// Checks the bounds and returns the number of elements. One dimension with count 0 makes the whole
// array empty.
size_t VariantArray::ElementTotal(const std::vector<ArrayBound>& bounds) {
  size_t total = 1;
  for (const ArrayBound& b : bounds) {
    if (b.count < 0) throw Error(kErrInvalidCall);
    // Keep the last subscript representable and the product in range.
    if (static_cast<int64_t>(b.lower_bound) + b.count - 1 > std::numeric_limits<int32_t>::max()) {
      throw Error(kErrOverflow);
    }
    // Divides rather than multiplies, so the test itself cannot overflow. With 50000 elements so
    // far and a count of 50000 the limit is 2147483647 / 50000 = 42949, and it throws. A zero
    // count is skipped to avoid dividing by zero.
    if (b.count != 0 &&
        total > std::numeric_limits<int32_t>::max() / static_cast<size_t>(b.count)) {
      throw Error(kErrOverflow);
    }
    total *= static_cast<size_t>(b.count);
  }
  // An array without dimensions has no elements, not the 1 that the empty product would give.
  return bounds.empty() ? 0 : total;
}

VariantArray VariantArray::Vector(VarKind element_kind, int32_t lower_bound, int32_t upper_bound) {
  // Computed in 64 bits, since the distance between two int32_t bounds may not fit in 32. Bounds 1
  // to 5 give 5; 0 to -1 gives 0, an empty array, and a still lower upper bound is also taken as
  // 0.
  const int64_t count = static_cast<int64_t>(upper_bound) - lower_bound + 1;
  if (count > std::numeric_limits<int32_t>::max()) throw Error(kErrOverflow);
  return VariantArray(element_kind,
                      {ArrayBound{static_cast<int32_t>(count < 0 ? 0 : count), lower_bound}});
}

// Dimensions are numbered from 1, as in UBound.
int32_t VariantArray::LBound(size_t dim) const {
  if (dim < 1 || dim > bounds_.size()) throw Error(kErrSubscript);
  return bounds_[dim - 1].lower_bound;
}

int32_t VariantArray::UBound(size_t dim) const {
  if (dim < 1 || dim > bounds_.size()) throw Error(kErrSubscript);
  const ArrayBound& b = bounds_[dim - 1];
  // For an empty dimension this is one below the lower bound, so a loop from LBound to UBound runs
  // no times.
  return static_cast<int32_t>(static_cast<int64_t>(b.lower_bound) + b.count - 1);
}

// The first subscript runs fastest. With bounds 0 to 1 and 0 to 2, subscripts (1, 2) give 1 * 1 +
// 2 * 2 = 5, the last of six elements. Redim with preserve depends on this order.
size_t VariantArray::FlatIndex(std::span<const int32_t> subscripts) const {
  if (subscripts.size() != bounds_.size()) throw Error(kErrSubscript);
  size_t flat = 0;
  size_t stride = 1;
  for (size_t d = 0; d < bounds_.size(); ++d) {
    const int64_t offset = static_cast<int64_t>(subscripts[d]) - bounds_[d].lower_bound;
    // A dimension with count 0 refuses any subscript, since no offset is below 0 and none is less
    // than the count.
    if (offset < 0 || offset >= bounds_[d].count) throw Error(kErrSubscript);
    flat += static_cast<size_t>(offset) * stride;
    stride *= static_cast<size_t>(bounds_[d].count);
  }
  return flat;
}

const Variant& VariantArray::at(std::span<const int32_t> subscripts) const {
  return elements_[FlatIndex(subscripts)];
}

const Variant& VariantArray::at(int32_t subscript) const {
  // Treated as a list of one subscript, so an array with more than one dimension throws here.
  return elements_[FlatIndex(std::span<const int32_t>(&subscript, 1))];
}

void VariantArray::Set(size_t flat, const Variant& value) {
  if (flat >= elements_.size()) throw Error(kErrSubscript);
  // A value of the element kind is stored as it is, without a converted temporary.
  if (element_kind_ == VarKind::Variant || (value.kind() == element_kind_ && !value.IsArray() &&
                                            element_kind_ != VarKind::Error)) {
    elements_[flat] = value;
  } else {
    // The conversion finishes before the assignment, so a value that does not fit throws and the
    // element keeps its old content. An array is refused here, but an array of Variants stores it
    // as a nested value.
    elements_[flat] = value.ConvertTo(element_kind_);
  }
}

void VariantArray::Set(std::span<const int32_t> subscripts, const Variant& value) {
  Set(FlatIndex(subscripts), value);
}

void VariantArray::Set(int32_t subscript, const Variant& value) {
  Set(FlatIndex(std::span<const int32_t>(&subscript, 1)), value);
}

void VariantArray::Redim(std::vector<ArrayBound> bounds, bool preserve) {
  if (!preserve) {
    // Built in the storage already held, so an array redimensioned for every figure
    // drawn allocates only when it grows.
    const size_t total = ElementTotal(bounds);
    // Bad bounds have already thrown in ElementTotal, before any element was touched. Old contents
    // are replaced by the default of the element kind.
    elements_.assign(total, DefaultOf(element_kind_));
    bounds_ = std::move(bounds);
    return;
  }
  // With preserve, the number of dimensions must stay and the count of the last one is all that
  // may change. Anything else would alter the strides and move elements to other subscripts.
  if (bounds.size() != bounds_.size() || bounds.empty()) throw Error(kErrSubscript);
  for (size_t d = 0; d + 1 < bounds.size(); ++d) {
    if (bounds[d].count != bounds_[d].count || bounds[d].lower_bound != bounds_[d].lower_bound) {
      throw Error(kErrSubscript);
    }
  }
  if (bounds.back().lower_bound != bounds_.back().lower_bound) throw Error(kErrSubscript);
  // The last subscript runs slowest, so its elements form the tail of the storage:
  // growing or shrinking it keeps every surviving element in place.
  VariantArray grown(element_kind_, std::move(bounds));
  // The new array is complete before the first element is moved, so bounds that are refused or
  // storage that cannot be had leave the old one whole. Going from 2 by 3 to 2 by 4 keeps flat
  // positions 0 to 5 and leaves 6 and 7 at the default.
  const size_t keep = std::min(grown.elements_.size(), elements_.size());
  for (size_t i = 0; i < keep; ++i) grown.elements_[i] = std::move(elements_[i]);
  *this = std::move(grown);
}

// The lower bounds count too: 0 to 2 and 1 to 3 with the same values are different arrays.
// Elements are compared by the strict Variant equality, which comes back here for nested arrays.
bool operator==(const VariantArray& a, const VariantArray& b) {
  if (a.element_kind_ != b.element_kind_ || a.bounds_.size() != b.bounds_.size()) return false;
  for (size_t d = 0; d < a.bounds_.size(); ++d) {
    if (a.bounds_[d].count != b.bounds_[d].count ||
        a.bounds_[d].lower_bound != b.bounds_[d].lower_bound) {
      return false;
    }
  }
  return a.elements_ == b.elements_;
}

}  // namespace mdv::base
