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
#include "app/state.hpp"
#include "report/csv.hpp"
#include "report/layout.hpp"
#include "store/database.hpp"
#include "store/project_queries.hpp"

namespace hb {

// Returns an empty string both when there is no desktop and when the user cancels, so callers read
// an empty path as nothing chosen. Any other dialog error is passed on.
Result<std::string> App::State::saveFile(const std::string& title, const std::string& proposedName,
                                         const std::string& pattern) {
  // Without a desktop nobody can choose a file: the same as a cancelled dialog.
  if (!desktop_) return std::string();
  auto chosen = desktop_->saveFileDialog(
      SaveDialogOptions{title, proposedName, FileFilter{pattern, {pattern}}});
  if (!chosen) {
    // A cancel is no error here: the empty string makes every caller return at once without
    // writing anything.
    if (chosen.error().is(ErrorKind::Cancelled)) return std::string();
    return std::unexpected(chosen.error());
  }
  return *chosen;
}

Result<std::string> App::State::writeCSVFile(const std::string& projectId,
                                             const std::string& startAt, const std::string& endAt,
                                             const std::string& proposedName, bool billed) {
  auto path = saveFile("Export time entries", proposedName, "*.csv");
  // An empty path, meaning cancelled, goes back to the caller unchanged before any entry is read.
  // A failed dialog is returned the same way.
  if (!path || path->empty()) return path;
  const auto entries = HB_TRY(reportEntries(projectId, startAt, endAt));
  // The export of every entry is the data as stored; only a report shows what it bills.
  const Billing bill = billed ? HB_TRY(billing(entries)) : Billing{};

  // The rows are written through a FileBeside in the unfinished-files directory beside the data
  // path. finish then gets the writer's status, so a failed write and a failed finish both end
  // here.
  auto file = HB_TRY(FileBeside::create(*path, "open", unfinishedFilesDirectory(path_)));
  EntryCSVWriter writer(file.fd());
  // The billed columns appear only when the billing found rounded rows. Each entry then takes
  // bill.rows[i], paired with entries[i] by index.
  Status written = writer.header(bill.anyRounded);
  // The loop stops at the first failed write. That error then flows through flush and into finish.
  for (size_t i = 0; written && i < entries.size(); ++i)
    written = bill.anyRounded ? writer.entry(entries[i], bill.rows[i]) : writer.entry(entries[i]);
  if (written) written = writer.flush();
  HB_TRY(file.finish(std::move(written)));
  return *path;
}

Result<std::string> App::ExportCSV() {
  return state_->writeCSVFile("", "", "", "tockly-entries.csv", false);
}

Result<std::string> App::ExportReportCSV(const std::string& projectId, const std::string& startAt,
                                         const std::string& endAt) {
  return state_->writeCSVFile(projectId, startAt, endAt, "tockly-report.csv", true);
}

// No desktop, a cancelled dialog and an empty choice all give an empty optional: no logo, and no
// error.
Result<std::optional<ReportLogo>> App::ChooseReportLogo() {
  if (!state_->desktop_) return std::optional<ReportLogo>();
  auto chosen = state_->desktop_->openFileDialog(OpenDialogOptions{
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
  // Reads until end of file or until the buffer of limit plus one bytes is full, and retries reads
  // cut short by EINTR. A larger file therefore reaches validateReportLogo with exactly limit plus
  // one bytes.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return osError("read", *chosen, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // The descriptor is closed before the bytes are checked and encoded.
  file.reset();
  bytes.resize(got);

  const auto info = HB_TRY(validateReportLogo(bytes));
  // Only the file's name is kept, not its folder. The media type is "image/" followed by the
  // format that validateReportLogo reported.
  return ReportLogo{std::filesystem::path(*chosen).filename().string(), base64Encode(bytes),
                    "image/" + info.format};
}

Result<std::string> App::SavePDF(const std::string& pdfBase64) {
  // The size is checked on the encoded text before decoding. The payload must then decode and
  // begin with "%PDF-", and all of this happens before the dialog opens, so a bad payload never
  // asks for a path.
  if (pdfBase64.size() > kMaxPDFBase64)
    return fail(ErrorKind::Invalid, "This report is too large to save.");
  auto bytes = base64Decode(pdfBase64);
  if (!bytes || bytes->size() < 5 || !bytes->starts_with("%PDF-"))
    return fail(ErrorKind::Invalid,
                "The report could not be saved. Create a new preview and try again.");
  auto path = state_->saveFile("Save report", "tockly-report.pdf", "*.pdf");
  if (!path || path->empty()) return path;
  // The write goes through the same unfinished-files directory as the CSV export. Its error is
  // wrapped as "save report".
  if (auto st = writeFileBeside(*path, *bytes, "create", unfinishedFilesDirectory(state_->path()));
      !st)
    return wrap("save report", st.error());
  return *path;
}

// The options are validated first. When a project id is given, the project must exist, or the call
// fails with NotFound before any billing is done.
Result<std::string> App::State::buildCustomizedReportPDF(const std::string& projectId,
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

  const Billing billed = HB_TRY(billing(entries));

  ReportContent content;
  content.entries = &entries;
  // The billing and its rounding note go into the report only when some row was rounded.
  if (billed.anyRounded) {
    content.billing = &billed;
    content.roundingNote = HB_TRY(roundingNote(entries));
  }
  // The title comes from the options, then the project's name, then "Time report". It is read from
  // checked before checked is moved into content.options below.
  content.title = !checked.options.Title.empty() ? checked.options.Title
                  : !projectId.empty()           ? projectName
                                                 : "Time report";
  content.options = std::move(checked);
  content.startAt = startAt;
  content.endAt = endAt;
  content.now = clock_();
  // content points at the local entries and billing. They stay valid because the PDF is built
  // before this function returns.
  return hb::buildCustomizedReportPDF(content);
}

Result<std::string> App::PreviewCustomizedPDF(const std::string& projectId,
                                              const std::string& startAt, const std::string& endAt,
                                              const ReportOptions& options) {
  // The PDF bytes come back as base64, the same form that SavePDF takes.
  return base64Encode(HB_TRY(state_->buildCustomizedReportPDF(projectId, startAt, endAt, options)));
}

Result<std::string> App::PreviewPDF(const std::string& projectId, const std::string& startAt,
                                    const std::string& endAt) {
  return PreviewCustomizedPDF(projectId, startAt, endAt, ReportOptions{});
}

}  // namespace hb
