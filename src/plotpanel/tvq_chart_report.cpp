// Saved reports: the panel's layout as an XML text, written line by line and
// read back through the runtime's DOM.
#include <cstdio>

#include "plotpanel/chart_template.hpp"
#include "plotpanel/information_box.hpp"
#include "plotpanel/tvq_chart.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace plotpanel {

namespace {

// Each line of the report ends with CR LF on every platform; the text is compared byte for byte
// with a stored file, so a change here shows there.
constexpr std::string_view kLineEnd = "\r\n";

// The characters of a UTF-8 text (its continuation bytes not counted).
int32_t CharacterCount(std::string_view text) {
  int32_t count = 0;
  // A continuation byte has the form 10xxxxxx, so masking with 0xC0 leaves 0x80. Of the two bytes
  // C3 A9 (one accented letter) only C3 is counted.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// An attribute value with the XML escapes; TAB, LF and CR as references so
// they read back unchanged. Other control characters cannot be carried:
// the writer fails, naming `owner`, rather than write what cannot be read.
std::string Escaped(std::string_view value, std::string_view owner) {
  std::string out;
  out.reserve(value.size());
  // One pass over the input, so the ampersand of an escape just written is not escaped a second
  // time.
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // The cast matters where char is signed: a UTF-8 byte of 0x80 or above would be negative
        // and fall below 0x20, and every accented letter would be refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          throw runtime::ComError(errReportValue, "TVQChart.GetReportXML",
                                  "The value of " + std::string(owner) + " holds a character XML cannot carry");
        }
        out += c;
    }
  }
  return out;
}

void WriteProperty(std::string& out, std::string_view name, std::string_view value) {
  // The size counts the characters of the value before escaping: A&B is written as A&amp;B with
  // size 3. ApplyReport reads the name and the value and does not consult the size.
  out += "  <property name=\"" + Escaped(name, name) + "\" value=\"" + Escaped(value, name) + "\" size=\"" +
         std::to_string(CharacterCount(value)) + "\"/>";
  out += kLineEnd;
}

std::string BoolText(bool value) { return value ? "True" : "False"; }

void Line(std::string& out, std::string_view line) {
  out += line;
  out += kLineEnd;
}

std::string Attribute(const runtime::xml::Node& node, std::string_view name) {
  // A missing attribute reads as an empty text, so callers cannot tell it from one that is present
  // and empty.
  return node.getAttribute(name).value_or(std::string());
}

// Both conversions throw on a text they cannot read, such as "maybe" or "abc". The readers below
// rely on that to report the item and go on with the next.
bool ToBool(const std::string& text) { return runtime::CBool(runtime::Variant(text)); }
int32_t ToInt(const std::string& text) { return runtime::CLng(runtime::Variant(text)); }

// The elements named `name` directly under `parent`, in order.
std::vector<runtime::xml::Node> Children(const runtime::xml::Node& parent, std::string_view name) {
  std::vector<runtime::xml::Node> children;
  // A null parent gives an empty list, so a lookup through a section the report lacks needs no
  // check of its own.
  if (!parent) return children;
  for (auto child = parent.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() == runtime::xml::NODE_ELEMENT && child.nodeName() == name) children.push_back(child);
  }
  return children;
}

runtime::xml::Node Child(const runtime::xml::Node& parent, std::string_view name) {
  const auto children = Children(parent, name);
  // With several elements of the same name the first one counts; with none the result is a null
  // node, which Children accepts.
  return children.empty() ? runtime::xml::Node() : children.front();
}

}  // namespace

bool TVQChart::GetReportXML(bool, std::string& reportData) {
  // The report grows in a local text and is handed over at the very end. When Escaped throws on a
  // value, the caller's reportData is still what it was.
  std::string out;
  Line(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  Line(out, "<VqChartSavedReport ComponentVer=\"Beta 1\" ReportLayoutVer=\"1.1\">");
  // Section and property names are the contract with ApplyReport, which compares them letter for
  // letter; a name changed on one side is silently skipped on the other.
  Line(out, "<CommonProperites>");
  WriteProperty(out, "ViewMode", std::to_string(view_));
  WriteProperty(out, "Swappable", BoolText(swappable_));
  WriteProperty(out, "StatusBar", BoolText(statusBar_));
  Line(out, "</CommonProperites>");
  Line(out, "<DataSettings>");
  Line(out, "<XVarObj>");
  for (int32_t k = 0; k < xVars_->XVariableCount(); ++k) {
    const auto x = xVars_->GetXVariable(k);
    // The built-in levels are left out because a created panel brings its own; the report carries
    // the client's columns.
    if (x->Builtin) continue;
    char numbers[128];
    // The text starts with the quote that closes DisplayLabel. Its fixed part is 48 characters and
    // four 32-bit numbers take at most 11 each, 92 in all, so 128 bytes hold it. Texts of open
    // length are joined outside the buffer.
    std::snprintf(numbers, sizeof numbers, "\" FieldType=\"%d\" Length=\"%d\" Hierarchy=\"%d\" Order=\"%d\"/>",
                  static_cast<int>(x->FieldType), x->Length, static_cast<int>(x->Hierarchy), x->Order);
    Line(out, "\t <XVariable ColumnName=\"" + Escaped(x->ColumnName, x->ColumnName) + "\" DisplayLabel=\"" +
                  Escaped(x->DisplayLabel, x->ColumnName) + numbers);
  }
  Line(out, "</XVarObj>");
  Line(out, "<YVarObj NetTimeVar=\"" + Escaped(yVars_->NetTimeVar(), "NetTimeVar") + "\">");
  for (int32_t k = 0; k < yVars_->YVariableCount(); ++k) {
    const auto y = yVars_->GetYVariable(k);
    if (y->Builtin) continue;
    char numbers[160];
    // Starts inside DisplayLabel and stops inside Format, whose value may have any length and
    // follows outside the buffer. At most 56 + 4 * 11 = 100 characters, so 160 bytes suffice.
    std::snprintf(numbers, sizeof numbers, "\" FieldType=\"%d\" Length=\"%d\" TimeFunc=\"%d\" NetFunc=\"%d\" Format=\"",
                  static_cast<int>(y->FieldType), y->Length, static_cast<int>(y->TimeFunc),
                  static_cast<int>(y->NetFunc));
    Line(out, "\t <YVariable ColumnName=\"" + Escaped(y->ColumnName, y->ColumnName) + "\" DisplayLabel=\"" +
                  Escaped(y->DisplayLabel, y->ColumnName) + numbers + Escaped(y->Format, y->ColumnName) +
                  "\" Visible=\"" + BoolText(y->Visible) + "\" Axis=\"" + std::to_string(y->Axis) +
                  "\" NetTimeSelected=\"" + BoolText(y->NetTimeSelected) + "\"/>");
  }
  Line(out, "</YVarObj>");
  Line(out, "</DataSettings>");
  Line(out, "<ChartProperties>");
  std::string templateText;
  // The chart's own settings travel as one hex text, which needs no escaping and which
  // HexToTemplate turns back when the report is read.
  TemplateToHex(*chart_, templateText);
  WriteProperty(out, "TemplateVt", templateText);
  WriteProperty(out, "ChartMode", std::to_string(chartMode_));
  WriteProperty(out, "Grouping", BoolText(grouping_));
  WriteProperty(out, "GroupBy", groupBy_);
  WriteProperty(out, "Sorting", BoolText(sorting_));
  WriteProperty(out, "SortBy", sortBy_);
  WriteProperty(out, "VisibleObservation", std::to_string(visibleObservation_));
  WriteProperty(out, "VisibleObjects", std::to_string(visibleObjects_));
  // Written as a number, unlike the other switches, because the reader converts this one with
  // ToInt.
  WriteProperty(out, "VariableGraphSort", variableGraphSort_ ? "1" : "0");
  WriteProperty(out, "NetTimeVariable", yVars_->NetTimeVar());
  Line(out, "</ChartProperties>");
  Line(out, "<GridProperties>");
  WriteProperty(out, "GridFilter", BoolText(gridFilter_));
  WriteProperty(out, "GridGrouping", BoolText(gridGrouping_));
  WriteProperty(out, "GridSummary", BoolText(gridSummary_));
  WriteProperty(out, "GridAutoWidth", BoolText(gridAutoWidth_));
  WriteProperty(out, "GridLayoutUsed", gridLayoutUsed_);
  Line(out, "</GridProperties>");
  Line(out, "</VqChartSavedReport>");
  reportData = std::move(out);
  return true;
}

bool TVQChart::SetReportXML(std::string_view reportData) {
  // An empty text leaves the panel alone. Any other text opens the brackets below, even if it
  // turns out to be no report.
  if (reportData.empty()) return true;
  // Brackets the caller already holds are neither opened nor closed here, so a report can be read
  // in the middle of a larger update.
  const bool openedUpdate = !inUpdate_;
  const bool openedColumns = !inColumnUpdate_;
  if (openedUpdate) BeginUpdate();
  if (openedColumns) BeginColumnUpdate();
  // The column bracket closes first, so that EndUpdate sees the new columns.
  struct Close {
    TVQChart& panel;
    bool columns;
    bool update;
    ~Close() {
      // Nothing may leave a destructor: it is implicitly noexcept, and an exception escaping it
      // would end the program.
      try {
        if (columns) panel.EndColumnUpdate();
        if (update) panel.EndUpdate();
      } catch (...) {  // the brackets are closed whatever the drawing says
      }
    }
  } close{*this, openedColumns, openedUpdate};
  try {
    ApplyReport(reportData);
  } catch (...) {  // text that is no saved report ends the reading silently
  }
  // True says the call is finished, not that the text was a report; a caller cannot learn from it
  // whether anything was applied.
  return true;
}

void TVQChart::ApplyReport(std::string_view reportData) {
  runtime::xml::Document document;
  // A text that does not parse, or one with another root element, returns before a setting or
  // column is touched.
  if (!document.loadXML(reportData)) return;
  const auto root = document.documentElement();
  if (!root || root.nodeName() != "VqChartSavedReport") return;

  // Applies a section's properties in document order. The try stands inside the loop, so one bad
  // value costs a message box and the rest are still read. A missing section gives no properties
  // and no message.
  auto readProperties = [&](std::string_view section, auto&& apply, auto&& message) {
    for (const auto& property : Children(Child(root, section), "property")) {
      const std::string name = Attribute(property, "name");
      const std::string value = Attribute(property, "value");
      try {
        apply(name, value);
      } catch (...) {
        ShowInformation(message(name, value));
      }
    }
  };

  readProperties(
      "CommonProperites",
      [&](const std::string& name, const std::string& value) {
        // A name matching none of the tests falls through without a message, so unknown properties
        // are ignored.
        if (name == "ViewMode") View(ToInt(value));
        if (name == "Swappable") Swappable(ToBool(value));
        if (name == "StatusBar") StatusBar(ToBool(value));
      },
      [](const std::string& name, const std::string& value) {
        return "CommonProperties: Read problem of " + name + "Value=" + value;
      });

  // The columns come before the chart settings, because GroupBy, SortBy and NetTimeVariable refer
  // to columns by name.
  const auto dataSettings = Child(root, "DataSettings");
  for (const auto& x : Children(Child(dataSettings, "XVarObj"), "XVariable")) {
    const std::string name = Attribute(x, "ColumnName");
    try {
      // The arguments are converted before the call, so a column with an unreadable number is not
      // added at all, rather than added in part.
      DataColumnAdd(name, Attribute(x, "DisplayLabel"), ToInt(Attribute(x, "FieldType")),
                    ToInt(Attribute(x, "Length")), 0, 0, "", true, 0, ToInt(Attribute(x, "Order")));
    } catch (...) {
      ShowInformation("XVar: Read problem of " + name);
    }
  }
  for (const auto& y : Children(Child(dataSettings, "YVarObj"), "YVariable")) {
    const std::string name = Attribute(y, "ColumnName");
    try {
      // The net function goes before the time function here, the reverse of the order in which the
      // report writes them. Both are plain integers, so a swap would compile and silently change
      // the aggregation.
      DataColumnAdd(name, Attribute(y, "DisplayLabel"), ToInt(Attribute(y, "FieldType")),
                    ToInt(Attribute(y, "Length")), ToInt(Attribute(y, "NetFunc")), ToInt(Attribute(y, "TimeFunc")),
                    Attribute(y, "Format"), ToBool(Attribute(y, "Visible")), ToInt(Attribute(y, "Axis")), 0);
    } catch (...) {
      ShowInformation("YVar: Read problem of " + name);
    }
  }

  readProperties(
      "ChartProperties",
      [&](const std::string& name, const std::string& value) {
        if (name == "TemplateVt") HexToTemplate(*chart_, value);
        if (name == "ChartMode") ChartMode(ToInt(value));
        if (name == "Grouping") Grouping(ToBool(value));
        if (name == "GroupBy") GroupBy(value);
        if (name == "Sorting") Sorting(ToBool(value));
        if (name == "SortBy") SortBy(value);
        // CInt has a smaller range than the CLng behind ToInt: 99999 is refused here and ends in
        // the message box.
        if (name == "VisibleObservation") VisibleObservation(runtime::CInt(runtime::Variant(value)));
        if (name == "VisibleObjects") VisibleObjects(runtime::CInt(runtime::Variant(value)));
        if (name == "VariableGraphSort") VariableGraphSort(ToInt(value) != 0);
        if (name == "NetTimeVariable") yVars_->SetNetTimeVar(value);
      },
      [](const std::string& name, const std::string& value) {
        return "ChartProperties: Read problem of " + name + " Value=" + value;
      });

  readProperties(
      "GridProperties",
      [&](const std::string& name, const std::string& value) {
        if (name == "GridFilter") GridFilter(ToBool(value));
        if (name == "GridGrouping") GridGrouping(ToBool(value));
        if (name == "GridSummary") GridSummary(ToBool(value));
        if (name == "GridAutoWidth") GridAutoWidth(ToBool(value));
        if (name == "GridLayoutUsed") GridLayoutUsed(value);
      },
      [](const std::string& name, const std::string& value) {
        return "GridProperties: Read problem of " + name + " Value=" + value;
      });
}

}  // namespace plotpanel
