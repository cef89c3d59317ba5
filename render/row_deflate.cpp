#include "row_deflate.h"

#include <libdeflate.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qm {

namespace {

constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr size_t kWindow = 32768;
// A match from the row above costs its distance's extra bits (about 12 for a page's row):
// shorter ones are cheaper as literals.
constexpr size_t kMinRowMatch = 5;
constexpr size_t kMinHashMatch = 5;
constexpr int kHashBits = 14;
// Tokens per block: each block gets Huffman codes of its own; as many as a stored block holds.
constexpr size_t kBlockTokens = 65535;
constexpr int kEndOfBlock = 256;

// RFC 1951, 3.2.5: the length and distance codes, their bases and extra bits.
constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code length code's lengths are sent.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

struct Tables {
    std::array<uint8_t, kMaxMatch + 1> length_code {};  // length -> code - 257
    // Distance -> code: distances up to 256 directly, longer ones by (distance - 1) / 128.
    std::array<uint8_t, 512> dist_code {};
    Tables()
    {
        // Code 284's range reaches 258, which has a code of its own (285): the last code wins.
        for (int c = 0; c < 29; ++c)
            for (int len = kLengthBase[c]; len < kLengthBase[c] + (1 << kLengthExtra[c]); ++len)
                length_code[len] = static_cast<uint8_t>(c);
        for (int c = 0; c < 30; ++c) {
            const int last = kDistBase[c] + (1 << kDistExtra[c]) - 1;
            for (int d = kDistBase[c]; d <= last; ++d)
                dist_code[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)] = static_cast<uint8_t>(c);
        }
    }
};
const Tables kTables;

int DistCode(uint32_t dist)
{
    return kTables.dist_code[dist <= 256 ? dist - 1 : 256 + ((dist - 1) >> 7)];
}

// A match or a literal: literals are below 256; a match keeps its length and distance.
struct Token {
    uint16_t length;  // 0 for a literal
    uint16_t value;   // the literal, or the distance
};

size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t max)
{
    size_t n = 0;
#if defined(__SSE2__)
    // Sixteen bytes a compare: runs of paper are most of a page.
    while (n + 16 <= max) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        const unsigned differ =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        if (differ != 0)
            return n + static_cast<size_t>(std::countr_zero(differ));
        n += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= max) {
            uint64_t x, y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y)
                return n + static_cast<size_t>(std::countr_zero(x ^ y) >> 3);
            n += 8;
        }
    }
    while (n < max && a[n] == b[n])
        ++n;
    return n;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // Appends the low `count` bits of `bits` (count at most 32), first bit first.
    void Put(uint32_t bits, int count)
    {
        acc_ |= static_cast<uint64_t>(bits) << used_;
        used_ += count;
        if (used_ >= 32) {
            const size_t at = out_.size();
            out_.resize(at + 4);
            for (int i = 0; i < 4; ++i)
                out_[at + i] = static_cast<uint8_t>(acc_ >> (8 * i));
            acc_ >>= 32;
            used_ -= 32;
        }
    }

    // Pads with zero bits to the next byte and writes out every whole byte.
    void Align()
    {
        while (used_ > 0) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            used_ = std::max(0, used_ - 8);
        }
        acc_ = 0;
    }

    // Appends bytes as they are, after Align().
    void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int used_ = 0;
};

// Huffman code lengths for `n` symbols of the given frequencies, none longer than `max_bits`.
// A code with a single symbol gets a second one, so that every code sent is complete.
void CodeLengths(const uint32_t* freq, int n, int max_bits, uint8_t* lengths)
{
    std::fill(lengths, lengths + n, 0);
    std::vector<uint32_t> weight(freq, freq + n);
    std::vector<int> used;
    for (int s = 0; s < n; ++s)
        if (weight[s] > 0)
            used.push_back(s);
    if (used.empty())
        return;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        lengths[used[0] == 0 ? 1 : 0] = 1;
        return;
    }
    const size_t leaves = used.size();
    std::vector<uint64_t> node_weight(2 * leaves);
    std::vector<int> parent(2 * leaves);
    std::vector<int> depth(2 * leaves);
    for (;;) {
        std::stable_sort(used.begin(), used.end(),
                         [&](int a, int b) { return weight[a] < weight[b]; });
        for (size_t i = 0; i < leaves; ++i)
            node_weight[i] = weight[used[i]];
        // Two queues: the sorted leaves, and the inner nodes in the order made (their weights
        // never decrease), so the two lightest are always at one of the fronts.
        size_t next_leaf = 0, next_inner = leaves, made = leaves;
        auto take = [&]() {
            if (next_leaf < leaves &&
                (next_inner == made || node_weight[next_leaf] <= node_weight[next_inner]))
                return next_leaf++;
            return next_inner++;
        };
        while (made < 2 * leaves - 1) {
            const size_t a = take();
            const size_t b = take();
            node_weight[made] = node_weight[a] + node_weight[b];
            parent[a] = parent[b] = static_cast<int>(made);
            ++made;
        }
        const size_t root = made - 1;
        depth[root] = 0;
        int longest = 0;
        for (size_t i = root; i-- > 0;) {
            depth[i] = depth[parent[i]] + 1;
            if (i < leaves)
                longest = std::max(longest, depth[i]);
        }
        if (longest <= max_bits) {
            for (size_t i = 0; i < leaves; ++i)
                lengths[used[i]] = static_cast<uint8_t>(depth[i]);
            return;
        }
        // Too deep: flatten the frequencies and build again.
        for (int s : used)
            weight[s] = (weight[s] + 1) / 2;
    }
}

// Canonical codes for the lengths (RFC 1951, 3.2.2), bit-reversed as Deflate sends them.
void Codes(const uint8_t* lengths, int n, uint16_t* codes)
{
    std::array<uint16_t, 16> count {};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    std::array<uint16_t, 16> next {};
    uint16_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = static_cast<uint16_t>((code + count[bits - 1]) << 1);
        next[bits] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0)
            continue;
        uint16_t c = next[len]++;
        uint16_t reversed = 0;
        for (int i = 0; i < len; ++i, c >>= 1)
            reversed = static_cast<uint16_t>((reversed << 1) | (c & 1));
        codes[s] = reversed;
    }
}

struct CodeLengthToken {
    uint8_t symbol;  // 0-15 a length, 16 repeat the last, 17 and 18 runs of zeros
    uint8_t extra;
};

// The lengths of both codes, run-length coded with the code length alphabet.
std::vector<CodeLengthToken> RunLengths(const uint8_t* lengths, int n)
{
    std::vector<CodeLengthToken> out;
    for (int i = 0; i < n;) {
        const uint8_t v = lengths[i];
        int run = 1;
        while (i + run < n && lengths[i + run] == v)
            ++run;
        i += run;
        if (v == 0) {
            while (run >= 11) {
                const int take = std::min(run, 138);
                out.push_back({18, static_cast<uint8_t>(take - 11)});
                run -= take;
            }
            if (run >= 3) {
                out.push_back({17, static_cast<uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            out.push_back({v, 0});
            --run;
            while (run >= 3) {
                const int take = std::min(run, 6);
                out.push_back({16, static_cast<uint8_t>(take - 3)});
                run -= take;
            }
        }
        for (; run > 0; --run)
            out.push_back({v, 0});
    }
    return out;
}

int CodeLengthExtraBits(int symbol)
{
    return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
}

void WriteStored(BitWriter& bits, const uint8_t* data, size_t size, bool last)
{
    do {
        const size_t n = std::min<size_t>(size, 65535);
        size -= n;
        bits.Put((last && size == 0) ? 1 : 0, 1);
        bits.Put(0, 2);
        bits.Align();
        const uint16_t len = static_cast<uint16_t>(n);
        const uint16_t nlen = static_cast<uint16_t>(~len);
        const uint8_t header[4] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                                   static_cast<uint8_t>(nlen), static_cast<uint8_t>(nlen >> 8)};
        bits.Bytes(header, 4);
        bits.Bytes(data, n);
        data += n;
    } while (size > 0);
}

// One block: Huffman codes made for its tokens, or the bytes as they are when that is smaller.
void WriteBlock(BitWriter& bits, const std::vector<Token>& tokens, const uint8_t* data, size_t size,
                bool last)
{
    std::array<uint32_t, 286> lit_freq {};
    std::array<uint32_t, 30> dist_freq {};
    for (const Token& t : tokens) {
        if (t.length == 0) {
            ++lit_freq[t.value];
        } else {
            ++lit_freq[257 + kTables.length_code[t.length]];
            ++dist_freq[DistCode(t.value)];
        }
    }
    lit_freq[kEndOfBlock] = 1;
    std::array<uint8_t, 286> lit_len_array {};
    uint8_t* lit_len = lit_len_array.data();
    std::array<uint8_t, 30> dist_len {};
    CodeLengths(lit_freq.data(), 286, 15, lit_len);
    CodeLengths(dist_freq.data(), 30, 15, dist_len.data());
    if (std::all_of(dist_len.begin(), dist_len.end(), [](uint8_t l) { return l == 0; }))
        dist_len[0] = dist_len[1] = 1;  // no matches: a complete code of two unused distances
    int hlit = 286;
    while (hlit > 257 && lit_len[hlit - 1] == 0)
        --hlit;
    int hdist = 30;
    while (hdist > 1 && dist_len[hdist - 1] == 0)
        --hdist;
    // Both codes' lengths are sent as one sequence.
    std::array<uint8_t, 286 + 30> lengths {};
    std::copy(lit_len, lit_len + hlit, lengths.begin());
    std::copy(dist_len.begin(), dist_len.begin() + hdist, lengths.begin() + hlit);
    const std::vector<CodeLengthToken> runs = RunLengths(lengths.data(), hlit + hdist);
    std::array<uint32_t, 19> cl_freq {};
    for (const CodeLengthToken& r : runs)
        ++cl_freq[r.symbol];
    std::array<uint8_t, 19> cl_len {};
    CodeLengths(cl_freq.data(), 19, 7, cl_len.data());
    int hclen = 19;
    while (hclen > 4 && cl_len[kCodeLengthOrder[hclen - 1]] == 0)
        --hclen;

    // The size of the block in bits, to choose between it and a stored block.
    uint64_t cost = 3 + 5 + 5 + 4 + 3 * static_cast<uint64_t>(hclen);
    for (const CodeLengthToken& r : runs)
        cost += cl_len[r.symbol] + CodeLengthExtraBits(r.symbol);
    for (int s = 0; s < 286; ++s) {
        cost += static_cast<uint64_t>(lit_freq[s]) * lit_len[s];
        if (s >= 257)
            cost += static_cast<uint64_t>(lit_freq[s]) * kLengthExtra[s - 257];
    }
    for (int d = 0; d < 30; ++d)
        cost += static_cast<uint64_t>(dist_freq[d]) * (dist_len[d] + kDistExtra[d]);
    const uint64_t stored_cost = (static_cast<uint64_t>(size) + 5 * (size / 65535 + 1)) * 8 + 7;
    if (cost > stored_cost) {
        WriteStored(bits, data, size, last);
        return;
    }

    std::array<uint16_t, 286> lit_code {};
    std::array<uint16_t, 30> dist_code {};
    std::array<uint16_t, 19> cl_code {};
    Codes(lit_len, 286, lit_code.data());
    Codes(dist_len.data(), 30, dist_code.data());
    Codes(cl_len.data(), 19, cl_code.data());

    bits.Put(last ? 1 : 0, 1);
    bits.Put(2, 2);
    bits.Put(static_cast<uint32_t>(hlit - 257), 5);
    bits.Put(static_cast<uint32_t>(hdist - 1), 5);
    bits.Put(static_cast<uint32_t>(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        bits.Put(cl_len[kCodeLengthOrder[i]], 3);
    for (const CodeLengthToken& r : runs) {
        bits.Put(cl_code[r.symbol], cl_len[r.symbol]);
        if (const int extra = CodeLengthExtraBits(r.symbol))
            bits.Put(r.extra, extra);
    }
    for (const Token& t : tokens) {
        if (t.length == 0) {
            bits.Put(lit_code[t.value], lit_len[t.value]);
            continue;
        }
        const int lc = kTables.length_code[t.length];
        bits.Put(lit_code[257 + lc], lit_len[257 + lc]);
        if (kLengthExtra[lc])
            bits.Put(t.length - kLengthBase[lc], kLengthExtra[lc]);
        const int dc = DistCode(t.value);
        bits.Put(dist_code[dc], dist_len[dc]);
        if (kDistExtra[dc])
            bits.Put(t.value - kDistBase[dc], kDistExtra[dc]);
    }
    bits.Put(lit_code[kEndOfBlock], lit_len[kEndOfBlock]);
}

}  // namespace

std::vector<uint8_t> RowDeflate(const uint8_t* data, size_t size, size_t row_bytes,
                                size_t pixel_bytes)
{
    std::vector<uint8_t> out;
    out.reserve(size / 8 + 64);
    out.push_back(0x78);  // Deflate, 32 KB window
    out.push_back(0x01);  // fastest compression; the header's check bits
    BitWriter bits(out);

    // The two places a byte is looked for; a distance outside Deflate's window is not used.
    const size_t left = pixel_bytes >= 1 && pixel_bytes <= kWindow ? pixel_bytes : 0;
    const size_t above =
        row_bytes != left && row_bytes >= 1 && row_bytes <= kWindow ? row_bytes : 0;

    std::vector<Token> tokens;
    tokens.reserve(kBlockTokens);
    std::vector<uint32_t> hash(size_t {1} << kHashBits, UINT32_MAX);
    size_t pos = 0;
    do {
        const size_t block_start = pos;
        tokens.clear();
        while (pos < size && tokens.size() < kBlockTokens) {
            const size_t max = std::min(kMaxMatch, size - pos);
            size_t best = 0, dist = 0;
            if (left && pos >= left) {
                best = MatchLength(data + pos, data + pos - left, max);
                dist = left;
            }
            if (above && pos >= above && best < max) {
                const size_t n = MatchLength(data + pos, data + pos - above, max);
                if (n > best && n >= kMinRowMatch)
                    best = n, dist = above;
            }
            if (best < 16 && pos + 4 <= size) {
                uint32_t word;
                std::memcpy(&word, data + pos, 4);
                uint32_t& slot = hash[(word * 0x9E3779B1u) >> (32 - kHashBits)];
                const size_t cand = slot;
                slot = static_cast<uint32_t>(pos);
                if (cand < pos && pos - cand <= kWindow) {
                    const size_t n = MatchLength(data + pos, data + cand, max);
                    if (n > best && n >= kMinHashMatch)
                        best = n, dist = pos - cand;
                }
            }
            if (best >= kMinMatch) {
                tokens.push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(dist)});
                pos += best;
            } else {
                tokens.push_back({0, data[pos]});
                ++pos;
            }
        }
        WriteBlock(bits, tokens, data + block_start, pos - block_start, pos >= size);
    } while (pos < size);
    bits.Align();

    const uint32_t adler = libdeflate_adler32(1, data, size);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

}  // namespace qm
