// The default printer of a program of the suite, chosen by the environment:
//
//   NERIMO_PRINTER=folder:DIR   each ended document becomes a new text file in DIR
//   NERIMO_PRINTER=NAME         each ended document goes to the CUPS destination NAME (`lp -d NAME`)
//   unset or empty              `lp`'s default destination, when `lpstat -d` names one; else no printer
//
// A program calls InstallSystemPrinter() once at start; from then on its
// thread's CurrentWindowSystem().DefaultPrinter() is that printer (error 484
// as before when there is none).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/window_system.hpp"

namespace runtime::ui {

// A document is its print items, one line each, a page break being the "\f"
// that starts an item; a CR LF inside an item is a line end too. Its text
// has LF line ends and is UTF-8, as printed.
std::string DocumentText(const std::vector<std::string>& items);

// Writes each ended document into `folder` (created when missing) as a new
// file "print-<UTC date>T<UTC time>-<process id>-<number>.txt", the number
// counting up from 0001 within the process: names in printing order within a
// second, and never another file's (created exclusively; a name taken already
// moves on to the next number). Its device name is "folder:" and the folder.
class FolderPrinter : public LetterPrinter {
public:
  explicit FolderPrinter(std::filesystem::path folder);
  std::string DeviceName() const override;

protected:
  // Raises 75 when the file cannot be written.
  void Deliver(std::vector<std::string> items) override;

private:
  std::filesystem::path folder_;
};

// Prints each ended document on a CUPS destination: `lp -d <destination>`
// with the document's text on its standard input ("-o landscape" added when
// the page is turned). An `lp` that fails or is missing raises 482 with its
// words.
class CupsPrinter : public LetterPrinter {
public:
  explicit CupsPrinter(std::string destination) : destination_(std::move(destination)) {}
  std::string DeviceName() const override { return destination_; }

protected:
  void Deliver(std::vector<std::string> items) override;

private:
  std::string destination_;
};

// The printer the environment chooses (above); empty when there is none.
std::unique_ptr<Printer> OpenSystemPrinter();

// Makes OpenSystemPrinter's printer the default printer of the calling
// thread's window system, which keeps its other pieces; without one, its own
// default printer stays. The printer is looked up when first wanted.
void InstallSystemPrinter();

}  // namespace runtime::ui
