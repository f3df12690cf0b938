// Temporaries beside chosen targets, noted in the data folder until they are finished.

#include "app/file_beside.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/ids.hpp"
#include "report/csv.hpp"

namespace hb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kSuffixLength = 6;

// Whether the name ends in ".tmp-" and six letters or digits, as create makes them.
bool isTemporaryName(std::string_view name) {
  if (name.size() <= kTemporaryMark.size() + kSuffixLength) return false;
  const std::string_view suffix = name.substr(name.size() - kSuffixLength);
  for (char c : suffix)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return name.substr(0, name.size() - kSuffixLength).ends_with(kTemporaryMark);
}

}  // namespace

std::string unfinishedFilesDirectory(const std::string& databasePath) {
  return (fs::path(databasePath).parent_path() / "unfinished-files").string();
}

Result<FileBeside> FileBeside::create(const std::string& path, std::string_view op,
                                      const std::string& notesDir, bool renameNamesTemporary) {
  FileBeside file;
  file.path_ = path;
  file.renameNamesTemporary_ = renameNamesTemporary;
  file.notesDir_ = notesDir;
  for (int attempt = 0;; ++attempt) {
    // The folder is removed whenever it is left empty (so that it is not there at all
    // between exports); another export may do so between these two steps, hence the loop.
    if (::mkdir(notesDir.c_str(), 0700) != 0 && errno != EEXIST)
      return osError("mkdir", notesDir, errno);
    // The name comes from a fresh identifier, so the note can be written before the file
    // exists: no moment holds a temporary that no note names.
    const std::string id = HB_TRY(newID());
    std::string suffix;
    for (char c : id)
      if (std::isalnum(static_cast<unsigned char>(c)) && suffix.size() < kSuffixLength) suffix += c;
    file.tmp_ = path + std::string(kTemporaryMark) + suffix;
    const std::string note = (fs::path(notesDir) / id).string();
    if (::symlink(file.tmp_.c_str(), note.c_str()) != 0) {
      const int err = errno;
      if ((err == ENOENT || err == EEXIST) && attempt < 16) continue;
      file.tmp_.clear();
      return osError(op, path, err);
    }
    file.note_ = note;
    file.fd_ = ::open(file.tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file.fd_ >= 0) return file;
    const int err = errno;
    file.tmp_.clear();  // another file's name: not ours to remove
    file.discard();
    if (err != EEXIST || attempt >= 16) return osError(op, path, err);
  }
}

FileBeside::FileBeside(FileBeside&& other) noexcept
    : path_(std::move(other.path_)),
      notesDir_(std::move(other.notesDir_)),
      tmp_(std::move(other.tmp_)),
      note_(std::move(other.note_)),
      fd_(other.fd_),
      renameNamesTemporary_(other.renameNamesTemporary_) {
  other.fd_ = -1;
  other.tmp_.clear();
  other.note_.clear();
}

FileBeside::~FileBeside() { discard(); }

void FileBeside::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
  if (!note_.empty()) {
    ::unlink(note_.c_str());
    ::rmdir(notesDir_.c_str());  // only when empty: another export may still be noted there
  }
  note_.clear();
}

Status FileBeside::finish(Status written) {
  if (written && ::fsync(fd_) != 0) written = osError("write", path_, errno);
  if (::close(fd_) != 0 && written) written = osError("write", path_, errno);
  fd_ = -1;
  if (written && ::rename(tmp_.c_str(), path_.c_str()) != 0)
    written = osError("rename", renameNamesTemporary_ ? tmp_ + " " + path_ : path_, errno);
  if (written) tmp_.clear();  // now the target itself
  discard();
  return written;
}

Status writeFileBeside(const std::string& path, std::string_view bytes, std::string_view op,
                       const std::string& notesDir, bool renameNamesTemporary) {
  auto file = HB_TRY(FileBeside::create(path, op, notesDir, renameNamesTemporary));
  Status written;
  if (int err = writeFully(file.fd(), bytes); err != 0) written = osError("write", path, err);
  return file.finish(std::move(written));
}

Result<std::vector<std::string>> removeUnfinishedFiles(const std::string& notesDir) {
  std::vector<std::string> removed;
  std::error_code ec;
  fs::directory_iterator it(notesDir, ec);
  if (ec == std::errc::no_such_file_or_directory) return removed;
  if (ec) return fail(ErrorKind::Internal, fmt::format("read {}: {}", notesDir, ec.message()));
  for (const auto& note : it) {
    const fs::path target = fs::read_symlink(note.path(), ec);
    if (!ec && isTemporaryName(target.filename().string())) {
      struct stat st{};
      // Only a regular file of this user: the note is all this process trusts.
      if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
          ::unlink(target.c_str()) == 0)
        removed.push_back(target.string());
    }
    ::unlink(note.path().c_str());
  }
  ::rmdir(notesDir.c_str());
  return removed;
}

}  // namespace hb
