#pragma once
// The one call envelope every transport speaks: a message {"method": name, "args": [...]} in,
// {"ok": true, "value": ...} or {"ok": false, "error": text, "kind": name} out. "args" missing
// or null means no arguments. The kind lets a page decide what a failure means (a name
// already taken, a refused input) without reading the text.

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/codec.hpp"

namespace hb {
class App;
}

namespace hb::bridge {

// Nesting beyond this is refused before any value is built: no call of the table nests more
// than a record inside the argument list.
inline constexpr int kMaxDepth = 64;
inline constexpr size_t kMaxMessageBytes = 16 * 1024 * 1024;
// The ordered object type finds a key by walking the ones before it, so building an object
// costs the square of its key count; the largest record of the table has a few dozen.
inline constexpr size_t kMaxObjectKeys = 10000;

struct Call {
  std::string method;
  Json args;  // always an array
};

// Reads a message. Failures are Invalid errors whose text is the reason alone ("a call needs
// a method name"); each transport puts its own prefix before it.
Result<Call> parseCall(std::string_view message);

// Runs a call through the method table; an exception becomes the call's error.
Result<Json> dispatch(App& app, const Call& call);

// dispatch() with the value as JSON text (MethodTable::callText): what a transport sends.
Result<std::string> dispatchText(App& app, const Call& call);

// The name of an error's kind on the wire: "internal", "invalid", "notFound", "conflict",
// "cancelled".
std::string_view kindName(ErrorKind kind);

// The reply envelope of an outcome.
Json envelope(Result<Json> outcome);
// The envelope's JSON text around a value's JSON text: jsonText(envelope(...)) of the same
// outcome, without building the document.
std::string envelopeText(const Result<std::string>& outcome);

// JSON text of a value for a page (invalid UTF-8 replaced, never throws).
std::string jsonText(const Json& value);

}  // namespace hb::bridge
