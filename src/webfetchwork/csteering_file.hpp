// CSteeringFile: the named settings of one steering file of a configuration
// report: the data files to fetch, the template and workbook names, the page
// and output settings and the number of the workbook macro to run. The
// configuration task fills it line by line by name (NVP), rewrites the data
// file fields with their local paths, and writes it into the configuration
// workbook's "Arguments" sheet.
//
//   CSteeringFile steering;
//   steering.NVP("PFDataFileName", runtime::Variant("job9/a.dat"));
//   steering.GetNVP("PFDataFileName");   // "job9/a.dat"
//   steering.RunMacro();                 // 0 until set
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

// The 59 text fields in interface order: the property and the name that NVP
// and GetNVP know it by (empty: not reachable by name).
#define NERIMO_STEERING_TEXT_FIELDS(X)                                                                             \
  X(CROrientation, "CROrientation")                                                                                \
  X(CRReduction, "CRReduction")                                                                                    \
  X(CRManRedRatio, "CRManRedRatio")                                                                                \
  X(CRUserDefinedMacro, "CRUserDefinedMacro")                                                                      \
  X(SteeringFile, "")                                                                                              \
  X(TaskId, "")                                                                                                    \
  X(PFTemplateName, "PFTemplateName")                                                                              \
  X(PFDataFilename, "PFDataFileName")                                                                              \
  X(CRSDataFile, "CRSDataFile")                                                                                    \
  X(NA_file1, "NA_file1")                                                                                          \
  X(NA_file2, "NA_file2")                                                                                          \
  X(NA_file3, "NA_file3")                                                                                          \
  X(NA_file4, "NA_file4")                                                                                          \
  X(NA_file5, "NA_file5")                                                                                          \
  X(NA_file6, "NA_file6")                                                                                          \
  X(NA_file7, "NA_file7")                                                                                          \
  X(NA_file8, "NA_file8")                                                                                          \
  X(NA_file9, "NA_file9")                                                                                          \
  X(NA_file10, "NA_file10")                                                                                        \
  X(NA_lab1, "NA_lab1")                                                                                            \
  X(NA_lab2, "NA_lab2")                                                                                            \
  X(NA_lab3, "NA_lab3")                                                                                            \
  X(NA_lab4, "NA_lab4")                                                                                            \
  X(NA_lab5, "NA_lab5")                                                                                            \
  X(NA_lab6, "NA_lab6")                                                                                            \
  X(NA_lab7, "NA_lab7")                                                                                            \
  X(NA_lab8, "NA_lab8")                                                                                            \
  X(NA_lab9, "NA_lab9")                                                                                            \
  X(NA_lab10, "NA_lab10")                                                                                          \
  X(CRPageZoom, "CRPageZoom")                                                                                      \
  X(CRFitToPagesTall, "CRFitToPagesTall")                                                                          \
  X(CRFitToPagesWide, "CRFitToPagesWide")                                                                          \
  X(CRPrint, "CRPrint")                                                                                            \
  X(CRScreen, "CRScreen")                                                                                          \
  X(CRSaveSheetDir, "CRSaveSheetDir")                                                                              \
  X(CRSaveSheetFile, "CRSaveSheetFile")                                                                            \
  X(CRSaveAsType, "CRSaveAsType")                                                                                  \
  X(CRInteractive, "CRInteractive")                                                                                \
  X(PFTemplate0, "PFTemplate0")                                                                                    \
  X(PFTemplate1, "PFTemplate1")                                                                                    \
  X(PFTemplate2, "PFTemplate2")                                                                                    \
  X(PFTemplate3, "PFTemplate3")                                                                                    \
  X(PFTemplate4, "PFTemplate4")                                                                                    \
  X(PFTemplate5, "PFTemplate5")                                                                                    \
  X(PFFrtech0, "PFFrtech0")                                                                                        \
  X(PFFrtech1, "PFFrtech1")                                                                                        \
  X(PFFrtech2, "PFFrtech2")                                                                                        \
  X(PFFrtech3, "PFFrtech3")                                                                                        \
  X(PFFrtech4, "PFFrtech4")                                                                                        \
  X(PFFrtech5, "PFFrtech5")                                                                                        \
  X(PFMcell1, "PFMcell1")                                                                                          \
  X(PFMcell2, "PFMcell2")                                                                                          \
  X(PFMcell3, "PFMcell3")                                                                                          \
  X(PFMcell4, "PFMcell4")                                                                                          \
  X(PFMcell5, "PFMcell5")                                                                                          \
  X(PFMcell6, "PFMcell6")                                                                                          \
  X(PFWorkbookName, "PFWorkbookName")                                                                              \
  X(PFBrindleTemplate, "PFBrindleTemplate")                                                                        \
  X(PFBrindleWorkbook, "PFBrindleWorkbook")

namespace webfetchwork {

// The text fields come from one list, NERIMO_STEERING_TEXT_FIELDS, which is expanded into the
// enum, the accessors and the name table of NVP and GetNVP, so a field cannot have one without the
// others. A new row with a name also needs that name among toolbase::kConfigArgumentNames, or the
// static_assert beside the table stops the build; a row with an empty name does not. The three
// numbers stand outside the list and differ in reach: InstanceID has no name, RunMacro can be set
// by name but not read, and NA_numfiles can be both set and read by name.
class CSteeringFile : public runtime::Object {
public:
  // A field's value is its position in the list and at the same time its index in text_:
  // CROrientation is 0, SteeringFile 4, PFDataFilename 7 and PFBrindleWorkbook 58. Count must stay
  // last, since it then equals the number of fields, 59, and sizes the array. It is not a field
  // itself, and passing it to Text would index past the end. Moving a row renumbers the fields
  // after it, so the numbers are no lasting identifiers.
  enum class TextField {
// Takes the second argument without using it, because the list hands two to whatever macro it is
// given. The comma after the last field is what lets Count follow.
#define NERIMO_STEERING_ENUM(name, byName) name,
    NERIMO_STEERING_TEXT_FIELDS(NERIMO_STEERING_ENUM)
#undef NERIMO_STEERING_ENUM
        Count
  };

// Makes a getter and a setter named after the property, so PFDataFilename("a.dat") becomes
// Text(TextField::PFDataFilename, "a.dat") even though NVP knows the same field as
// "PFDataFileName". The setter goes through Text and not straight to the array, otherwise
// CRSaveSheetFile would be stored uncleaned when set by property. The getter returns a reference
// into the record: it shows later changes of the field and must not be kept longer than the record
// lives.
#define NERIMO_STEERING_ACCESSORS(name, byName)                                                              \
  const std::string& name() const noexcept { return text_[static_cast<size_t>(TextField::name)]; } \
  void name(std::string_view value) { Text(TextField::name, value); }
  // Gives two overloads per row, 118 functions for 59 fields. The expansion has to stand in the
  // public part and before the #undef.
  NERIMO_STEERING_TEXT_FIELDS(NERIMO_STEERING_ACCESSORS)
#undef NERIMO_STEERING_ACCESSORS

  int32_t InstanceID() const noexcept { return instanceId_; }
  // Neither NVP nor GetNVP knows this number, so an "InstanceID" line in a steering file changes
  // nothing and the owner of the record has to set it here.
  void InstanceID(int32_t value) noexcept { instanceId_ = value; }
  // The way to read the macro number, as GetNVP("RunMacro") answers "".
  int32_t RunMacro() const noexcept { return runMacro_; }
  // Stores the number as given. NVP is stricter: it puts a "0" in front of the text, so "-1"
  // becomes "0-1", which is reported and not stored.
  void RunMacro(int32_t value) noexcept { runMacro_ = value; }
  int32_t NA_numfiles() const noexcept { return naNumfiles_; }
  // Takes the number unchecked, negative ones included, and GetNVP("NA_numfiles") then gives it
  // back as text: 12 is read as "12".
  void NA_numfiles(int32_t value) noexcept { naNumfiles_ = value; }

  // `field` must be one of the listed fields, as the index is not checked. The reference stays
  // tied to this record, so copy the text if it has to survive the next change of the field.
  const std::string& Text(TextField field) const noexcept { return text_[static_cast<size_t>(field)]; }
  // Every let goes here: CRSaveSheetFile is stored as a valid workbook name,
  // however it is set.
  void Text(TextField field, std::string_view value);

  // Sets the field known by `sItem` (exact case); an unknown name changes
  // nothing. A value that does not convert is reported (CriticalError and a
  // Critical log entry) and leaves the field as it was.
  void NVP(std::string_view sItem, const runtime::Variant& vValue);
  // The text of the field known by `sWhich`; "" for RunMacro and unknown
  // names.
  std::string GetNVP(std::string_view sWhich) const;

private:
  // Indexed by TextField. The strings start empty, and a field never set cannot be told from one
  // set to "". Write through Text so that the rule for CRSaveSheetFile holds.
  std::array<std::string, static_cast<size_t>(TextField::Count)> text_;
  int32_t instanceId_ = 0;
  // 0 means not set, but NVP also stores 0 for an empty value, so the two cases look the same
  // afterwards.
  int32_t runMacro_ = 0;
  // Kept as a number and not among the text fields, which is why NVP and GetNVP handle its name
  // before they search the table. It is not derived from the NA_file fields: setting those leaves
  // it as it is.
  int32_t naNumfiles_ = 0;
};

}  // namespace webfetchwork
