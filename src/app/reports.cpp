// The service's report files: the save dialog, the CSV exports, the logo chooser and the PDF
// preview and saving. The formats and the rules live in the report library.

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/file_beside.hpp"
#include "app/handles.hpp"
#include "app/service_state.hpp"
#include "report/csv.hpp"
#include "report/layout.hpp"
#include "store/database.hpp"
#include "store/project_queries.hpp"

namespace hb {

namespace {

std::unexpected<Error> osError(std::string_view op, const std::string& path, int err) {
  return fail(ErrorKind::Internal, fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

}  // namespace

Result<std::string> Service::saveFile(const std::string& title, const std::string& proposedName,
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

Result<std::string> Service::exportCSV(const std::string& projectId, const std::string& startAt,
                                       const std::string& endAt, const std::string& proposedName) {
  auto path = saveFile("Export time entries", proposedName, "*.csv");
  if (!path || path->empty()) return path;
  const auto entries = HB_TRY(reportEntries(projectId, startAt, endAt));

  auto file = HB_TRY(FileBeside::create(*path, "open", unfinishedFilesDirectory(this->path)));
  EntryCSVWriter writer(file.fd());
  Status written = writer.header();
  for (size_t i = 0; written && i < entries.size(); ++i) written = writer.entry(entries[i]);
  if (written) written = writer.flush();
  HB_TRY(file.finish(std::move(written)));
  return *path;
}

Result<std::string> Service::ExportCSV() {
  return exportCSV("", "", "", "tockly-entries.csv");
}

Result<std::string> Service::ExportReportCSV(const std::string& projectId,
                                             const std::string& startAt, const std::string& endAt) {
  return exportCSV(projectId, startAt, endAt, "tockly-report.csv");
}

Result<std::optional<ReportLogo>> Service::ChooseReportLogo() {
  if (!desktop) return std::optional<ReportLogo>();
  auto chosen = desktop->openFileDialog(OpenDialogOptions{
      "Choose report logo", {FileFilter{"PNG or JPEG logo", {"*.png", "*.jpg", "*.jpeg"}}}});
  if (!chosen) {
    if (chosen.error().is(ErrorKind::Cancelled)) return std::optional<ReportLogo>();
    return std::unexpected(chosen.error());
  }
  if (chosen->empty()) return std::optional<ReportLogo>();

  UniqueFd file(::open(chosen->c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return osError("open", *chosen, errno);
  const int fd = file.get();
  // One byte past the limit tells a larger file apart without reading it whole.
  std::string bytes(kMaxLogoBytes + 1, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("read", *chosen, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  file.reset();
  bytes.resize(got);

  const auto info = HB_TRY(validateReportLogo(bytes));
  return ReportLogo{std::filesystem::path(*chosen).filename().string(), base64Encode(bytes),
                    "image/" + info.format};
}

Result<std::string> Service::SavePDF(const std::string& pdfBase64) {
  if (pdfBase64.size() > kMaxPDFBase64)
    return fail(ErrorKind::Invalid, "This report is too large to save.");
  auto bytes = base64Decode(pdfBase64);
  if (!bytes || bytes->size() < 5 || !bytes->starts_with("%PDF-"))
    return fail(ErrorKind::Invalid,
                "The report could not be saved. Create a new preview and try again.");
  auto path = saveFile("Save report", "tockly-report.pdf", "*.pdf");
  if (!path || path->empty()) return path;
  if (auto st = writeFileBeside(*path, *bytes, "create", unfinishedFilesDirectory(this->path)); !st)
    return wrap("save report", st.error());
  return *path;
}

Result<std::string> Service::buildCustomizedReportPDF(const std::string& projectId,
                                                      const std::string& startAt,
                                                      const std::string& endAt,
                                                      const ReportOptions& options) {
  auto checked = HB_TRY(validateReportOptions(options));
  const auto entries = HB_TRY(reportEntries(projectId, startAt, endAt));

  std::string projectName;
  if (!projectId.empty()) {
    auto s = conn();
    auto name = HB_TRY(store::findProjectName(*s, projectId));
    if (!name) return fail(ErrorKind::NotFound, "projectId", "Project not found.");
    projectName = std::move(*name);
  }

  ReportContent content;
  content.entries = &entries;
  content.title = !checked.options.Title.empty() ? checked.options.Title
                  : !projectId.empty()           ? projectName
                                                 : "Time report";
  content.options = std::move(checked);
  content.startAt = startAt;
  content.endAt = endAt;
  content.now = clock();
  return hb::buildCustomizedReportPDF(content);
}

Result<std::string> Service::PreviewCustomizedPDF(const std::string& projectId,
                                                  const std::string& startAt,
                                                  const std::string& endAt,
                                                  const ReportOptions& options) {
  return base64Encode(HB_TRY(buildCustomizedReportPDF(projectId, startAt, endAt, options)));
}

Result<std::string> Service::PreviewPDF(const std::string& projectId, const std::string& startAt,
                                        const std::string& endAt) {
  return PreviewCustomizedPDF(projectId, startAt, endAt, ReportOptions{});
}

}  // namespace hb
