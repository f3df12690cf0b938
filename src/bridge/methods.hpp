#pragma once
// The method table shared by every transport: a method name and a JSON array of positional
// arguments in, the method's JSON result or its error text out.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "bridge/codec.hpp"

namespace hb {

class MethodTable {
 public:
  // A call with its result written straight to JSON text (what the transports send).
  using TextHandler = std::function<Result<std::string>(App&, const Json& args)>;

  // The table with every bound method of App.
  static const MethodTable& instance();

  // Decodes the arguments, runs the method and writes its result as JSON text (the text
  // bridge::jsonText prints of the result's document, without building it). Unknown methods,
  // a wrong argument count and undecodable arguments fail without entering the service.
  Result<std::string> callText(App& app, std::string_view method, const Json& args) const;

  bool has(std::string_view method) const { return textHandlers_.contains(std::string(method)); }
  std::vector<std::string> names() const;

  // What the pages may call: per method, in byte order of the names, its argument and result
  // types ({"args": ["string"], "result": "Timer"}); the contract file's text ends in "\n".
  Json contract() const;
  std::string contractText() const;

  // Registers a member function; its parameters are decoded from the arguments in order.
  template <typename R, typename... Params>
  void add(const std::string& name, R (App::*fn)(Params...));

 private:
  struct Signature {
    std::vector<std::string> args;
    std::string result;
  };
  std::map<std::string, TextHandler, std::less<>> textHandlers_;
  std::map<std::string, Signature, std::less<>> signatures_;
};

namespace detail {

// The value a method gives: T of Result<T>, void for Status and plain void.
template <typename R>
struct Returned {
  using type = R;
};
template <typename T>
struct Returned<Result<T>> {
  using type = T;
};

template <typename T>
using Plain = std::remove_cvref_t<T>;

template <typename... Params, size_t... I>
Result<std::tuple<Plain<Params>...>> decodeArgs(const std::string& name, const Json& args,
                                                std::index_sequence<I...>) {
  std::tuple<Result<Plain<Params>>...> decoded{decode<Plain<Params>>(args[I])...};
  std::optional<Error> err;
  [[maybe_unused]] size_t index = 0;
  (
      [&] {
        ++index;
        if (!err && !std::get<I>(decoded))
          err = Error{name + " argument " + std::to_string(index) + ": " +
                          std::get<I>(decoded).error().message,
                      ErrorKind::Invalid};
      }(),
      ...);
  if (err) return std::unexpected(*err);
  return std::tuple<Plain<Params>...>{std::move(*std::get<I>(decoded))...};
}

// Checks the argument count, decodes the arguments, runs the method and hands its value to
// encode (nullptr for a method without one). Out is what encode makes of a value.
template <typename Out, typename R, typename... Params, typename Encode>
Result<Out> invoke(const std::string& name, R (App::*fn)(Params...), App& app, const Json& args,
                   Encode&& encode) {
  constexpr size_t n = sizeof...(Params);
  if (!args.is_array() || args.size() != n)
    return fail(ErrorKind::Invalid, name + " expects " + std::to_string(n) + " argument" +
                                        (n == 1 ? "" : "s") + ", got " +
                                        std::to_string(args.is_array() ? args.size() : 0));
  auto decoded = HB_TRY(decodeArgs<Params...>(name, args, std::index_sequence_for<Params...>{}));
  if constexpr (std::is_void_v<R>) {
    std::apply([&](auto&&... a) { (app.*fn)(a...); }, decoded);
    return encode(nullptr);
  } else {
    R result = std::apply([&](auto&&... a) { return (app.*fn)(a...); }, decoded);
    if (!result) return std::unexpected(result.error());
    if constexpr (std::is_same_v<R, Status>) {
      return encode(nullptr);
    } else {
      return encode(*result);
    }
  }
}

}  // namespace detail

template <typename R, typename... Params>
void MethodTable::add(const std::string& name, R (App::*fn)(Params...)) {
  signatures_[name] = {{typeName<detail::Plain<Params>>()...},
                       typeName<typename detail::Returned<R>::type>()};
  textHandlers_[name] = [name, fn](App& app, const Json& args) -> Result<std::string> {
    return detail::invoke<std::string>(name, fn, app, args, [](const auto& value) -> std::string {
      if constexpr (std::is_null_pointer_v<std::remove_cvref_t<decltype(value)>>)
        return "null";
      else
        return jsonTextOf(value);
    });
  };
}

}  // namespace hb
