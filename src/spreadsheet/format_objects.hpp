// The basic cell format as objects of a range or a style: Font (name, size,
// bold, italic, colour), Interior (fill colour) and Borders (a thin box
// around each cell). Reading gives the first cell's setting; setting changes
// every cell of the range (or the style).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

namespace internal {
struct CellFormat;

// What a format object reads and changes.
struct FormatTarget {
  std::function<CellFormat()> read;
  std::function<void(const std::function<void(CellFormat&)>&)> change;
};
}  // namespace internal

class Font : public runtime::Object {
public:
  explicit Font(internal::FormatTarget target) : target_(std::move(target)) {}
  std::string Name() const;
  void Name(std::string_view value);
  double Size() const;
  void Size(double value);  // 1 to 409, else 1004
  bool Bold() const;
  void Bold(bool value);
  bool Italic() const;
  void Italic(bool value);
  int32_t Color() const;
  void Color(int32_t value);  // RGB(), 0 to 0xFFFFFF, else 1004

private:
  internal::FormatTarget target_;
};

class Interior : public runtime::Object {
public:
  explicit Interior(internal::FormatTarget target) : target_(std::move(target)) {}
  // White (0xFFFFFF) when the cell has no fill.
  int32_t Color() const;
  void Color(int32_t value);  // RGB(), else 1004
  // xlNone without a fill, 1 (solid) with one; setting xlNone removes it.
  int32_t Pattern() const;
  void Pattern(int32_t value);

private:
  internal::FormatTarget target_;
};

class Borders : public runtime::Object {
public:
  explicit Borders(internal::FormatTarget target) : target_(std::move(target)) {}
  // xlContinuous for the thin box, xlNone without; others raise 1004.
  int32_t LineStyle() const;
  void LineStyle(int32_t value);

private:
  internal::FormatTarget target_;
};

}  // namespace spreadsheet
