// Portable export and the two-step import: preview (choose, read, validate, keep pending) and
// confirm (safety copy, then every row replaced in one transaction).

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>
#include <optional>
#include <streambuf>

#include "app/backups.hpp"
#include "app/file_beside.hpp"
#include "app/handles.hpp"
#include "app/replace_data.hpp"
#include "store/change_queries.hpp"

namespace hb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTimerExists = "Stop your timer before importing a backup.";
// The preview's file no longer holds what the preview showed.
constexpr const char* kChangedSincePreview =
    "The backup file changed after it was chosen. Choose it again.";

// The file's bytes for the parser, read in blocks and never more than the limit plus one
// byte: a file that grew after its size was read is still held to the limit.
class BoundedFileBuffer : public std::streambuf {
 public:
  BoundedFileBuffer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  bool tooLarge() const { return tooLarge_; }
  // A read error, which ends the stream like its end.
  const std::optional<Error>& error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (tooLarge_ || error_) return traits_type::eof();
    for (;;) {
      const ssize_t n = ::read(fd_, block_.data(), block_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = osError("read", path_, errno).error();
        return traits_type::eof();
      }
      if (n == 0) return traits_type::eof();
      total_ += n;
      if (total_ > kPortableMaxBytes) {
        tooLarge_ = true;
        return traits_type::eof();
      }
      setg(block_.data(), block_.data(), block_.data() + n);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  int fd_;
  std::string path_;
  std::array<char, 1 << 16> block_{};
  int64_t total_ = 0;
  bool tooLarge_ = false;
  std::optional<Error> error_;
};

// Reads the open file from its start as a stream through `read`, which gets an istream; the
// size limit is applied to what is actually read, so a file that grew since its size was
// taken is still held to it.
template <typename Read>
auto readPortableStream(int fd, const std::string& path, Read read) -> decltype(read(
    std::declval<std::istream&>())) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return osError("read", path, errno);
  BoundedFileBuffer buffer(fd, path);
  std::istream in(&buffer);
  auto result = read(in);
  if (buffer.tooLarge()) return fail(ErrorKind::Invalid, kPortableTooLargeMessage);
  if (buffer.error()) return std::unexpected(*buffer.error());
  return result;
}

}  // namespace

Result<std::string> App::ExportPortable() {
  auto target =
      HB_TRY(state_->saveFile("Export Hourbeacon backup", "hourbeacon-backup.json", "*.json"));
  if (target.empty()) return std::string();
  PortableData doc;
  auto settings = HB_TRY(GetSettings());
  auto projects = HB_TRY(ListProjects(true));
  auto entries = HB_TRY(state_->queryEntries("", 0));
  doc.format = kPortableFormat;
  doc.version = kPortableVersion;
  doc.exportedAt = timestamp(state_->now());
  doc.settings = std::move(settings);
  doc.projects = std::move(projects);
  doc.entries = std::move(entries);
  HB_TRY(writeFileBeside(target, encodePortable(doc), "create",
                         unfinishedFilesDirectory(state_->path()), true));
  return target;
}

Result<ImportPreview> App::PreviewPortableImport() {
  CancelPortableImport();
  Result<std::string> chosen = std::string();
  if (state_->desktop_)
    chosen = state_->desktop_->openFileDialog(OpenDialogOptions{
        "Choose a Hourbeacon backup", {FileFilter{"Hourbeacon backup (*.json)", {"*.json"}}}});
  if (!chosen) return std::unexpected(chosen.error());
  if (chosen->empty()) return ImportPreview{};
  // Checked as a stream, entry by entry, without keeping the entries: the file is read again
  // when the import is confirmed.
  auto file = std::make_shared<UniqueFd>(::open(chosen->c_str(), O_RDONLY | O_CLOEXEC));
  if (!*file) return osError("open", *chosen, errno);
  struct stat st{};
  if (::fstat(file->get(), &st) != 0) return osError("stat", *chosen, errno);
  if (st.st_size > kPortableMaxBytes) return fail(ErrorKind::Invalid, kPortableTooLargeMessage);
  const auto counts = HB_TRY(readPortableStream(file->get(), *chosen, checkPortable));
  ImportPreview preview{true, counts.projects, counts.entries, counts.globalRateCents};
  std::lock_guard lock(state_->pendingImportMu_);
  state_->pendingImport_ =
      State::PendingImport{std::move(file), *chosen, st.st_size, st.st_mtim, counts};
  return preview;
}

void App::CancelPortableImport() {
  std::lock_guard lock(state_->pendingImportMu_);
  state_->pendingImport_.reset();
}

Result<std::string> App::ConfirmPortableImport() {
  std::optional<State::PendingImport> pending;
  {
    std::lock_guard lock(state_->pendingImportMu_);
    pending.swap(state_->pendingImport_);
  }
  if (!pending) return fail(ErrorKind::Conflict, "Choose a backup file first.");
  {
    auto s = state_->conn();
    HB_TRY(requireNoTimer(*s, kTimerExists));
  }
  // The previewed file, unchanged: the same size and modification time, and the same counts.
  struct stat st{};
  if (::fstat(pending->file->get(), &st) != 0) return osError("stat", pending->path, errno);
  if (st.st_size != pending->size || st.st_mtim.tv_sec != pending->modified.tv_sec ||
      st.st_mtim.tv_nsec != pending->modified.tv_nsec)
    return fail(ErrorKind::Conflict, kChangedSincePreview);
  auto doc = HB_TRY(readPortableStream(pending->file->get(), pending->path,
                                       [](std::istream& in) { return decodePortable(in); }));
  HB_TRY(validatePortableData(doc));
  if (static_cast<int64_t>(doc.projects.size()) != pending->counts.projects ||
      static_cast<int64_t>(doc.entries.size()) != pending->counts.entries ||
      doc.settings.globalRateCents != pending->counts.globalRateCents)
    return fail(ErrorKind::Conflict, kChangedSincePreview);
  // As a restore: no timer change between the timer test and the commit. The lock is taken
  // only now so that reading a large document does not hold the timer up; a timer started
  // meanwhile is refused here, before the safety copy.
  std::lock_guard timerLock(state_->timerMu_);
  {
    auto s = state_->conn();
    HB_TRY(requireNoTimer(*s, kTimerExists));
  }
  const std::string dir = state_->backupDirectory();
  HB_TRY(makeBackupFolder(dir));
  const std::string safety =
      (fs::path(dir) / backupFileName(BackupKind::BeforeImport, state_->now())).string();
  {
    // The connection is held from before the safety copy until the swap has committed, so
    // every write acknowledged meanwhile is in the copy or lands after the swap.
    std::lock_guard writes(state_->backupWriteMu_);
    auto s = state_->conn();
    if (auto r = state_->writeVerifiedSnapshotHeld(*s, safety); !r)
      return wrap("create safety backup before import", r.error());
    HB_TRY(replaceAllData(*state_, *s, kTimerExists, doc.settings, doc.projects, doc.entries,
                          store::change::kByImport));
  }
  log(fmt::format("portable.import done projects={} entries={}", doc.projects.size(),
                  doc.entries.size()));
  return fmt::format("Imported {} projects and {} entries", doc.projects.size(),
                     doc.entries.size());
}

}  // namespace hb
