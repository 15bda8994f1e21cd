// The platform's Variant: the one value type that crosses calls by name,
// collections and conversions, with the platform's conversion functions
// (CBool ... CStr) and tests (VarType, IsNull, IsNumeric, IsDate, ...).
//
// A Variant holds Empty, Null, Boolean, Integer (16-bit), Long (32-bit),
// Byte, Currency, Single, Double, Date, String (UTF-8), an Object (a
// std::shared_ptr<Object>; an empty pointer is Nothing) or an array of
// Variants. Arrays have one or two dimensions, each with its own lower bound:
// enough for the arrays the system passes (argument lists, field values,
// table blocks). A copied Variant copies its array; objects are shared.
//
// Conversions follow the platform's rules: Empty converts to 0, "" or the
// zero date; Null raises 94; True is -1 and CStr(True) is "True"; integer
// conversions round half to even (CInt(2.5) is 2, CInt(3.5) is 4); text that
// is no number or date raises 13, a value out of the target's range raises 6.
//
// Number text goes through the regional decimal and grouping symbols (a
// grouping symbol only between digits), with an optional sign and exponent
// ("1,5E3"), or as "&H"/"&O" text. Date text takes the short date's order of
// day, month and year (year first when the first number has more than two
// digits or exceeds 31), "/", "-", "." or the regional date separator between
// date parts, ":" or the regional time separator in the time, AM/PM, and
// English month names; every field must lie in its range (no carry), and a
// day and month without a year are refused. When one character separates
// both dates and times, a lone group that is no valid date reads as a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "runtime/date.hpp"

namespace runtime {

class Object;
class VariantArray;

// The platform's VarType codes.
enum VbVarType : int32_t {
  vbEmpty = 0,
  vbNull = 1,
  vbInteger = 2,
  vbLong = 3,
  vbSingle = 4,
  vbDouble = 5,
  vbCurrency = 6,
  vbDate = 7,
  vbString = 8,
  vbObject = 9,
  vbBoolean = 11,
  vbVariant = 12,
  vbByte = 17,
  vbArray = 8192,
};

// A fixed-point amount with four decimal places, held as value × 10000.
struct Currency {
  int64_t Scaled = 0;

  friend constexpr bool operator==(Currency, Currency) noexcept = default;
};

class Variant {
public:
  struct NullValue {
    friend constexpr bool operator==(NullValue, NullValue) noexcept { return true; }
  };

  Variant() noexcept = default;
  Variant(bool value) noexcept : value_(value) {}
  Variant(int16_t value) noexcept : value_(value) {}
  Variant(int32_t value) noexcept : value_(value) {}
  Variant(uint8_t value) noexcept : value_(value) {}
  Variant(Currency value) noexcept : value_(value) {}
  Variant(float value) noexcept : value_(value) {}
  Variant(double value) noexcept : value_(value) {}
  Variant(Date value) noexcept : value_(value) {}
  Variant(std::string value) noexcept : value_(std::move(value)) {}
  Variant(std::string_view value) : value_(std::string(value)) {}
  Variant(const char* value) : value_(std::string(value)) {}
  Variant(std::shared_ptr<Object> value) noexcept : value_(std::move(value)) {}
  template <class T, std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>, int> = 0>
  Variant(std::shared_ptr<T> value) noexcept : value_(std::shared_ptr<Object>(std::move(value))) {}
  Variant(VariantArray value);

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept = default;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept = default;
  ~Variant();

  static Variant Null() noexcept;
  static Variant Nothing() noexcept { return Variant(std::shared_ptr<Object>()); }

  // The value set in place, as assigning Variant(value) sets it, without a
  // Variant made for it; a String set over a String keeps its memory. For a
  // value set again and again (each row's value read through one Variant).
  void Assign(std::string_view text);
  template <class T>
    requires std::is_same_v<T, bool> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
             std::is_same_v<T, uint8_t> || std::is_same_v<T, Currency> || std::is_same_v<T, float> ||
             std::is_same_v<T, double> || std::is_same_v<T, Date>
  void Assign(T value) noexcept {
    value_.template emplace<T>(value);
  }

  // vbArray + vbVariant for an array.
  VbVarType Type() const noexcept;
  bool IsEmpty() const noexcept { return value_.index() == 0; }
  bool IsNull() const noexcept { return value_.index() == 1; }
  // The Long held, read without a conversion: the quick road for a value
  // that is most often a Long (a position). nullptr for any other type.
  const int32_t* IfLong() const noexcept { return std::get_if<int32_t>(&value_); }

  // The object held (empty for Nothing); raises 13 when the value is no object.
  const std::shared_ptr<Object>& AsObject() const;
  // The array held; raises 13 when the value is no array.
  VariantArray& AsArray();
  const VariantArray& AsArray() const;

  // Same type and same value (objects: the same object; Null equals Null).
  // This is identity of values, not the platform's "=": see Compare.
  friend bool operator==(const Variant& a, const Variant& b);

private:
  friend struct VariantAccess;

  using Storage = std::variant<std::monostate, NullValue, bool, int16_t, int32_t, uint8_t, Currency, float,
                               double, Date, std::string, std::shared_ptr<Object>,
                               std::unique_ptr<VariantArray>>;
  Storage value_;
};

// An array of Variants with one or two dimensions. Elements of a
// two-dimensional array are addressed (row, column), each from its own lower
// bound; an index out of bounds raises 9. Bounds with upper below lower - 1
// raise 9; more elements than a Long counts (INT32_MAX), or more than memory
// holds, raise 7.
class VariantArray {
public:
  VariantArray() = default;
  // One dimension, lowerBound to upperBound (upperBound = lowerBound - 1 for
  // no elements).
  VariantArray(int32_t lowerBound, int32_t upperBound);
  // Two dimensions.
  VariantArray(int32_t lowerBound1, int32_t upperBound1, int32_t lowerBound2, int32_t upperBound2);
  // One dimension from lowerBound holding `items`; raises 9 when the last
  // subscript would not be a Long.
  static VariantArray Of(std::vector<Variant> items, int32_t lowerBound = 0);

  int32_t Dimensions() const noexcept { return static_cast<int32_t>(bounds_.size()); }
  // Raise 9 for a dimension the array does not have (dimensions count from 1).
  int32_t LBound(int32_t dimension = 1) const;
  int32_t UBound(int32_t dimension = 1) const;

  Variant& At(int32_t index);
  const Variant& At(int32_t index) const;
  Variant& At(int32_t row, int32_t column);
  const Variant& At(int32_t row, int32_t column) const;

  // The elements in storage order (the last index varies fastest).
  const std::vector<Variant>& Items() const noexcept { return items_; }

  friend bool operator==(const VariantArray&, const VariantArray&) = default;

private:
  struct Bound {
    int32_t lower = 0;
    int64_t count = 0;  // a dimension from INT32_MIN to INT32_MAX counts 2^32
    friend bool operator==(const Bound&, const Bound&) = default;
  };
  std::size_t Offset(int32_t dimension, int32_t index) const;

  std::vector<Bound> bounds_;
  std::vector<Variant> items_;
};

bool CBool(const Variant& value);
uint8_t CByte(const Variant& value);
int16_t CInt(const Variant& value);
int32_t CLng(const Variant& value);
float CSng(const Variant& value);
double CDbl(const Variant& value);
Currency CCur(const Variant& value);
Date CDate(const Variant& value);
std::string CStr(const Variant& value);

inline VbVarType VarType(const Variant& value) noexcept { return value.Type(); }
// "Empty", "Null", "Boolean", "Integer", "Long", "Byte", "Currency", "Single",
// "Double", "Date", "String", "Object", "Nothing", "Variant()".
std::string_view TypeName(const Variant& value) noexcept;

inline bool IsNull(const Variant& value) noexcept { return value.IsNull(); }
inline bool IsEmpty(const Variant& value) noexcept { return value.IsEmpty(); }
// Numbers, Booleans, Empty, and text that reads as a number.
bool IsNumeric(const Variant& value);
// Dates, and text that reads as a date.
bool IsDate(const Variant& value);

// The platform's comparison of two values: -1, 0 or 1. Numbers (with
// Booleans, dates and Empty as 0) compare by value, texts by character codes
// or, with ignoreCase, without regard to ASCII letter case (Empty as ""), and
// a number is less than a text. Null raises 94; objects and arrays raise 13.
int32_t Compare(const Variant& a, const Variant& b, bool ignoreCase = false);

}  // namespace runtime
