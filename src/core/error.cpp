/*
 * Builds the internal error for a failed system call on a path, with the system's text for its
 * error number.
 */
#include "core/error.hpp"

#include <fmt/format.h>

#include <cstring>

namespace hb {

std::unexpected<Error> osError(std::string_view op, const std::string& path, int err) {
  return fail(ErrorKind::Internal, fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

}  // namespace hb
