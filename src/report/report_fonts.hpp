#pragma once
// The fonts the PDF writer lays text out with. The built-in face is added to one fontconfig
// configuration of this process under a family name no installed font has, so that a text
// asks for it first and falls back to the installed fonts only for the characters it lacks.

#include <fontconfig/fontconfig.h>

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace hb {

struct ReportFontConfig {
  FcConfig* config = nullptr;  // lives as long as the process
  std::string family;          // the face's private family name in that configuration
};

// Registers a TrueType face's bytes once per process (the bytes must stay in place for as long
// as the process runs) and returns the configuration and the face's family name. Thread-safe.
Result<ReportFontConfig> reportFontConfig(std::string_view ttf);

}  // namespace hb
