// The service's report files: the save dialog, the CSV exports, the logo chooser and the PDF
// preview and saving. The formats and the rules live in the report library.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "app/app.hpp"
#include "store/database.hpp"
#include "report/csv.hpp"
#include "report/layout.hpp"

namespace hb {

namespace {

std::unexpected<Error> osError(std::string_view op, const std::string& path, int err) {
  return fail(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

// A new file's content goes to an owner-only temporary beside the target, which replaces the
// target only once complete: a failure part-way leaves an existing file as it was, and no
// temporary behind.
struct FileBeside {
  std::string path;
  std::string tmp;
  int fd = -1;
};

// `op` names the step in the error when the temporary cannot be made ("open", "create").
Result<FileBeside> createBeside(const std::string& path, std::string_view op) {
  FileBeside file{path, path + ".XXXXXX", -1};
  file.fd = ::mkstemp(file.tmp.data());  // created 0600
  if (file.fd < 0) return osError(op, path, errno);
  return file;
}

// Syncs, closes and renames the temporary over the target when `written` holds; otherwise, or
// when one of those steps fails, removes it. The first failure is the result.
Status finishBeside(FileBeside& file, Status written) {
  if (written && ::fsync(file.fd) != 0) written = osError("write", file.path, errno);
  if (::close(file.fd) != 0 && written) written = osError("write", file.path, errno);
  file.fd = -1;
  if (written && ::rename(file.tmp.c_str(), file.path.c_str()) != 0)
    written = osError("rename", file.path, errno);
  if (!written) ::unlink(file.tmp.c_str());
  return written;
}

Status writePrivateFileAtomically(const std::string& path, std::string_view bytes) {
  auto file = createBeside(path, "create");
  if (!file) return std::unexpected(file.error());
  Status written;
  if (int err = writeFully(file->fd, bytes); err != 0) written = osError("write", path, err);
  return finishBeside(*file, std::move(written));
}

}  // namespace

Result<std::string> App::saveFile(const std::string& title, const std::string& proposedName,
                                  const std::string& pattern) {
  // Without a desktop nobody can choose a file: the same as a cancelled dialog.
  if (!desktop) return std::string();
  auto chosen = desktop->saveFileDialog(
      SaveDialogOptions{title, proposedName, FileFilter{pattern, {pattern}}});
  if (!chosen) {
    if (chosen.error().is(ErrorKind::Cancelled)) return std::string();
    return std::unexpected(chosen.error());
  }
  return *chosen;
}

Result<std::string> App::exportCSV(const std::string& projectId, const std::string& startAt,
                                   const std::string& endAt, const std::string& proposedName) {
  auto path = saveFile("Export time entries", proposedName, "*.csv");
  if (!path || path->empty()) return path;
  auto entries = reportEntries(projectId, startAt, endAt);
  if (!entries) return std::unexpected(entries.error());

  auto file = createBeside(*path, "open");
  if (!file) return std::unexpected(file.error());
  EntryCSVWriter writer(file->fd);
  Status written = writer.header();
  for (size_t i = 0; written && i < entries->size(); ++i) written = writer.entry((*entries)[i]);
  if (written) written = writer.flush();
  if (auto st = finishBeside(*file, std::move(written)); !st) return std::unexpected(st.error());
  return *path;
}

Result<std::string> App::ExportCSV() {
  return exportCSV("", "", "", "tockly-entries.csv");
}

Result<std::string> App::ExportReportCSV(const std::string& projectId, const std::string& startAt,
                                         const std::string& endAt) {
  return exportCSV(projectId, startAt, endAt, "tockly-report.csv");
}

Result<std::optional<ReportLogo>> App::ChooseReportLogo() {
  if (!desktop) return std::optional<ReportLogo>();
  auto chosen = desktop->openFileDialog(OpenDialogOptions{
      "Choose report logo", {FileFilter{"PNG or JPEG logo", {"*.png", "*.jpg", "*.jpeg"}}}});
  if (!chosen) {
    if (chosen.error().is(ErrorKind::Cancelled)) return std::optional<ReportLogo>();
    return std::unexpected(chosen.error());
  }
  if (chosen->empty()) return std::optional<ReportLogo>();

  const int fd = ::open(chosen->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return osError("open", *chosen, errno);
  // One byte past the limit tells a larger file apart without reading it whole.
  std::string bytes(kMaxLogoBytes + 1, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return osError("read", *chosen, err);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);

  auto info = validateReportLogo(bytes);
  if (!info) return std::unexpected(info.error());
  return ReportLogo{std::filesystem::path(*chosen).filename().string(), base64Encode(bytes),
                    "image/" + info->format};
}

Result<std::string> App::SavePDF(const std::string& pdfBase64) {
  if (pdfBase64.size() > kMaxPDFBase64) return fail("This report is too large to save.");
  auto bytes = base64Decode(pdfBase64);
  if (!bytes || bytes->size() < 5 || !bytes->starts_with("%PDF-"))
    return fail("The report could not be saved. Create a new preview and try again.");
  auto path = saveFile("Save report", "tockly-report.pdf", "*.pdf");
  if (!path || path->empty()) return path;
  if (auto st = writePrivateFileAtomically(*path, *bytes); !st)
    return wrap("save report", st.error());
  return *path;
}

Result<std::string> App::buildCustomizedReportPDF(const std::string& projectId,
                                                  const std::string& startAt,
                                                  const std::string& endAt,
                                                  const ReportOptions& options) {
  auto checked = validateReportOptions(options);
  if (!checked) return std::unexpected(checked.error());
  auto entries = reportEntries(projectId, startAt, endAt);
  if (!entries) return std::unexpected(entries.error());

  std::string projectName;
  if (!projectId.empty()) {
    auto s = conn();
    auto st = s->query("SELECT name FROM projects WHERE id=?", projectId);
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return fail("Project not found.");
    projectName = st->text(0);
  }

  ReportContent content;
  content.entries = &*entries;
  content.title = !checked->options.Title.empty() ? checked->options.Title
                  : !projectId.empty()            ? projectName
                                                  : "Time report";
  content.options = std::move(*checked);
  content.startAt = startAt;
  content.endAt = endAt;
  content.now = clock();
  return hb::buildCustomizedReportPDF(content);
}

Result<std::string> App::PreviewCustomizedPDF(const std::string& projectId,
                                              const std::string& startAt, const std::string& endAt,
                                              const ReportOptions& options) {
  auto pdf = buildCustomizedReportPDF(projectId, startAt, endAt, options);
  if (!pdf) return std::unexpected(pdf.error());
  return base64Encode(*pdf);
}

Result<std::string> App::PreviewPDF(const std::string& projectId, const std::string& startAt,
                                    const std::string& endAt) {
  return PreviewCustomizedPDF(projectId, startAt, endAt, ReportOptions{});
}

}  // namespace hb
