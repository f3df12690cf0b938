#include "report/report_fonts.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace hb {

namespace {

struct Registry {
  std::mutex mutex;
  FcConfig* config = nullptr;
  // By the bytes' address and size: the callers' font data is built into the binary.
  std::map<std::pair<const char*, size_t>, std::string> families;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: fonts may be in use at exit
  return *r;
}

// fontconfig and HarfBuzz read fonts from files. An anonymous memory file holds the face: it
// needs no temporary folder, nothing is left behind, and the kernel frees it with the process.
Result<std::string> memoryFile(std::string_view bytes) {
  const int fd = ::memfd_create("hourbeacon-report-font", MFD_CLOEXEC);
  if (fd < 0) return fail(ErrorKind::Internal, std::string("report font: ") + std::strerror(errno));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      return fail(ErrorKind::Internal, std::string("report font: ") + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  // The descriptor stays open for the life of the process: the path below names it.
  return fmt::format("/proc/self/fd/{}", fd);
}

// A scan rule renames the face while fontconfig reads it, so that only this file answers to
// the private family name (an installed copy of the same font keeps its own name).
bool renameOnScan(FcConfig* config, const std::string& path, const std::string& family) {
  const std::string rule = fmt::format(
      R"(<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">)"
      R"(<fontconfig><match target="scan"><test name="file"><string>{}</string></test>)"
      R"(<edit name="family" mode="assign_replace" binding="strong"><string>{}</string></edit>)"
      R"(</match></fontconfig>)",
      path, family);
  return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule.c_str()),
                                        FcTrue) == FcTrue;
}

}  // namespace

Result<ReportFontConfig> reportFontConfig(std::string_view ttf) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.config) {
    r.config = FcInitLoadConfigAndFonts();
    if (!r.config) return fail(ErrorKind::Internal, "report font: fontconfig did not start");
  }
  const auto key = std::make_pair(ttf.data(), ttf.size());
  if (auto it = r.families.find(key); it != r.families.end()) return ReportFontConfig{r.config, it->second};
  const std::string family = fmt::format("Hourbeacon Report Face {}", r.families.size() + 1);
  const std::string path = HB_TRY(memoryFile(ttf));
  if (!renameOnScan(r.config, path, family) ||
      FcConfigAppFontAddFile(r.config, reinterpret_cast<const FcChar8*>(path.c_str())) != FcTrue)
    return fail(ErrorKind::Internal, "report font: the font data is not a usable TrueType face");
  r.families.emplace(key, family);
  return ReportFontConfig{r.config, family};
}

}  // namespace hb
