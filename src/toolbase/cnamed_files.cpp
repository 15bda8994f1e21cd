/*
 * Lists the files of an install subfolder in a combo box and translates between their labels and
 * file names. LoadFileNames stores the metadata and exclusions before LoadFiles runs, because the
 * filtering and labelling there depend on them. The resulting list is shared by the combo box and
 * both lookups. It is read from disk only while empty, so a later call with another folder or
 * extension shows the files already held.
 */
#include "toolbase/cnamed_files.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "toolbase/mfileutil.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNone = "<None>";

// The subfolder sDirName ("\" or "/" between names) of the install folder;
// nothing while no install folder is set or for a name that would leave it.
std::optional<fs::path> Subfolder(std::string_view sDirName) {
  const fs::path install = MUtility::AppInstallPath();
  if (install.empty()) return std::nullopt;
  if (sDirName.empty()) return install;
  try {
    const fs::path relative = runtime::MapWindowsPath(sDirName);
    // Joining an absolute path with "/" would replace the install folder instead of extending it.
    if (relative.is_absolute()) return std::nullopt;
    return install / relative;
  } catch (const runtime::ComError&) {
    return std::nullopt;
  }
}

// The file names of the folder, by name with letter case aside.
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  // With an error code the iterator does not throw: an unreadable folder gives no names, and an
  // error midway ends the list with those found so far. The status has its own code, so one file
  // that cannot be examined is skipped without ending the loop.
  std::error_code ec;
  for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    std::error_code statusError;
    if (entry->is_regular_file(statusError)) names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Names that differ only in case are ordered by their bytes, "A.txt" before "a.txt", so the
    // result does not depend on the order the directory gives.
    const int byLetters = runtime::StrComp(a, b, runtime::vbTextCompare);
    return byLetters != 0 ? byLetters < 0 : a < b;
  });
  return names;
}

}  // namespace

void CNamedFiles::LoadFileNames(runtime::ui::ComboBox* ctl, std::string_view sDirName, std::string_view sExtension,
                                std::shared_ptr<const NamedFileMetadata> nNamedFileMetadataA,
                                std::string_view sExclusionsA) {
  // The metadata is replaced at every call, even by null, while an empty exclusion text keeps the
  // earlier exclusions.
  metadata_ = std::move(nNamedFileMetadataA);
  if (!sExclusionsA.empty()) {
    exclusions_ = runtime::Split(sExclusionsA, ",");
    hasExclusions_ = true;
  }
  if (!ctl) return;
  if (files_.Count() == 0) LoadFiles(sDirName, sExtension);
  ctl->Clear();
  // This entry takes index 0 and is the one selected below; the files follow from index 1.
  ctl->AddItem(kNone);
  for (const auto& file : files_) ctl->AddItem(file->Label());
  ctl->ListIndex(0);
}

std::string CNamedFiles::LookupNameByLabel(std::string_view sLabel) const {
  const auto* file = files_.Item(sLabel);
  // A label that no file has is handed back unchanged, so the caller gets a text in every case.
  if (!file || !*file || (*file)->Name().empty()) return std::string(sLabel);
  return (*file)->Name();
}

std::string CNamedFiles::LookupLabelByName(std::string_view sName) const {
  // The list is keyed by label, so a name has to be searched for one by one. The match is
  // case-sensitive, and an unknown name gives an empty text.
  for (const auto& file : files_) {
    if (file->Name() == sName) return file->Label();
  }
  return {};
}

void CNamedFiles::LoadFiles(std::string_view sDirName, std::string_view sExtension) {
  const std::optional<fs::path> folder = Subfolder(sDirName);
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return;
  const std::string extension = runtime::LCase(sExtension);
  for (const std::string& name : FileNames(*folder)) {
    if (IsExcluded(name)) continue;
    // An empty extension lets every file through; otherwise the comparison ignores case.
    if (!extension.empty() && runtime::LCase(MFileUtil::PCFileExtensionName(name)) != extension) continue;
    auto file = std::make_shared<CNamedFile>();
    file->Initialize(name, LabelFor(name), sDirName);
    // The label becomes the key by which LookupNameByLabel finds the file.
    files_.Add(file, file->Label());
  }
}

// Compares whole file names, extension included, with case aside.
bool CNamedFiles::IsExcluded(std::string_view sName) const {
  if (!hasExclusions_) return false;
  const std::string name = runtime::LCase(sName);
  return std::any_of(exclusions_.begin(), exclusions_.end(),
                     [&](const std::string& excluded) { return runtime::LCase(excluded) == name; });
}

std::string CNamedFiles::LabelFor(std::string_view sName) const {
  // This check comes first because metadata_ may be null; a file without an entry is labelled with
  // its own name.
  if (!HasMetadata(sName)) return std::string(sName);
  return runtime::CStr(runtime::CallByName(*metadata_->Item(sName), "Label"));
}

bool CNamedFiles::HasMetadata(std::string_view sName) const {
  if (!metadata_) return false;
  const auto* item = metadata_->Item(sName);
  // An entry may be present and still hold a null object, which counts as no metadata.
  return item && *item;
}

}  // namespace toolbase
