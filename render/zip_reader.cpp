/*
 * Reads the central directory of a plain, non-zip64 ZIP file through one descriptor, then unpacks
 * or verifies single members on request. The constructor finds the end record among the file's
 * last bytes and reads the directory it points to. It fills members_ and entries_ in step, one
 * record each, and sets valid_ only if every record parses. Read unpacks a small member whole with
 * libdeflate; Check streams a member of any size through zlib, comparing size and CRC-32 with the
 * directory. Both locate the data through DataOffset, which reads the member's local header.
 */
#include "zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace qm {

namespace {

// The end record is 22 bytes and may be followed by a comment of up to 65535.
constexpr size_t kEndRecordSize = 22;
// 22 + 65535 = 65557 bytes: enough to reach an end record followed by the longest comment.
constexpr size_t kEndSearch = kEndRecordSize + 65535;
// A directory larger than this is not one of a document's.
constexpr unsigned long long kMaxDirectory = 16u << 20;

// ZIP fields are little-endian; callers must keep at + 1 (at + 3 for Le32) inside b.
unsigned Le16(const std::string& b, size_t at)
{
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

unsigned long long Le32(const std::string& b, size_t at)
{
    return static_cast<unsigned long long>(Le16(b, at)) |
           static_cast<unsigned long long>(Le16(b, at + 2)) << 16;
}

}  // namespace

ZipReader::ZipReader(const std::string& path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A file shorter than 22 bytes cannot hold an end record, so the reader stays invalid and not
    // zip64.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) < kEndRecordSize)
        return;
    file_size_ = static_cast<unsigned long long>(st.st_size);

    // A 10,000-byte file is read whole; a 1 MB file yields only its last 65,557 bytes.
    const size_t tail_size =
        static_cast<size_t>(std::min<unsigned long long>(file_size_, kEndSearch));
    std::string tail;
    if (!ReadAt(file_size_ - tail_size, tail_size, &tail))
        return;
    size_t end = std::string::npos;
    // Scans backwards from the last offset where a full 22-byte record fits, so the last signature
    // wins. With tail_size 65557 the first offset tried is 65535; `at-- > 0` reaches 0 without
    // wrapping.
    for (size_t at = tail_size - kEndRecordSize + 1; at-- > 0;)
        if (tail.compare(at, 4, "PK\x05\x06") == 0) {
            end = at;
            break;
        }
    if (end == std::string::npos)
        return;
    // A zip64 file marks its end record so and puts a locator before it.
    zip64_ = Le16(tail, end + 10) == 0xFFFF || Le32(tail, end + 12) == 0xFFFFFFFF ||
             Le32(tail, end + 16) == 0xFFFFFFFF ||
             (end >= 20 && tail.compare(end - 20, 4, "PK\x06\x07") == 0);
    // Returns before the directory is read, leaving members_ empty and valid_ false.
    if (zip64_)
        return;
    // Total entry count, directory size and directory offset, at offsets 10, 12 and 16 of the end
    // record.
    const unsigned count = Le16(tail, end + 10);
    const unsigned long long directory_size = Le32(tail, end + 12);
    const unsigned long long directory_offset = Le32(tail, end + 16);
    // The end record's absolute position in the file.
    const unsigned long long end_offset = file_size_ - tail_size + end;
    // The directory must lie wholly before the end record. The test subtracts rather than adds, so
    // huge field values cannot overflow.
    if (directory_size > kMaxDirectory || directory_offset > end_offset ||
        directory_size > end_offset - directory_offset)
        return;
    std::string directory;
    if (!ReadAt(directory_offset, static_cast<size_t>(directory_size), &directory))
        return;

    size_t at = 0;
    // Each record is 46 fixed bytes plus its name, extra field and comment, and at advances by
    // that total.
    for (unsigned i = 0; i < count; ++i) {
        // at never passes directory.size(), so the subtraction cannot wrap.
        if (directory.size() - at < 46 || directory.compare(at, 4, "PK\x01\x02") != 0)
            return;
        Stored m;
        Entry e;
        m.flags = Le16(directory, at + 8);
        m.method = Le16(directory, at + 10);
        m.crc = Le32(directory, at + 16);
        m.packed = Le32(directory, at + 20);
        e.size = Le32(directory, at + 24);
        const size_t name_length = Le16(directory, at + 28);
        const size_t rest = name_length + Le16(directory, at + 30) + Le16(directory, at + 32);
        m.offset = Le32(directory, at + 42);
        if (directory.size() - at - 46 < rest)
            return;
        // The name is kept as raw bytes, with no decoding.
        e.name = directory.substr(at + 46, name_length);
        members_.push_back(m);
        entries_.push_back(std::move(e));
        at += 46 + rest;
    }
    // An early return above leaves the records read so far in members_ and entries_, with valid_
    // still false.
    valid_ = true;
}

ZipReader::~ZipReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The bounds are checked by subtraction to avoid overflow. pread leaves the file position alone,
// which lets this method stay const. A 0 return, as when the file shrinks, fails the read.
bool ZipReader::ReadAt(unsigned long long offset, size_t count, std::string* bytes) const
{
    if (offset > file_size_ || count > file_size_ - offset)
        return false;
    bytes->assign(count, '\0');
    size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, bytes->data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The local header's name and extra lengths, at offsets 26 and 28, are read here because they can
// differ from the directory's. Returns 0 on failure, an offset real data can never have.
unsigned long long ZipReader::DataOffset(const Stored& member) const
{
    std::string header;
    if (!ReadAt(member.offset, 30, &header) || header.compare(0, 4, "PK\x03\x04") != 0)
        return 0;
    const unsigned long long data = member.offset + 30 + Le16(header, 26) + Le16(header, 28);
    if (data > file_size_ || member.packed > file_size_ - data)
        return 0;
    return data;
}

// Refuses encrypted members (flag bit 0) and anything over max_bytes. It also refuses methods
// other than stored (0) and deflate (8), and a stored member whose sizes differ. For size
// 1,048,576 the packed limit is 1,048,576 + 4,096 + 1,024 = 1,053,696.
std::optional<std::string> ZipReader::Read(size_t index, size_t max_bytes) const
{
    if (index >= members_.size())
        return std::nullopt;
    const Stored* m = &members_[index];
    const unsigned long long size = entries_[index].size;
    // Deflate never makes data much larger than it was: a larger packed size is damage.
    if ((m->flags & 1) != 0 || size > max_bytes || m->packed > size + size / 256 + 1024 ||
        (m->method != 0 && m->method != 8) || (m->method == 0 && m->packed != size))
        return std::nullopt;
    const unsigned long long data = DataOffset(*m);
    std::string packed;
    if (data == 0 || !ReadAt(data, static_cast<size_t>(m->packed), &packed))
        return std::nullopt;
    if (m->method == 0)
        return packed;
    // The buffer has exactly the directory's size. Output that overflows it makes decompression
    // fail, and output that falls short is caught by the unpacked check.
    std::string bytes(static_cast<size_t>(size), '\0');
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    size_t unpacked = 0;
    if (!decompressor ||
        libdeflate_deflate_decompress(decompressor.get(), packed.data(), packed.size(),
                                      bytes.data(), bytes.size(),
                                      &unpacked) != LIBDEFLATE_SUCCESS ||
        unpacked != bytes.size())
        return std::nullopt;
    return bytes;
}

// Streams in 256 KiB pieces, so memory stays bounded whatever the member's size.
ZipReader::Member ZipReader::Check(size_t index) const
{
    if (index >= members_.size())
        return Member::kDamaged;
    const Stored& m = members_[index];
    const unsigned long long size = entries_[index].size;
    if ((m.flags & 1) != 0)
        return Member::kEncrypted;
    if (m.method != 0 && m.method != 8)
        return Member::kPackedOtherwise;
    const unsigned long long data = DataOffset(m);
    if (data == 0 || (m.method == 0 && m.packed != size))
        return Member::kDamaged;

    z_stream stream {};
    // -MAX_WBITS selects raw deflate, since ZIP stores no zlib header.
    if (m.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return Member::kDamaged;
    // For stored members the pointer is null, so inflateEnd runs only on an initialised stream.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> inflating(m.method == 8 ? &stream : nullptr,
                                                                  inflateEnd);
    constexpr size_t kPiece = 256u << 10;
    std::string packed;
    std::string unpacked(kPiece, '\0');
    uLong crc = crc32(0, nullptr, 0);
    unsigned long long produced = 0;
    // Stored data has no stream end to find, so it counts as ended from the start.
    bool ended = m.method == 0;
    for (unsigned long long at = 0; at < m.packed;) {
        const size_t count =
            static_cast<size_t>(std::min<unsigned long long>(kPiece, m.packed - at));
        if (!ReadAt(data + at, count, &packed))
            return Member::kDamaged;
        at += count;
        if (m.method == 0) {
            crc =
                crc32(crc, reinterpret_cast<const Bytef*>(packed.data()), static_cast<uInt>(count));
            produced += count;
            continue;
        }
        // Once Z_STREAM_END is seen, any further piece is damage.
        if (ended)
            return Member::kDamaged;  // packed bytes after the end of the stream
        stream.next_in = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_in = static_cast<uInt>(count);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(unpacked.data());
            stream.avail_out = static_cast<uInt>(unpacked.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress could be made; the check below tells whether more
            // input is needed.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return Member::kDamaged;
            const size_t got = unpacked.size() - stream.avail_out;
            crc =
                crc32(crc, reinterpret_cast<const Bytef*>(unpacked.data()), static_cast<uInt>(got));
            produced += got;
            // Stops as soon as output exceeds the directory size, so an oversized member is never
            // unpacked to its end.
            if (produced > size)
                return Member::kDamaged;  // more than the directory says: stop unpacking
            ended = status == Z_STREAM_END;
            // Output space left over means all input was consumed, so the next piece must be read.
            if (status == Z_BUF_ERROR && stream.avail_out != 0)
                break;  // needs more input
        } while (!ended && (stream.avail_in > 0 || stream.avail_out == 0));
        // Leftover input after the stream end, within the same piece, is damage.
        if (ended && stream.avail_in > 0)
            return Member::kDamaged;
    }
    // All three must hold: a stream cut short, a size mismatch or a CRC mismatch each yields
    // kDamaged.
    return ended && produced == size && crc == m.crc ? Member::kWhole : Member::kDamaged;
}

// The comparison ignores ASCII case, and the first matching entry is returned, so among duplicate
// names the earliest wins.
std::optional<size_t> ZipReader::Find(const std::string& name) const
{
    const auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    for (size_t i = 0; i < entries_.size(); ++i)
        if (same(entries_[i].name, name))
            return i;
    return std::nullopt;
}

}  // namespace qm
