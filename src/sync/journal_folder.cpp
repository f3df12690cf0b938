// The sync folder on disk: listing, reading and writing whole segments.

#include "sync/journal_folder.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "sync/segment.hpp"

namespace hb::sync {
namespace fs = std::filesystem;

namespace {

// What a person reads in the sync card; the folder is named, the system's words follow.
std::unexpected<Error> folderError(const std::string& folder, int err) {
  // Only missing paths map to NotFound; permission, read-only and full-disk errors are Internal
  // with their own wording, and any other errno is named through strerror.
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return fail(ErrorKind::NotFound, fmt::format("The sync folder {} cannot be found.", folder));
    case EROFS:
    case EACCES:
    case EPERM:
      return fail(ErrorKind::Internal,
                  fmt::format("The sync folder {} cannot be written to.", folder));
    case ENOSPC:
    case EDQUOT:
      return fail(ErrorKind::Internal, fmt::format("The sync folder {} is full.", folder));
    default:
      return fail(ErrorKind::Internal,
                  fmt::format("The sync folder {}: {}.", folder, std::strerror(err)));
  }
}

// One to 64 characters of letters, digits and '-', not starting with '-'. For example "laptop-2"
// passes, while "-x" and any dot name, such as a temporary, fail.
bool isComputerName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && name.front() != '-' &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '-';
         });
}

// Owns one descriptor and closes it when destroyed unless release() handed it over; copying is
// deleted so it is never closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Loops over short writes and retries EINTR; returns 0 when every byte is written, otherwise the
// errno.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

Result<std::vector<std::string>> listComputers(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return folderError(folder, ec.value());
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return folderError(folder, ec.value());
    const std::string name = it->path().filename().string();
    // Only directories with a computer name count; other entries are skipped silently.
    if (isComputerName(name) && it->is_directory(ec)) names.push_back(name);
  }
  // Sorted so every computer sees the same order whatever the directory gives.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The numbers that `numberOf` reads from the names of a computer's regular files, ascending.
template <typename NumberOf>
Result<std::vector<uint64_t>> listNumbered(const std::string& computerFolder, NumberOf numberOf) {
  std::vector<uint64_t> numbers;
  std::error_code ec;
  fs::directory_iterator it(computerFolder, ec);
  // Unlike listComputers, a missing computer folder is not an error: it simply has no files yet.
  if (ec == std::errc::no_such_file_or_directory) return numbers;
  if (ec) return folderError(computerFolder, ec.value());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return folderError(computerFolder, ec.value());
    // A name counts when numberOf gives a number and the entry is a regular file.
    if (auto number = numberOf(it->path().filename().string()); number && it->is_regular_file(ec))
      numbers.push_back(*number);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

Result<std::vector<uint64_t>> listSegments(const std::string& computerFolder) {
  return listNumbered(computerFolder, [](std::string_view name) { return segmentNumberOf(name); });
}

Result<std::vector<uint64_t>> listCheckpoints(const std::string& computerFolder) {
  return listNumbered(computerFolder,
                      [](std::string_view name) { return checkpointNumberOf(name); });
}

Status writeJournalFile(const std::string& computerFolder, const std::string& name,
                        std::string_view bytes, bool replace) {
  // Only the computer's own sub-folder is made: a sync folder that is gone (an unmounted
  // drive) must not come back as an empty local folder that nothing else reads.
  std::error_code ec;
  // create_directory makes only the last level and does not fail when it exists. A missing parent
  // fails here and is reported against the sync folder itself.
  fs::create_directory(computerFolder, ec);
  if (ec) return folderError(fs::path(computerFolder).parent_path().string(), ec.value());
  const std::string target = (fs::path(computerFolder) / name).string();
  // A dot name that no reader takes for a journal file while it is being written.
  std::string temporary = (fs::path(computerFolder) / ("." + name + ".XXXXXX")).string();
  // mkostemp fills in the X's in place and creates the file exclusively, so concurrent writers
  // never share a temporary.
  Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return folderError(computerFolder, errno);
  int err = writeAll(fd.get(), bytes);
  // The bytes reach the disk before the rename, so the final name never points at partial content.
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  // release() keeps the Fd from closing again; a close error counts only when nothing failed
  // before it.
  if (::close(fd.release()) != 0 && err == 0) err = errno;
  // A segment is never written over: what others may have read stays as it was.
  if (err == 0 && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                              replace ? 0 : RENAME_NOREPLACE) != 0)
    err = errno;
  // Any failure removes the temporary. EEXIST can only come from the no-replace rename, and
  // becomes Conflict.
  if (err != 0) {
    ::unlink(temporary.c_str());
    if (err == EEXIST)
      return fail(ErrorKind::Conflict,
                  fmt::format("The journal segment {} exists already.", target));
    return folderError(computerFolder, err);
  }
  // Syncing the directory makes the rename durable; a failure to open or sync it is not reported.
  Fd dir(::open(computerFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) (void)::fsync(dir.get());
  return {};
}

Status writeSegmentFile(const std::string& computerFolder, uint64_t number,
                        std::string_view bytes) {
  return writeJournalFile(computerFolder, segmentFileName(number), bytes, false);
}

Result<std::string> readJournalFile(const std::string& computerFolder, const std::string& name,
                                    uint64_t largest) {
  const std::string path = (fs::path(computerFolder) / name).string();
  // O_NOFOLLOW refuses a symbolic link as the last path part; that error takes folderError's
  // general wording.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return folderError(computerFolder, errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return folderError(computerFolder, errno);
  // The size is checked on the open descriptor before any byte is read, so an oversized or
  // non-regular file costs nothing.
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > largest)
    return fail(ErrorKind::Invalid, fmt::format("{} is not a journal segment.", path));
  // The buffer holds the size fstat saw; a file that grew later is read only up to that size.
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return folderError(computerFolder, errno);
    if (n == 0) break;  // shrank meanwhile: the check of its trailer will tell
    got += static_cast<size_t>(n);
  }
  // Trims the buffer when the file shrank during the read.
  bytes.resize(got);
  return bytes;
}

Result<std::string> readSegmentFile(const std::string& computerFolder, uint64_t number) {
  return readJournalFile(computerFolder, segmentFileName(number), kLargestSegment);
}

Status removeSegmentsBelow(const std::string& computerFolder, uint64_t number) {
  auto numbers = HB_TRY(listSegments(computerFolder));
  for (uint64_t n : numbers) {
    // The list is ascending, so the first number at or above the limit ends the loop; ENOENT below
    // means another remover got there first.
    if (n >= number) break;
    const std::string path = (fs::path(computerFolder) / segmentFileName(n)).string();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return folderError(computerFolder, errno);
  }
  return {};
}

// Collects the names first and unlinks afterwards, so the directory is not changed while it is
// being iterated.
Status removeTemporaries(const std::string& computerFolder) {
  std::error_code ec;
  fs::directory_iterator it(computerFolder, ec);
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return folderError(computerFolder, ec.value());
  std::vector<fs::path> stale;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return folderError(computerFolder, ec.value());
    const std::string name = it->path().filename().string();
    // A target such as name.hbj gets a temporary .name.hbj.XXXXXX, which contains ".hbj."; names
    // without a leading dot are never touched.
    if (name.starts_with(".") && name.find(".hbj.") != std::string::npos)
      stale.push_back(it->path());
  }
  for (const auto& path : stale)
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return folderError(computerFolder, errno);
  return {};
}

Status removeCheckpointsBelow(const std::string& computerFolder, uint64_t number) {
  // Same walk as removeSegmentsBelow, over checkpoint numbers and names.
  for (uint64_t n : HB_TRY(listCheckpoints(computerFolder))) {
    if (n >= number) break;
    const std::string path = (fs::path(computerFolder) / checkpointFileName(n)).string();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return folderError(computerFolder, errno);
  }
  return {};
}

}  // namespace hb::sync
