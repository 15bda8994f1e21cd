// The cells of the "Arguments" sheet of the configuration macro workbook, in
// the order the engine fills them: each is the defined name of its cell and
// the by-name field of a steering file. The engine writes them and the macro
// workbook defines them, so both read this one list.
#pragma once

#include <array>
#include <string_view>

namespace toolbase {

inline constexpr std::array<std::string_view, 58> kConfigArgumentNames = {
    "PFTemplateName",  "PFDataFileName",    "CRSDataFile",       "NA_numfiles",      "NA_file1",       "NA_file2",
    "NA_file3",        "NA_file4",          "NA_file5",          "NA_file6",         "NA_file7",       "NA_file8",
    "NA_file9",        "NA_file10",         "NA_lab1",           "NA_lab2",          "NA_lab3",        "NA_lab4",
    "NA_lab5",         "NA_lab6",           "NA_lab7",           "NA_lab8",          "NA_lab9",        "NA_lab10",
    "CRPageZoom",      "CRFitToPagesTall",  "CRFitToPagesWide",  "CRPrint",          "CRScreen",       "CRSaveSheetDir",
    "CRSaveSheetFile", "CRSaveAsType",      "CRInteractive",     "PFTemplate0",      "PFTemplate1",    "PFTemplate2",
    "PFTemplate3",     "PFTemplate4",       "PFTemplate5",       "PFFrtech0",        "PFFrtech1",      "PFFrtech2",
    "PFFrtech3",       "PFFrtech4",         "PFFrtech5",         "PFMcell1",         "PFMcell2",       "PFMcell3",
    "PFMcell4",        "PFMcell5",          "PFMcell6",          "PFWorkbookName",   "PFBrindleTemplate",
    "PFBrindleWorkbook", "CROrientation",   "CRReduction",       "CRManRedRatio",    "CRUserDefinedMacro",
};

}  // namespace toolbase
