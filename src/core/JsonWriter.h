#pragma once

#include "core/Json.h"

#include <string>
#include <string_view>

namespace larkspire::json {

// The compact form of the project file: no white space, "/" escaped as "\/", non-ASCII unescaped.
// The bytes are the library's dump (invalid UTF-8 replaced) with slashes escaped; we own the
// writer for that escape and because it copies runs that need no escaping in one step.
// bench/JsonBench, a 322 KB project file, CPU time on a shared 2-core AMD EPYC: 1.00 ms here, 6.47 ms
// for the library's dump plus the slash escape (the dump alone, without it, 1.95 ms).
std::string writeCompact(const Json& value);
// The same form appended to `out`, whose capacity can be reused from one document to the next.
void appendCompact(const Json& value, std::string& out);
// Whether `text` is exactly writeCompact(value), found without writing it: the writer's output
// is compared with `text` as it is produced.
bool isCompactForm(const Json& value, std::string_view text);
// Plain compact dump with non-ASCII unescaped (no slash escaping).
std::string dump(const Json& value);

} // namespace larkspire::json
