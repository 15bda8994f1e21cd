#include "spreadsheet/internal/zip_archive.hpp"

#include <sys/random.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "spreadsheet/sheet_error.hpp"

namespace spreadsheet::internal {

ZipArchive::ZipArchive(const std::string& path, std::string_view source, size_t cap)
    : path_(path), source_(source), cap_(cap) {
  int error = 0;
  archive_ = zip_open(path.c_str(), 0, &error);
  if (archive_ == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    const std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    RaiseAppError(source, "'" + path + "' is no readable workbook file: " + why);
  }
}

ZipArchive::ZipArchive(std::string_view bytes, std::string_view source, size_t cap)
    : path_("(bytes)"), source_(source), cap_(cap) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (src != nullptr) archive_ = zip_open_from_source(src, ZIP_RDONLY, &error);
  const std::string why = zip_error_strerror(&error);
  zip_error_fini(&error);
  if (archive_ == nullptr) {
    if (src != nullptr) zip_source_free(src);
    RaiseAppError(source, "The bytes are no readable workbook file: " + why);
  }
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipArchive::Has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), 0) >= 0; }

std::string ZipArchive::Read(const std::string& name) {
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
  if (index < 0) RaiseAppError(source_, "The part '" + name + "' is missing from '" + path_ + "'");
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    RaiseAppError(source_, "The part '" + name + "' of '" + path_ + "' cannot be read: " + zip_strerror(archive_));
  }
  // The announced size is not trusted: it only sizes the first buffer, never
  // beyond the cap nor beyond what the compressed bytes can inflate to, and
  // reading stops at the cap whatever it says. Reading straight into the
  // buffer spares a copy and the regrowth of a large part.
  constexpr zip_uint64_t kMostDeflateRatio = 1032;
  constexpr size_t kFirstChunk = 65536;
  size_t guess = kFirstChunk;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      (stat.valid & ZIP_STAT_COMP_SIZE)) {
    guess = static_cast<size_t>(std::min(stat.size, stat.comp_size * kMostDeflateRatio + kFirstChunk));
  }
  std::string bytes;
  size_t size = 0;
  // One byte past the cap is enough to see it passed.
  bytes.resize(std::min(guess, cap_ - inflated_) + 1);
  for (;;) {
    if (size == bytes.size()) bytes.resize(size + std::min(std::max(size, kFirstChunk), cap_ - inflated_ + 1));
    const zip_int64_t got = zip_fread(file, bytes.data() + size, bytes.size() - size);
    if (got < 0) {
      const std::string why = zip_error_strerror(zip_file_get_error(file));
      zip_fclose(file);
      RaiseAppError(source_, "The part '" + name + "' of '" + path_ + "' cannot be read: " + why);
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
    inflated_ += static_cast<size_t>(got);
    if (inflated_ > cap_) {
      zip_fclose(file);
      RaiseAppError(
          source_, "The part '" + name + "' of '" + path_ + "' inflates beyond " + std::to_string(cap_ >> 20) + " MiB");
    }
  }
  bytes.resize(size);
  zip_fclose(file);
  return bytes;
}

void ZipArchive::Replace(const std::string& name, std::string bytes) {
  pending_.push_back(std::move(bytes));
  const std::string& kept = pending_.back();
  zip_source_t* src = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (src == nullptr || zip_file_add(archive_, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    if (src != nullptr) zip_source_free(src);
    RaiseAppError(source_, "The part '" + name + "' of '" + path_ + "' cannot be replaced: " + zip_strerror(archive_));
  }
}

void ZipArchive::Commit() {
  if (zip_close(archive_) != 0) {
    const std::string why = zip_strerror(archive_);
    RaiseAppError(source_, "'" + path_ + "' could not be written: " + why);
  }
  archive_ = nullptr;
}

}  // namespace spreadsheet::internal

// libzip names the file it rewrites an archive into from its secure random
// source, which is OpenSSL's: the first call loads and sets up all of that
// library (milliseconds, and megabytes of a saving program's memory) for the
// four bytes of a file name. Its calls come here instead, to the kernel's
// source, which is as good.
extern "C" bool zip_secure_random(uint8_t* buffer, uint16_t length) {
  for (uint16_t got = 0; got < length;) {
    const ssize_t n = ::getrandom(buffer + got, length - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got = static_cast<uint16_t>(got + n);
  }
  return true;
}
