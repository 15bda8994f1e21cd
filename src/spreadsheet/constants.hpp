// The spreadsheet application's constants that callers pass and read, with
// the application's own values, and the sheet's limits.
#pragma once

#include <cstdint>

namespace spreadsheet {

inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxColumns = 16384;
inline constexpr int32_t kMaxCellChars = 32767;
inline constexpr int32_t kMaxNameChars = 255;
inline constexpr int32_t kMaxSheetNameChars = 31;
inline constexpr double kStandardColumnWidth = 8.43;
inline constexpr double kStandardRowHeight = 12.75;

// Several of the application's enumerations share this value.
inline constexpr int32_t xlNone = -4142;

enum XlPasteType : int32_t { xlPasteAll = -4104, xlPasteValues = -4163, xlPasteFormats = -4122 };
enum XlInsertShiftDirection : int32_t { xlShiftDown = -4121, xlShiftToRight = -4161 };
enum XlFindLookIn : int32_t { xlValues = -4163, xlFormulas = -4123 };
enum XlLookAt : int32_t { xlWhole = 1, xlPart = 2 };
enum XlSearchOrder : int32_t { xlByRows = 1, xlByColumns = 2 };
enum XlSearchDirection : int32_t { xlNext = 1, xlPrevious = 2 };
enum XlSortOrder : int32_t { xlAscending = 1, xlDescending = 2 };
enum XlYesNoGuess : int32_t { xlGuess = 0, xlYes = 1, xlNo = 2 };
enum XlSortOrientation : int32_t { xlTopToBottom = 1, xlLeftToRight = 2 };
enum XlPageOrientation : int32_t { xlPortrait = 1, xlLandscape = 2 };
enum XlHAlign : int32_t { xlHAlignGeneral = 1, xlHAlignLeft = -4131, xlHAlignCenter = -4108, xlHAlignRight = -4152 };
enum XlLineStyle : int32_t { xlContinuous = 1 };
enum XlWindowState : int32_t { xlMaximized = -4137, xlMinimized = -4140, xlNormal = -4143 };

// Save formats. The workbook (.xlsx) family is written by the workbook file
// writer; the text formats here.
enum XlFileFormat : int32_t {
  xlWorkbookNormal = -4143,
  xlCurrentPlatformText = -4158,
  xlTextWindows = 20,
  xlCSVWindows = 23,
  xlTextPrinter = 36,
  xlExcel5 = 39,
  xlExcel9795 = 43,
  xlOpenXMLWorkbook = 51,
  xlExcel8 = 56,
};

// RGB as the application writes colours: red + green * 256 + blue * 65536.
constexpr int32_t RGB(int32_t red, int32_t green, int32_t blue) { return red + green * 256 + blue * 65536; }

}  // namespace spreadsheet
