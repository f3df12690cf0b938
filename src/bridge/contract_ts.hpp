#pragma once
// The pages' typed contract: TypeScript declarations of the records, from their Fields<T>
// lists, and of every method of the table, its arguments and its result. The pages type their
// calls with it (frontend/src/api/contract.gen.ts), so a method called with arguments of the
// wrong types or in the wrong order, or its result taken for another type, fails to compile.

#include <string>

#include "bridge/methods.hpp"

namespace hb {

// The file's text, ending in "\n". Fails when a method names a record that has no
// declaration here (a record added to the codec but not to the list in contract_ts.cpp).
Result<std::string> contractTypeScript(const MethodTable& table);

}  // namespace hb
