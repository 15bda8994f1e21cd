// The enumerations the chart control publishes: the memory table's field
// types, the aggregate functions with their texts, and the value axes.
#pragma once

#include <cstdint>
#include <string_view>

namespace plotpanel {

// The field types of the memory table, numbered as published.
enum TxFieldType : int32_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
};

constexpr int32_t kFieldTypeCount = 38;

enum TxRVqFunction : int32_t {
  gfNA = 0,
  gfSum = 1,
  gfAvg = 2,
  gfMin = 3,
  gfMax = 4,
};

enum TxRVqAxis : int32_t {
  gaNA = 0,
  gaY1 = 1,
  gaY2 = 2,
  gaX = 3,
};

enum TxRVqChartMode : int32_t {
  ctVariable = 0,
  ctObject = 1,
  ctTime = 2,
  ctTopN = 3,
};

enum TxRVqView : int32_t {
  gwGraph = 0,
  gwTable = 1,
  gwBoth = 2,
  gwTableGroup = 3,
};

enum TxRVqRunMode : int32_t {
  ggAny = 0,
  ggChart = 1,
  ggTabular = 2,
};

// "Sum", "Avg", "Min", "Max"; the empty text for gfNA and any other value.
constexpr std::string_view FunctionText(int32_t function) noexcept {
  switch (function) {
    case gfSum: return "Sum";
    case gfAvg: return "Avg";
    case gfMin: return "Min";
    case gfMax: return "Max";
    default: return {};
  }
}

// The function a text names, exactly as written: an empty text is gfSum (the
// lists treat a missing function as a sum), any other unknown text gfNA.
constexpr TxRVqFunction FunctionOfText(std::string_view text) noexcept {
  if (text.empty() || text == "Sum") return gfSum;
  if (text == "Avg") return gfAvg;
  if (text == "Min") return gfMin;
  if (text == "Max") return gfMax;
  return gfNA;
}

}  // namespace plotpanel
