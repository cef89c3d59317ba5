/*
 * Builds a ZIP archive in memory. Each member adds a local header followed by its data to the
 * body, and a matching entry to the central directory. The end record after both gives the member
 * count, the directory's size and the directory's offset, which is the body's length. Members are
 * either stored as given or packed as raw Deflate with zlib.
 */
#include "test_zip.h"

#include <zlib.h>

#include <cstdint>

namespace {

QByteArray Le16(uint16_t v)
{
    // Little-endian, low byte first: 0x1234 gives the bytes 0x34 then 0x12.
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}

QByteArray Le32(uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

QByteArray RawDeflate(const QByteArray& data)
{
    z_stream z {};
    // A window of -15 makes zlib write raw Deflate with no zlib header or trailer, which is the
    // form ZIP method 8 holds.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that the single Z_FINISH call below can finish the whole
    // stream; the buffer is then cut to total_out.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

}  // namespace

QByteArray Zip(const std::vector<std::pair<QByteArray, QByteArray>>& members, ZipPacking packing)
{
    const uint16_t method = packing == ZipPacking::kDeflate ? 8 : 0;
    QByteArray body, directory;
    for (const auto& [name, data] : members) {
        const QByteArray packed = packing == ZipPacking::kDeflate ? RawDeflate(data) : data;
        // The CRC is taken over the plain data, not the packed bytes.
        const uint32_t crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // These fields are shared by the local header and the directory entry: version 20, no
        // flags, the method, zero time and date, the CRC, the packed and plain sizes, the name
        // length and no extra field.
        const QByteArray common = Le16(20) + Le16(0) + Le16(method) + Le16(0) + Le16(0) +
                                  Le32(crc) + Le32(packed.size()) + Le32(data.size()) +
                                  Le16(name.size()) + Le16(0);
        directory += Le32(0x02014b50) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(0) +
                     Le32(body.size()) + name;
        body += Le32(0x04034b50) + common + name + packed;
    }
    return body + directory + Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(members.size()) +
           Le16(members.size()) + Le32(directory.size()) + Le32(body.size()) + Le16(0);
}
