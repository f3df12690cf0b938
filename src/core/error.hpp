#pragma once
// One error text per failure, as the user or the log reads it, plus its kind. Code decides
// what to do from the kind and never from the text, so a text can change without changing
// behaviour.

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace hb {

enum class ErrorKind {
  Internal,   // storage, files, the system: not the caller's fault
  Invalid,    // the caller's input was refused
  NotFound,   // the named record or file does not exist (also: a query found no row)
  Conflict,   // the record's state forbids the call (a timer already runs, none runs …)
  Cancelled,  // a stop was requested while the call ran
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Internal;
  // The JSON key of the one argument or record field the failure is about, as the pages send
  // it ("name", "endedAt", "projectId"), so a page can show the text beside that input;
  // empty when it is about no single field.
  std::string field{};

  bool is(ErrorKind k) const { return kind == k; }
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{std::move(message), kind});
}
inline std::unexpected<Error> fail(ErrorKind kind, std::string field, std::string message) {
  return std::unexpected(Error{std::move(message), kind, std::move(field)});
}

// A failed system call on a file: "<op> <path>: <the system's text for err>", internal.
std::unexpected<Error> osError(std::string_view op, const std::string& path, int err);

// Wraps a lower-level failure as "operation: cause"; the kind and field stay the cause's.
inline std::unexpected<Error> wrap(std::string_view operation, const Error& cause) {
  return std::unexpected(
      Error{std::string(operation) + ": " + cause.message, cause.kind, cause.field});
}

namespace detail {
template <typename T, typename E>
T takeValue(std::expected<T, E>&& r) {
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}
}  // namespace detail

}  // namespace hb

// Evaluates a Result or Status; on failure returns its error from the enclosing function,
// otherwise gives its value: `auto st = HB_TRY(s.query(sql, id));`, `HB_TRY(tx.commit());`.
#define HB_TRY(...)                                                   \
  ({                                                                  \
    auto hb_try_result_ = (__VA_ARGS__);                              \
    if (!hb_try_result_) return std::unexpected(std::move(hb_try_result_).error()); \
    ::hb::detail::takeValue(std::move(hb_try_result_));               \
  })
