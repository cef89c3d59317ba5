#pragma once
// Reads single members of a zip file, the container of Word and OpenDocument files, without
// unpacking the rest. Stored and Deflate members only; no zip64, no encrypted members. Any
// file is safe to give it: what it cannot read is reported as absent.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class ZipReader {
public:
    explicit ZipReader(const std::string& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the file is not a zip file this reader understands.
    bool valid() const { return valid_; }

    struct Entry {
        std::string name;
        unsigned long long size = 0;  // unpacked, as the directory says
    };
    // The members in the order of the directory.
    const std::vector<Entry>& Entries() const { return entries_; }
    // The bytes of member `index`; nothing when it is larger than max_bytes unpacked,
    // encrypted, packed some other way, or damaged.
    std::optional<std::string> Read(size_t index, size_t max_bytes) const;

private:
    struct Member {
        unsigned method = 0;
        unsigned flags = 0;
        unsigned long long packed = 0;
        unsigned long long offset = 0;  // of its local header
    };
    bool ReadAt(unsigned long long offset, size_t count, std::string* bytes) const;

    int fd_ = -1;
    unsigned long long file_size_ = 0;
    bool valid_ = false;
    std::vector<Entry> entries_;
    std::vector<Member> members_;  // beside entries_
};

}  // namespace qm
