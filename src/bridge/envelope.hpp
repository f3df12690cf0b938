#pragma once
// The one call envelope every transport speaks: a message {"method": name, "args": [...]} in,
// {"ok": true, "value": ...} or {"ok": false, "error": text, "kind": name, "field": key} out,
// "field" only when the failure is about one field. "args" missing or null means no
// arguments. The kind and the field let a page decide what a failure means (a name already
// taken, a refused input) and where to show it without reading the text.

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
// A call that hands a whole document back to the service (SavePDF: a previewed PDF of up to
// 32 MiB, 44,739,244 characters in base64) may be larger, up to this. It is let through only
// when its method is one of those and it holds no more than a few values besides the text,
// so that the larger size never becomes a larger tree of values.
inline constexpr size_t kMaxDocumentCallBytes = 64 * 1024 * 1024;
inline constexpr size_t kMaxDocumentCallValues = 16;
// The ordered object type finds a key by walking the ones before it, so building an object
// costs the square of its key count; the largest record of the table has a few dozen.
inline constexpr size_t kMaxObjectKeys = 10000;

// Whether a method's call carries a whole document and so may reach kMaxDocumentCallBytes.
bool carriesDocument(std::string_view method);

struct Call {
  std::string method;
  Json args;  // always an array
};

// Reads a message; its size, nesting and key counts are checked before it is built. Failures
// are Invalid errors whose text is the reason alone ("a call needs a method name"); each
// transport puts its own prefix before it.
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
