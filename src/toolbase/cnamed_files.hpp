// The files of one install subfolder shown under readable labels in a combo
// box, with the way back from a label to the file name:
//
//   CNamedFiles templates;
//   templates.LoadFileNames(&combo, "Templates", "xml", labels, "default.xml");
//   ... the user picks an entry ...
//   const std::string file = templates.LookupNameByLabel(combo.Text());   // "<None>" stays "<None>"
//
// The folder is read once, by the first LoadFileNames call that reaches a
// combo box while the list is empty; later calls only refill the control.
// Files are taken in the order of their names, letter case aside.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/controls.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "toolbase/cnamed_file.hpp"

namespace toolbase {

// The caller's labels for files: objects with a text property Label, keyed
// by file name.
using NamedFileMetadata = runtime::KeyedCollection<std::shared_ptr<runtime::Object>>;

class CNamedFiles : public runtime::Object {
public:
  // Keeps the metadata and (when sExclusionsA is not empty) the
  // comma-separated names to leave out, blanks included; then, for a combo
  // box, reads the subfolder sDirName of the install folder (files whose
  // extension is sExtension, letter case aside; all files for "") unless the
  // list is filled already, and fills the box with "<None>" and the labels,
  // "<None>" selected. Two files under the same label (letter case aside)
  // raise 457; the files before it stay listed and the box is not refilled.
  void LoadFileNames(runtime::ui::ComboBox* ctl, std::string_view sDirName, std::string_view sExtension,
                     std::shared_ptr<const NamedFileMetadata> nNamedFileMetadataA = nullptr,
                     std::string_view sExclusionsA = {});

  // The file name listed under sLabel (letter case aside); sLabel itself when
  // there is none.
  std::string LookupNameByLabel(std::string_view sLabel) const;
  // The label of the first file named exactly sName; "" when there is none.
  std::string LookupLabelByName(std::string_view sName) const;

private:
  void LoadFiles(std::string_view sDirName, std::string_view sExtension);
  bool IsExcluded(std::string_view sName) const;
  std::string LabelFor(std::string_view sName) const;
  bool HasMetadata(std::string_view sName) const;

  runtime::KeyedCollection<std::shared_ptr<CNamedFile>> files_;
  std::shared_ptr<const NamedFileMetadata> metadata_;
  std::vector<std::string> exclusions_;
  bool hasExclusions_ = false;
};

}  // namespace toolbase
