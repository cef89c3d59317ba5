#pragma once
// Reads single members of a zip file, the container of Word and OpenDocument files, without
// unpacking the rest. Stored and Deflate members only; no zip64, no encrypted members. Any
// file is safe to give it: what it cannot read is reported as absent, or as damaged by Check.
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
    // True when the file ends with a zip64 directory, which this reader does not read: the
    // file is then not known to be damaged, only not readable here.
    bool zip64() const { return zip64_; }

    struct Entry {
        std::string name;
        unsigned long long size = 0;  // unpacked, as the directory says
    };
    // The members in the order of the directory.
    const std::vector<Entry>& Entries() const { return entries_; }
    // The bytes of member `index`; nothing when it is larger than max_bytes unpacked,
    // encrypted, packed some other way, or damaged.
    std::optional<std::string> Read(size_t index, size_t max_bytes) const;

    // Unpacks member `index` in pieces, keeping none of it, and tells whether it unpacks whole:
    // to the size and checksum the directory gives, at any size, in little memory.
    enum class Member { kWhole, kDamaged, kEncrypted, kPackedOtherwise };
    Member Check(size_t index) const;
    // The index of the member of that name, letter case aside (zip names of a package are not
    // case-sensitive); nothing when there is none.
    std::optional<size_t> Find(const std::string& name) const;

private:
    struct Stored {
        unsigned method = 0;
        unsigned flags = 0;
        unsigned long long crc = 0;
        unsigned long long packed = 0;
        unsigned long long offset = 0;  // of its local header
    };
    bool ReadAt(unsigned long long offset, size_t count, std::string* bytes) const;
    // Where the packed bytes of a member begin, after its local header; 0 when that header is
    // not there or they would run past the file's end.
    unsigned long long DataOffset(const Stored& member) const;

    int fd_ = -1;
    unsigned long long file_size_ = 0;
    bool valid_ = false;
    bool zip64_ = false;
    std::vector<Entry> entries_;
    std::vector<Stored> members_;  // beside entries_
};

}  // namespace qm
