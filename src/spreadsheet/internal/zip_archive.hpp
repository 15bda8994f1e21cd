// A zip archive as the workbook files need it: members read whole, with the
// inflated size capped per member and in total (an archive may announce, or
// inflate to, far more than it holds), and members replaced in place.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

struct zip;

namespace spreadsheet::internal {

inline constexpr size_t kDefaultInflateCap = size_t{512} << 20;

class ZipArchive {
public:
  // Opens an archive file or bytes in memory; 1004 from `source` when it is
  // no archive.
  ZipArchive(const std::string& path, std::string_view source, size_t cap = kDefaultInflateCap);
  ZipArchive(std::string_view bytes, std::string_view source, size_t cap = kDefaultInflateCap);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool Has(const std::string& name) const;
  // The member's bytes; 1004 naming it when missing, broken or beyond the caps.
  std::string Read(const std::string& name);
  // Replaces (or adds) a member; written by Commit.
  void Replace(const std::string& name, std::string bytes);
  void Commit();

private:
  zip* archive_ = nullptr;
  std::string path_;
  std::string_view source_;
  size_t cap_;
  size_t inflated_ = 0;
  std::list<std::string> pending_;  // replaced members' bytes, kept until Commit
};

}  // namespace spreadsheet::internal
