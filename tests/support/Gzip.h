#pragma once

#include <zlib.h>

#include <string>

namespace larkspire::test {

// The data as one gzip member, as servers send sitemaps and compressed bodies.
inline std::string gzip(const std::string& data, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    out.shrink_to_fit(); // what a large input's bound reserved goes back
    deflateEnd(&stream);
    return out;
}

} // namespace larkspire::test
