#pragma once
// One error text per failure: the service has no error codes.

#include <expected>
#include <string>
#include <utility>

namespace hb {

struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// Wraps a lower-level failure as "operation: cause".
inline std::unexpected<Error> wrap(std::string_view operation, const Error& cause) {
  return fail(std::string(operation) + ": " + cause.message);
}

}  // namespace hb
