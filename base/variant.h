#pragma once
// The automation Variant: one value of any of the classic kinds, with the classic
// conversion and comparison rules. Strings are UTF-8. Objects are shared, never
// copied; arrays are values (copying a Variant copies its array).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mdv::base {

class Object;
class VariantArray;

// "Invalid use of Null": a Null reached a conversion.
inline constexpr int kErrInvalidUseOfNull = 94;

// The kinds of value, numbered as the classic VarType codes.
enum class VarKind : uint16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,   // int16_t
  Long = 3,      // int32_t
  Single = 4,    // float
  Double = 5,    // double
  Currency = 6,  // int64_t, the value x 10000
  Date = 7,      // double, days since 1899-12-30, the fraction is the time of day
  String = 8,    // UTF-8 std::string
  Object = 9,    // std::shared_ptr<Object>; a null pointer is Nothing
  Error = 10,    // an error code; only the missing-argument marker is used
  Boolean = 11,  // bool (True is -1 in numbers)
  Variant = 12,  // only as the element kind of an array of Variants
  Byte = 17,     // uint8_t
};

// Added to the element kind's code in VarType() when the Variant holds an array.
inline constexpr uint16_t kVarTypeArray = 8192;

// The error code that marks an optional argument left out (DISP_E_PARAMNOTFOUND).
inline constexpr int32_t kMissingArgumentCode = static_cast<int32_t>(0x80020004u);

class Variant {
 public:
  Variant() noexcept {}  // Empty
  Variant(int16_t v) noexcept : type_(VarKind::Integer) { u_.i16 = v; }
  Variant(int32_t v) noexcept : type_(VarKind::Long) { u_.i32 = v; }
  Variant(float v) noexcept : type_(VarKind::Single) { u_.f32 = v; }
  Variant(double v) noexcept : type_(VarKind::Double) { u_.f64 = v; }
  Variant(bool v) noexcept : type_(VarKind::Boolean) { u_.b = v; }
  Variant(const char* utf8);
  Variant(std::string utf8) noexcept;
  Variant(std::string_view utf8);
  Variant(std::shared_ptr<Object> object) noexcept;
  // Any shared pointer to a class derived from Object.
  template <class T>
    requires(std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>)
  Variant(std::shared_ptr<T> object) noexcept
      : Variant(std::shared_ptr<Object>(std::move(object))) {}
  // Takes the array by value.
  explicit Variant(VariantArray array);

  static Variant Null() noexcept;
  // Object kind holding no object.
  static Variant Nothing() noexcept;
  // Throws Error 6 for a serial outside the dates of the years 100 to 9999 (or NaN).
  static Variant Date(double serial);
  // The value rounded half to even to 4 decimals; Error 6 outside the Currency range.
  static Variant Currency(double value);
  // The value x 10000 as stored.
  static Variant CurrencyScaled(int64_t scaled) noexcept;
  static Variant Byte(uint8_t v) noexcept;
  // The marker of an optional argument left out: kind Error (VarType 10).
  static Variant Missing() noexcept;

  // Copies, moves and destruction of a value that owns nothing (every kind but String,
  // Object and arrays) are inline bit copies: a late-bound call per triangle builds and
  // drops several argument Variants, and these must cost no call.
  Variant(const Variant& other) {
    if (other.OwnsNothing()) {
      CopyScalar(other);
    } else {
      CopyFrom(other);
    }
  }
  Variant(Variant&& other) noexcept {
    if (other.OwnsNothing()) {
      CopyScalar(other);
      other.ResetScalar();
    } else {
      MoveFrom(other);
    }
  }
  Variant& operator=(const Variant& other) {
    if (OwnsNothing() && other.OwnsNothing()) {
      CopyScalar(other);
      return *this;
    }
    return AssignSlow(other);
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other && OwnsNothing() && other.OwnsNothing()) {
      CopyScalar(other);
      other.ResetScalar();
      return *this;
    }
    return MoveAssignSlow(other);
  }
  ~Variant() {
    if (!OwnsNothing()) Destroy();
  }

  // The kind of the value; for an array, the kind of its elements (check IsArray).
  VarKind kind() const noexcept { return type_; }
  // The classic type code: the kind's number, plus kVarTypeArray for an array.
  int VarType() const noexcept { return static_cast<int>(type_) + (is_array_ ? kVarTypeArray : 0); }
  bool IsEmpty() const noexcept { return type_ == VarKind::Empty; }
  bool IsNull() const noexcept { return type_ == VarKind::Null; }
  // Object kind, Nothing included.
  bool IsObject() const noexcept { return type_ == VarKind::Object && !is_array_; }
  bool IsNothing() const noexcept;
  bool IsArray() const noexcept { return is_array_; }
  bool IsMissing() const noexcept;
  // As the classic IsNumeric: True for Empty, the number kinds and Boolean, and for a
  // String that reads fully as a number (see TryParseNumber); False for Date, Null,
  // objects, arrays and errors.
  bool IsNumeric() const;

  // Conversions. Each throws Error 94 for Null and Error 13 for a value it cannot
  // convert (objects, arrays, errors, non-numeric strings).
  // Empty is 0; True is -1; a String must read fully as a number with "." as the
  // decimal separator (TryParseNumber); a Date gives its serial.
  double ToDouble() const;
  // Whole numbers round half to even; Error 6 when the result does not fit.
  int32_t ToLong() const;
  int16_t ToInteger() const;
  uint8_t ToByte() const;
  // Narrowing as CSng: Error 6 beyond the range of float.
  float ToSingle() const;
  // Numbers: non-zero is True. Strings: "True" / "False" in any case (blanks around
  // ignored), else the string read as a number. Empty is False.
  bool ToBool() const;
  // Numbers as CStr writes them (see numbers.h); Boolean "True" / "False"; Empty "".
  // A Date as "yyyy-mm-dd", plus " hh:mm:ss" when it has a time of day, or only
  // "hh:mm:ss" on day 0 (1899-12-30) — an ISO form instead of the user's locale.
  std::string ToString() const;
  // The object (possibly Nothing); Error 13 unless kind Object.
  std::shared_ptr<Object> ToObject() const;
  // The value converted to `kind` as the classic CVar/assignment to a typed variable
  // would: Integer, Long, Single, Double, Currency, Date, String, Object, Boolean,
  // Byte; Variant, or the value's own kind, returns the value unchanged. Otherwise
  // Error 13 for Empty, Null or Error as target kinds, and for arrays.
  Variant ConvertTo(VarKind kind) const;

  // The stored Double; only for kind() == VarKind::Double and !IsArray().
  double DoubleValue() const noexcept { return u_.f64; }
  // Raw access to the stored value without conversion; Error 13 for another kind.
  const std::string& StringValue() const;
  int64_t CurrencyScaledValue() const;
  double DateSerial() const;
  int32_t ErrorCode() const;
  // The array; Error 13 unless IsArray().
  const VariantArray& array() const;
  VariantArray& array();

  // Exact structural equality: same kind and same value; objects by identity,
  // arrays element by element. Not the classic "=" (use Compare).
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  union Payload {
    Payload() noexcept : i64(0) {}
    ~Payload() {}
    int16_t i16;
    int32_t i32;
    float f32;
    double f64;
    int64_t i64;
    bool b;
    uint8_t u8;
    std::string str;
    std::shared_ptr<Object> obj;
    VariantArray* arr;  // owned
  };

  bool OwnsNothing() const noexcept {
    return !is_array_ && type_ != VarKind::String && type_ != VarKind::Object;
  }
  // Every scalar lives in the first eight bytes.
  void CopyScalar(const Variant& other) noexcept {
    std::memcpy(static_cast<void*>(&u_), static_cast<const void*>(&other.u_), sizeof(int64_t));
    type_ = other.type_;
    is_array_ = false;
  }
  void ResetScalar() noexcept {
    type_ = VarKind::Empty;
    u_.i64 = 0;
  }
  Variant& AssignSlow(const Variant& other);
  Variant& MoveAssignSlow(Variant& other) noexcept;
  void Destroy() noexcept;
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant& other) noexcept;

  VarKind type_ = VarKind::Empty;
  bool is_array_ = false;
  Payload u_;
};

// The classic comparison of two values: -1, 0 or 1.
// - numbers of any kind (Boolean and Date included) compare numerically;
// - strings compare byte by byte (UTF-8 keeps code point order), or after FoldCase
//   when ignore_case is set;
// - Empty counts as 0 against a number, "" against a string, and equals Empty;
// - a number against a String: numerically when the string reads as a number,
//   otherwise the number is the lesser;
// Throws Error 94 when either side is Null, Error 13 for objects, arrays and errors.
int Compare(const Variant& a, const Variant& b, bool ignore_case = false);

// One dimension of an array: element count and lower bound.
struct ArrayBound {
  int32_t count = 0;
  int32_t lower_bound = 0;
};

// The array a Variant can hold: an element kind, dimensions and elements. Elements
// are stored as Variants of the element kind (any kind for VarKind::Variant), the
// first subscript running fastest, as arrays are laid out in memory and in
// files.
class VariantArray {
 public:
  // Elements start as the default of the element kind: 0, "", False, Nothing, or
  // Empty for an array of Variants. Error 5 for an element kind of Empty, Null or
  // Error, or a negative count; Error 6 when the element count overflows.
  VariantArray(VarKind element_kind, std::vector<ArrayBound> bounds);
  // One dimension from lower_bound to upper_bound (count 0 when upper < lower).
  static VariantArray Vector(VarKind element_kind, int32_t lower_bound, int32_t upper_bound);

  VarKind element_kind() const noexcept { return element_kind_; }
  const std::vector<ArrayBound>& bounds() const noexcept { return bounds_; }
  size_t rank() const noexcept { return bounds_.size(); }
  size_t size() const noexcept { return elements_.size(); }
  // Lower and upper bound of dimension `dim` (1-based, as LBound/UBound); Error 9
  // for a dimension the array does not have.
  int32_t LBound(size_t dim = 1) const;
  int32_t UBound(size_t dim = 1) const;

  // All elements in storage order.
  std::span<const Variant> elements() const noexcept { return elements_; }
  const Variant& operator[](size_t flat) const { return elements_[flat]; }

  // The storage position of one subscript per dimension; Error 9 when their number
  // or any of them is out of range.
  size_t FlatIndex(std::span<const int32_t> subscripts) const;
  const Variant& at(std::span<const int32_t> subscripts) const;
  const Variant& at(int32_t subscript) const;  // one-dimensional arrays

  // Stores a value converted to the element kind (Variant::ConvertTo); the element is
  // unchanged when the conversion throws.
  void Set(size_t flat, const Variant& value);
  // Set of a Double, in place and inline for an array of Doubles (vertex arrays filled
  // once per drawn figure).
  void SetDouble(size_t flat, double value) {
    if (flat < elements_.size() && element_kind_ == VarKind::Double) {
      elements_[flat] = Variant(value);
      return;
    }
    Set(flat, Variant(value));
  }
  void Set(std::span<const int32_t> subscripts, const Variant& value);
  void Set(int32_t subscript, const Variant& value);

  // ReDim: new bounds, elements reset to the default. With preserve (ReDim
  // Preserve) only the count of the last dimension may change and the elements are
  // kept; any other change throws Error 9.
  void Redim(std::vector<ArrayBound> bounds, bool preserve);

  friend bool operator==(const VariantArray& a, const VariantArray& b);

 private:
  // The element count of `bounds`; Error 5 for a negative count, 6 on overflow.
  static size_t ElementTotal(const std::vector<ArrayBound>& bounds);

  VarKind element_kind_;
  std::vector<ArrayBound> bounds_;
  std::vector<Variant> elements_;
};

}  // namespace mdv::base
