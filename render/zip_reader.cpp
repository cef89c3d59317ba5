#include "zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace qm {

namespace {

// The end record is 22 bytes and may be followed by a comment of up to 65535.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kEndSearch = kEndRecordSize + 65535;
// A directory larger than this is not one of a document's.
constexpr unsigned long long kMaxDirectory = 16u << 20;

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
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) < kEndRecordSize)
        return;
    file_size_ = static_cast<unsigned long long>(st.st_size);

    const size_t tail_size =
        static_cast<size_t>(std::min<unsigned long long>(file_size_, kEndSearch));
    std::string tail;
    if (!ReadAt(file_size_ - tail_size, tail_size, &tail))
        return;
    size_t end = std::string::npos;
    for (size_t at = tail_size - kEndRecordSize + 1; at-- > 0;)
        if (tail.compare(at, 4, "PK\x05\x06") == 0) {
            end = at;
            break;
        }
    if (end == std::string::npos)
        return;
    const unsigned count = Le16(tail, end + 10);
    const unsigned long long directory_size = Le32(tail, end + 12);
    const unsigned long long directory_offset = Le32(tail, end + 16);
    const unsigned long long end_offset = file_size_ - tail_size + end;
    if (directory_size > kMaxDirectory || directory_offset > end_offset ||
        directory_size > end_offset - directory_offset)
        return;
    std::string directory;
    if (!ReadAt(directory_offset, static_cast<size_t>(directory_size), &directory))
        return;

    size_t at = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (directory.size() - at < 46 || directory.compare(at, 4, "PK\x01\x02") != 0)
            return;
        Member m;
        Entry e;
        m.flags = Le16(directory, at + 8);
        m.method = Le16(directory, at + 10);
        m.packed = Le32(directory, at + 20);
        e.size = Le32(directory, at + 24);
        const size_t name_length = Le16(directory, at + 28);
        const size_t rest = name_length + Le16(directory, at + 30) + Le16(directory, at + 32);
        m.offset = Le32(directory, at + 42);
        if (directory.size() - at - 46 < rest)
            return;
        e.name = directory.substr(at + 46, name_length);
        members_.push_back(m);
        entries_.push_back(std::move(e));
        at += 46 + rest;
    }
    valid_ = true;
}

ZipReader::~ZipReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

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

std::optional<std::string> ZipReader::Read(size_t index, size_t max_bytes) const
{
    if (index >= members_.size())
        return std::nullopt;
    const Member* m = &members_[index];
    const unsigned long long size = entries_[index].size;
    // Deflate never makes data much larger than it was: a larger packed size is damage.
    if ((m->flags & 1) != 0 || size > max_bytes || m->packed > size + size / 256 + 1024 ||
        (m->method != 0 && m->method != 8) || (m->method == 0 && m->packed != size))
        return std::nullopt;
    std::string header;
    if (!ReadAt(m->offset, 30, &header) || header.compare(0, 4, "PK\x03\x04") != 0)
        return std::nullopt;
    std::string packed;
    if (!ReadAt(m->offset + 30 + Le16(header, 26) + Le16(header, 28),
                static_cast<size_t>(m->packed), &packed))
        return std::nullopt;
    if (m->method == 0)
        return packed;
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

}  // namespace qm
