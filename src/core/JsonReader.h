#pragma once

#include "core/Json.h"

#include <QByteArray>

#include <string_view>

namespace larkspire::json {

// Parses a whole document (any top-level value); throws DecodingError on invalid JSON.
// Plain documents (strict JSON, well-formed UTF-8, distinct keys) are read by a parser of our
// own that copies string runs whole; anything else goes to the library's parser, so results
// and errors are exactly the library's.
// bench/JsonBench, a 322 KB project file, CPU time on a shared 2-core AMD EPYC: 1.60 ms here, 3.55 ms
// in the library's parser (2.2 times). Should a later measurement show no gain, the library parses.
Json parse(std::string_view text);
Json parse(const QByteArray& bytes);

} // namespace larkspire::json
