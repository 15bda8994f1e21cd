// The workbook model's object types and the shared pointers callers hold
// them by ("Nothing" is an empty pointer).
#pragma once

#include <memory>

namespace spreadsheet {

// Naming these types without defining them lets headers refer to one another's classes through the
// pointer aliases without including each other, as Hyperlinks does when it takes a RangePtr. Code
// that creates an object or calls its members needs the header that defines it.
class Application;
class Areas;
class Borders;
class Font;
class Hyperlink;
class Hyperlinks;
class Interior;
class Name;
class Names;
class PageSetup;
class Range;
class Sheets;
class Style;
class Styles;
class Window;
class Workbook;
class Workbooks;
class Worksheet;
class WorksheetFunction;

using ApplicationPtr = std::shared_ptr<Application>;
using AreasPtr = std::shared_ptr<Areas>;
using BordersPtr = std::shared_ptr<Borders>;
using FontPtr = std::shared_ptr<Font>;
using HyperlinkPtr = std::shared_ptr<Hyperlink>;
using HyperlinksPtr = std::shared_ptr<Hyperlinks>;
using InteriorPtr = std::shared_ptr<Interior>;
using NamePtr = std::shared_ptr<Name>;
using NamesPtr = std::shared_ptr<Names>;
using PageSetupPtr = std::shared_ptr<PageSetup>;
using RangePtr = std::shared_ptr<Range>;
using SheetsPtr = std::shared_ptr<Sheets>;
using StylePtr = std::shared_ptr<Style>;
using StylesPtr = std::shared_ptr<Styles>;
using WindowPtr = std::shared_ptr<Window>;
using WorkbookPtr = std::shared_ptr<Workbook>;
using WorkbooksPtr = std::shared_ptr<Workbooks>;
using WorksheetPtr = std::shared_ptr<Worksheet>;
using WorksheetFunctionPtr = std::shared_ptr<WorksheetFunction>;

namespace internal {
// Names alone are enough for a public class to hold its state by unique_ptr, as Hyperlink does
// with LinkState; its destructor must then be defined where the struct is complete.
struct AppState;
struct BookState;
struct SheetState;
struct NameState;
struct LinkState;
struct LiveArea;
struct StyleState;
}  // namespace internal

}  // namespace spreadsheet
