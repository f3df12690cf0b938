// Portable export and the two-step import: preview (choose, read, validate, keep pending) and
// confirm (safety copy, then every row replaced in one transaction).

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/backups.hpp"
#include "app/handles.hpp"
#include "app/replace_data.hpp"

namespace hb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTimerExists = "Stop your timer before importing a backup.";

std::unexpected<Error> osError(std::string_view op, const std::string& path, int err) {
  return fail(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("write", path, errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Writes the file owner-only and replaces the target only once it is complete: a failure part
// way leaves any earlier file at that path as it was and no partial file beside it.
Status writeOwnerOnlyFile(const std::string& path, std::string_view data) {
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());  // 0600 and O_EXCL
  if (fd < 0) return osError("create", path, errno);
  Status written = writeAll(fd, data, tmp);
  if (written && ::fsync(fd) != 0) written = osError("sync", tmp, errno);
  if (::close(fd) != 0 && written) written = osError("close", tmp, errno);
  if (written && ::rename(tmp.c_str(), path.c_str()) != 0)
    written = osError("rename", tmp + " " + path, errno);
  if (!written) ::unlink(tmp.c_str());
  return written;
}

// The whole file, refused by its size before a byte of it is read.
Result<std::string> readBoundedFile(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return osError("open", path, errno);
  const int fd = file.get();
  struct stat st{};
  if (::fstat(fd, &st) != 0) return osError("stat", path, errno);
  if (st.st_size > kPortableMaxBytes) return fail("Backup file is too large. Maximum size is 32 MB.");
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // One byte past the limit at most: a file that grew after the size was read is still held
  // to it.
  for (;;) {
    if (got == data.size()) {
      if (data.size() > static_cast<size_t>(kPortableMaxBytes)) break;
      data.resize(std::min<size_t>(data.size() + 65536, kPortableMaxBytes + 1));
    }
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("read", path, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > static_cast<size_t>(kPortableMaxBytes))
    return fail("Backup file is too large. Maximum size is 32 MB.");
  data.resize(got);
  return data;
}

}  // namespace

Result<std::string> Service::ExportPortable() {
  auto target = HB_TRY(saveFile("Export Hourbeacon backup", "hourbeacon-backup.json", "*.json"));
  if (target.empty()) return std::string();
  PortableData doc;
  auto settings = HB_TRY(GetSettings());
  auto projects = HB_TRY(ListProjects(true));
  auto entries = HB_TRY(listEntries("", 0));
  doc.format = kPortableFormat;
  doc.version = kPortableVersion;
  doc.exportedAt = timestamp(clock());
  doc.settings = std::move(settings);
  doc.projects = std::move(projects);
  doc.entries = std::move(entries);
  HB_TRY(writeOwnerOnlyFile(target, encodePortable(doc)));
  return target;
}

Result<ImportPreview> Service::PreviewPortableImport() {
  CancelPortableImport();
  Result<std::string> chosen = std::string();
  if (desktop)
    chosen = desktop->openFileDialog(OpenDialogOptions{
        "Choose a Hourbeacon backup", {FileFilter{"Hourbeacon backup (*.json)", {"*.json"}}}});
  if (!chosen) return std::unexpected(chosen.error());
  if (chosen->empty()) return ImportPreview{};
  auto text = HB_TRY(readBoundedFile(*chosen));
  auto doc = HB_TRY(decodePortable(text));
  HB_TRY(validatePortableData(doc));
  ImportPreview preview{true, static_cast<int64_t>(doc.projects.size()),
                        static_cast<int64_t>(doc.entries.size()), doc.settings.globalRateCents};
  std::lock_guard lock(pendingImportMu);
  pendingImport = std::move(doc);
  return preview;
}

void Service::CancelPortableImport() {
  std::lock_guard lock(pendingImportMu);
  pendingImport.reset();
}

Result<std::string> Service::ConfirmPortableImport() {
  // As a restore: no timer change between the timer tests and the commit.
  std::lock_guard timerLock(timerMu);
  std::optional<PortableData> doc;
  {
    std::lock_guard lock(pendingImportMu);
    doc.swap(pendingImport);
  }
  if (!doc) return fail("Choose a backup file first.");
  {
    auto s = conn();
    HB_TRY(requireNoTimer(*s, kTimerExists));
  }
  const std::string dir = backupDirectory();
  HB_TRY(makeBackupFolder(dir));
  const std::string safety =
      (fs::path(dir) / backupFileName(BackupKind::BeforeImport, clock())).string();
  {
    // The connection is held from before the safety copy until the swap has committed, so
    // every write acknowledged meanwhile is in the copy or lands after the swap.
    std::lock_guard writes(backupWriteMu);
    auto s = conn();
    if (auto r = writeVerifiedSnapshotHeld(*s, safety); !r)
      return wrap("create safety backup before import", r.error());
    HB_TRY(replaceAllData(*this, *s, kTimerExists, doc->settings, doc->projects, doc->entries));
  }
  log(fmt::format("portable.import done projects={} entries={}", doc->projects.size(),
                  doc->entries.size()));
  return fmt::format("Imported {} projects and {} entries", doc->projects.size(),
                     doc->entries.size());
}

}  // namespace hb
