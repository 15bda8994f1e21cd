// Names that come from outside (the data server, a report block, a steering
// file) become files only through here: one plain name inside a folder the
// caller chose, made new, never through a link and never over a file that is
// there. Every file a user receives (workbooks, kept texts, raw and data
// files, printed pages) is made here too, as any program's output: mode 0666
// less the user's umask, which the kernel applies. Private state is 0600.
//
//   runtime::NewFile kept = runtime::CreateNewFile("C:\\Out", block.FileName, ".txt");
//   // kept.path == ".../drive_c/Out/Cells.txt", or ".../Cells-1.txt" when taken
#pragma once

#include <limits.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/descriptor.hpp"

namespace runtime {

// The bytes a plain name keeps at most: with the longest counter a taken
// name gets ("-" and a long) and the longest extension of an output
// (".xlsx", "0.mif") it still fits in a file name (NAME_MAX).
inline constexpr size_t kPlainNameBytes = NAME_MAX - 20 - 5;

// `name` as one plain file name: "\", "/", ":" and control characters become
// "_", blanks at both ends go, and a name of dots alone ("", ".", "..") is
// "_". A name longer than kPlainNameBytes is cut between two characters
// (UTF-8) to fit, and the cut is told to the NameCutLog. Any other text stays
// as it was, so names already clean keep their text.
std::string PlainName(std::string_view name);
// True when `plain`, PlainName(name), changed nothing in `name` but its length.
bool OnlyCut(std::string_view name, std::string_view plain);

// Where PlainName tells of a name it cut: the name as given, the name made.
// A program sets it once, to its own log; unset, a cut is not told.
using NameCutLog = void (*)(std::string_view given, std::string_view made);
void SetNameCutLog(NameCutLog log);

struct NewFile {
  std::filesystem::path path;
  Descriptor file;  // open for writing
};

// Creates, in `folder` (a system path, mapped by LocalPath with its links
// resolved), the file PlainName(name) + extension; when that name is taken,
// name + repeatMark + "1" + extension, then "2", ... . The file is made as an
// output with O_EXCL|O_NOFOLLOW (CreateOutputFile), so nothing there is
// replaced or written through a link. Raises 76 for a missing folder, 75 for
// a folder that resolves outside its drive or a file that cannot be made.
NewFile CreateNewFile(std::string_view folder, std::string_view name, std::string_view extension,
                      std::string_view repeatMark = "-");

// Moves the file `from` to a new name in `folder` as CreateNewFile chooses it
// (the moved file keeps its contents; renamed it keeps its mode, copied to
// another file system it is a new output); the path it got. Nothing is
// replaced: on failure the file stays where it was, as it was, and the error
// is raised (75, or CreateNewFile's). A link at `from` is not moved; a FIFO
// is renamed without waiting for a writer, never copied.
std::filesystem::path MoveToNewFile(const std::filesystem::path& from, std::string_view folder, std::string_view name,
                                    std::string_view extension, std::string_view repeatMark = "-");

// Opens the file at `local` for writing from its start, creating it private
// when missing; never through a link at its last name, never waiting on a
// FIFO there (ENXIO without a reader). -1 with errno set.
int OpenPrivateForWriting(const std::filesystem::path& local);
// The same for a file the user receives: created as an output when missing.
int OpenOutputForWriting(const std::filesystem::path& local);

// Creates the new file `local` for writing as an output, never through a
// link; -1 with errno set (EEXIST when the name is taken).
int CreateOutputFile(const std::filesystem::path& local);
// Creates a new output file beside `target` ("." + its name + a random
// ending), to be written and then renamed over `target`; its path goes to
// `temporary`. -1 with errno set.
int CreateOutputBeside(const std::filesystem::path& target, std::string& temporary);
// Removes the files CreateOutputBeside made beside `target` that are still
// there: their writer ended before it renamed them.
void RemoveTemporariesBeside(const std::filesystem::path& target);

}  // namespace runtime
