/*
 * Keeps a workbook's named styles and lets callers look them up, add them, merge them from another
 * workbook and edit them. Styles holds a weak reference and goes through Book(), which raises once
 * the workbook is closed or gone; the list lives in the workbook's state. A style's name is stored
 * twice, in its own state and in its format's styleName, and the code here keeps the two equal.
 */
#include "spreadsheet/styles.hpp"

#include "spreadsheet/constants.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/internal/book_ops.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/workbook.hpp"

namespace spreadsheet {

namespace {

// Both closures capture the StylePtr, so a Font, Interior or Borders object keeps its style alive.
// The first hands out the style's format; the second applies a change to that format in place.
internal::FormatTarget TargetOf(const StylePtr& style) {
  return {[style] { return style->State().format; },
          [style](const std::function<void(internal::CellFormat&)>& change) {
            internal::CellFormat& format = style->State().format;
            change(format);
            // Stamped again after the change, since the callback has the whole format in hand and
            // could have replaced its styleName.
            format.styleName = style->State().name;
          }};
}

}  // namespace

WorkbookPtr Styles::Book() const {
  WorkbookPtr book = book_.lock();
  if (!book || book->State().closed) RaiseDisconnected("Styles");
  return book;
}

int32_t Styles::Count() const { return static_cast<int32_t>(Book()->State().styles.size()); }

StylePtr Styles::Item(std::string_view name) const {
  StylePtr style = internal::FindStyle(Book()->State(), name);
  if (!style) RaiseAppError("Styles.Item", "The workbook has no style named '" + std::string(name) + "'");
  return style;
}

StylePtr Styles::Item(int32_t index) const {
  const auto& styles = Book()->State().styles;
  if (index < 1 || index > static_cast<int32_t>(styles.size())) {
    RaiseAppError("Styles.Item", "The workbook has no style number " + std::to_string(index));
  }
  return styles[static_cast<size_t>(index) - 1];
}

std::vector<StylePtr> Styles::Items() const { return Book()->State().styles; }

StylePtr Styles::Add(std::string_view Name) {
  constexpr std::string_view kSource = "Styles.Add";
  const WorkbookPtr book = Book();
  if (Name.empty()) RaiseAppError(kSource, "A style needs a name");
  if (internal::FindStyle(book->State(), Name)) {
    RaiseAppError(kSource, "The workbook has a style named '" + std::string(Name) + "' already");
  }
  // Built only after both name checks, so a refused name leaves the list as it was.
  auto style = std::make_shared<Style>(std::string(Name));
  if (const StylePtr normal = internal::FindStyle(book->State(), "Normal")) {
    style->State().format = normal->State().format;
    // The copy above brought along the styleName of "Normal", so the new name has to be set after
    // it.
    style->State().format.styleName = std::string(Name);
  }
  book->State().styles.push_back(style);
  return style;
}

void Styles::Merge(const WorkbookPtr& Workbook) {
  constexpr std::string_view kSource = "Styles.Merge";
  const WorkbookPtr book = Book();
  runtime::Deref(Workbook, kSource);
  if (Workbook->State().closed) RaiseDisconnected(kSource);
  if (Workbook == book) return;
  for (const StylePtr& source : Workbook->State().styles) {
    const internal::StyleState& from = source->State();
    // A style found by name is changed in place, so StylePtrs handed out earlier show the merged
    // format; only a missing one is appended.
    StylePtr style = internal::FindStyle(book->State(), from.name);
    if (!style) {
      style = std::make_shared<Style>(from.name);
      book->State().styles.push_back(style);
    }
    style->State().format = from.format;
    // The target keeps its own spelling of the name, which may differ from the source's in case.
    style->State().format.styleName = style->State().name;
  }
}

Style::Style(std::string name) : state_(std::make_unique<internal::StyleState>()) {
  // The copy must come first: the next line moves the name out.
  state_->format.styleName = name;
  state_->name = std::move(name);
}

// Defined here, where internal::StyleState is complete, as unique_ptr needs to delete it.
Style::~Style() = default;

std::string Style::Name() const { return state_->name; }
std::string Style::NumberFormat() const { return state_->format.numberFormat; }
void Style::NumberFormat(std::string_view value) { state_->format.numberFormat = value; }
// shared_from_this() needs a Style owned by a shared_ptr, as Add() and Merge() create it; on any
// other it throws std::bad_weak_ptr.
FontPtr Style::Font() { return std::make_shared<spreadsheet::Font>(TargetOf(shared_from_this())); }
InteriorPtr Style::Interior() { return std::make_shared<spreadsheet::Interior>(TargetOf(shared_from_this())); }
BordersPtr Style::Borders() { return std::make_shared<spreadsheet::Borders>(TargetOf(shared_from_this())); }
int32_t Style::HorizontalAlignment() const { return state_->format.horizontalAlignment; }

void Style::HorizontalAlignment(int32_t value) {
  if (value != xlHAlignGeneral && value != xlHAlignLeft && value != xlHAlignCenter && value != xlHAlignRight) {
    RaiseAppError("Style.HorizontalAlignment", "No alignment: " + std::to_string(value));
  }
  state_->format.horizontalAlignment = value;
}

bool Style::WrapText() const { return state_->format.wrapText; }
void Style::WrapText(bool value) { state_->format.wrapText = value; }

}  // namespace spreadsheet
