// SPDX-License-Identifier: BSD-2-Clause
#include "output/row_deflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace dovu::host {

namespace {

using deflate::kCodeLengthSymbols;
using deflate::kDistanceSymbols;
using deflate::kFixedLiteralLengthSymbols;
using deflate::kLiteralLengthSymbols;

// ---- Deflate's alphabets (RFC 1951, 3.2.5) ----

constexpr std::uint32_t kEndOfBlock = 256;
constexpr int kLongestCode = 15;
constexpr int kLongestCodeLengthCode = 7;
constexpr std::size_t kShortestMatch = 3;
constexpr std::size_t kLongestMatch = 258;
constexpr std::size_t kWindow = 32768;  // the farthest a match may reach back

}  // namespace

// Colours: the search measured on Cinepak and Video 1 pictures of 160x120
// and 320x240, whose files came out at most 2.1 % larger than ffmpeg's at 2
// to 6 times its speed a frame.
const RowDeflater::Search RowDeflater::kColourSearch = {8, 32, 1, 8, kWindow};

// Palette indices are a third of the bytes, and their repeats lie at a few
// distances: of testsrc2 dithered to 256 colours (an ordered dither of 4x4)
// 71 % of the bytes repeat 4 rows up, of a Video 1 8-bit stream 85 % the
// row above.  So 4 and 8 rows up join the first tries, and a first try of
// 32 bytes or more is taken without the chain.  Otherwise the repeats of
// the dither that the first tries miss lie among many places of the same
// 4 bytes, and 96 steps of the chain are walked (a quarter once 8 bytes are
// in hand; 16 steps instead: 2 % larger than zlib's level 6 on the dithered
// stream at 160x120, against 0.4 %).  The last 16 places of a repeat are
// entered, and every other place before them: 10 to 25 % less time than
// entering every place, for at most 0.3 % more bytes.  A 3-byte
// repeat further back than 4 KiB, which mostly costs more bits than its 3
// literals, is not taken (as zlib does).
const RowDeflater::IndexSearch RowDeflater::kIndexSearch = {96, 8, 32, 128, 32, 16, 4096};

namespace {

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block's header gives the code length code's lengths.
constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The code of every match length, and of every distance: by the distance
// itself up to 256, and above by (distance - 1) / 128, since from 257 on
// each distance code spans whole steps of 128.
struct CodeOfValue {
    std::array<std::uint8_t, kLongestMatch + 1> length{};
    std::array<std::uint8_t, 256> nearDistance{};  // distance - 1
    std::array<std::uint8_t, 256> farDistance{};   // (distance - 1) >> 7
};

constexpr CodeOfValue MakeCodeOfValue() {
    CodeOfValue table;
    for (std::size_t code = 0; code < kLengthBase.size(); ++code) {
        const std::size_t end = code + 1 < kLengthBase.size() ? kLengthBase[code + 1] : kLongestMatch + 1;
        for (std::size_t length = kLengthBase[code]; length < end; ++length) {
            table.length[length] = static_cast<std::uint8_t>(code);
        }
    }
    for (std::size_t code = 0; code < kDistanceBase.size(); ++code) {
        const std::size_t end = code + 1 < kDistanceBase.size() ? kDistanceBase[code + 1] : kWindow + 1;
        for (std::size_t distance = kDistanceBase[code]; distance < end; ++distance) {
            if (distance <= 256) {
                table.nearDistance[distance - 1] = static_cast<std::uint8_t>(code);
            } else {
                table.farDistance[(distance - 1) >> 7] = static_cast<std::uint8_t>(code);
            }
        }
    }
    return table;
}

constexpr CodeOfValue kCodeOf = MakeCodeOfValue();

std::uint8_t DistanceCode(std::size_t distance) {
    return distance <= 256 ? kCodeOf.nearDistance[distance - 1] : kCodeOf.farDistance[(distance - 1) >> 7];
}

// Deflate's fixed code lengths (RFC 1951, 3.2.6).
std::uint8_t FixedLiteralLengthBits(std::size_t symbol) {
    return symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
}
constexpr std::uint8_t kFixedDistanceBits = 5;

// Huffman code lengths of at most `longest` bits for `count` symbols; a
// symbol of frequency 0 gets none.  At least two symbols must occur, so that
// the code is complete, as zlib's inflate insists.  The optimal lengths are
// built from the symbols sorted by frequency (two queues: the leaves, and the
// inner nodes, made in order of weight); where they exceed `longest`, the
// deepest are cut to it and leaves moved down a level until the lengths fit
// the code space exactly again.
void BuildCodeLengths(const std::uint32_t *frequencies, int count, int longest, std::uint8_t *lengths) {
    // Each leaf as frequency << 16 | symbol, so that one number sorts them
    // by frequency, then by symbol.
    std::array<std::uint64_t, kLiteralLengthSymbols> leaves;
    int used = 0;
    for (int symbol = 0; symbol < count; ++symbol) {
        lengths[symbol] = 0;
        if (frequencies[symbol] != 0) leaves[used++] = std::uint64_t{frequencies[symbol]} << 16 | symbol;
    }
    std::sort(leaves.begin(), leaves.begin() + used);
    std::array<std::uint64_t, 2 * kLiteralLengthSymbols> weight;
    std::array<int, 2 * kLiteralLengthSymbols> parent;
    for (int i = 0; i < used; ++i) weight[i] = leaves[i] >> 16;
    int nextLeaf = 0;
    int nextInner = used;
    int made = used;
    for (int join = 0; join + 1 < used; ++join) {
        int taken[2];
        for (int &node : taken) {
            node = nextLeaf < used && (nextInner == made || weight[nextLeaf] <= weight[nextInner]) ? nextLeaf++
                                                                                                   : nextInner++;
        }
        weight[made] = weight[taken[0]] + weight[taken[1]];
        parent[taken[0]] = parent[taken[1]] = made;
        ++made;
    }
    std::array<int, 2 * kLiteralLengthSymbols> depth;
    depth[made - 1] = 0;
    for (int node = made - 2; node >= 0; --node) depth[node] = depth[parent[node]] + 1;
    std::array<int, kLongestCode + 1> symbolsOfLength{};
    for (int i = 0; i < used; ++i) ++symbolsOfLength[std::min(depth[i], longest)];
    std::uint32_t space = 0;
    for (int length = 1; length <= longest; ++length) {
        space += static_cast<std::uint32_t>(symbolsOfLength[length]) << (longest - length);
    }
    while (space != (std::uint32_t{1} << longest)) {
        --symbolsOfLength[longest];
        for (int length = longest - 1; length > 0; --length) {
            if (symbolsOfLength[length] != 0) {
                --symbolsOfLength[length];
                symbolsOfLength[length + 1] += 2;
                break;
            }
        }
        --space;
    }
    // The rarest symbols take the longest codes.
    int leaf = 0;
    for (int length = longest; length > 0; --length) {
        for (int i = 0; i < symbolsOfLength[length]; ++i) {
            lengths[leaves[leaf++] & 0xFFFF] = static_cast<std::uint8_t>(length);
        }
    }
}

// The canonical codes of those lengths, bit-reversed, since deflate writes
// a Huffman code from its first bit and every other field from its last.
void BuildCodes(const std::uint8_t *lengths, int count, std::uint16_t *codes) {
    std::array<int, kLongestCode + 1> ofLength{};
    for (int symbol = 0; symbol < count; ++symbol) ++ofLength[lengths[symbol]];
    ofLength[0] = 0;
    std::array<std::uint32_t, kLongestCode + 1> next{};
    std::uint32_t code = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
        code = (code + ofLength[length - 1]) << 1;
        next[length] = code;
    }
    for (int symbol = 0; symbol < count; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) continue;
        std::uint32_t value = next[length]++;
        // The 16 bits turned round, then the code's own at the bottom.
        value = (value & 0x5555) << 1 | (value >> 1 & 0x5555);
        value = (value & 0x3333) << 2 | (value >> 2 & 0x3333);
        value = (value & 0x0F0F) << 4 | (value >> 4 & 0x0F0F);
        value = (value & 0x00FF) << 8 | (value >> 8 & 0x00FF);
        codes[symbol] = static_cast<std::uint16_t>(value >> (16 - length));
    }
}

// A code with at least two symbols: a block whose data uses one (or no
// distance at all) still gets a complete code, as zlib's inflate insists.
void GiveTwoSymbols(std::uint32_t *frequencies, int count) {
    const auto occurs = [](std::uint32_t frequency) { return frequency != 0; };
    const int used = static_cast<int>(std::count_if(frequencies, frequencies + count, occurs));
    if (used >= 2) return;
    for (int symbol = 0, added = used; added < 2; ++symbol) {
        if (frequencies[symbol] == 0) {
            frequencies[symbol] = 1;
            ++added;
        }
    }
}

// Deflate's bits, first bit lowest, four bytes at a time.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t *out) : out_(out) {}

    void Put(std::uint32_t bits, int count) {
        pending_ |= std::uint64_t{bits} << pendingCount_;
        pendingCount_ += count;
        if (pendingCount_ >= 32) {
            for (int i = 0; i < 4; ++i) *out_++ = static_cast<std::uint8_t>(pending_ >> (8 * i));
            pending_ >>= 32;
            pendingCount_ -= 32;
        }
    }

    // Writes the last partial byte; gives the end of what was written.
    std::uint8_t *Finish() {
        for (; pendingCount_ > 0; pendingCount_ -= 8, pending_ >>= 8) *out_++ = static_cast<std::uint8_t>(pending_);
        pendingCount_ = 0;
        return out_;
    }

private:
    std::uint8_t *out_;
    std::uint64_t pending_ = 0;
    int pendingCount_ = 0;
};

std::uint32_t Load32(const std::uint8_t *bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// How many of the bytes from `here` on, at most `longest`, equal those
// `distance` bytes before them: eight at a time where the first that differs
// can be told from the lowest set bit.
inline std::size_t MatchLength(const std::uint8_t *here, std::size_t distance, std::size_t longest) {
    const std::uint8_t *there = here - distance;
    std::size_t length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; length + 8 <= longest; length += 8) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, here + length, 8);
            std::memcpy(&b, there + length, 8);
            if (a != b) return length + static_cast<std::size_t>(std::countr_zero(a ^ b) >> 3);
        }
    }
    while (length < longest && here[length] == there[length]) ++length;
    return length;
}

std::uint32_t Hash(std::uint32_t bytes, int bits) { return (bytes * 0x9E3779B1u) >> (32 - bits); }

void PutBigEndian32(std::uint8_t *out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::size_t RowDeflater::Plan(const std::uint8_t *rows, std::size_t size, std::size_t rowSize, std::size_t pixelSize) {
    if (chainHeads_ == nullptr) {
        chainHeads_.reset(new std::uint32_t[std::size_t{1} << kHashBits]);
        chainLinks_.reset(new std::uint32_t[kWindow]);
        shortHeads_.reset(new std::uint32_t[std::size_t{1} << kShortHashBits]);
    }
    std::fill_n(chainHeads_.get(), std::size_t{1} << kHashBits, 0);
    std::fill_n(shortHeads_.get(), std::size_t{1} << kShortHashBits, 0);
    rows_ = rows;
    size_ = size;
    rowSize_ = rowSize;
    pixelSize_ = pixelSize;
    enteredUpTo_ = 0;
    tokens_.clear();
    literalLengthCounts_.fill(0);
    distanceCounts_.fill(0);
    if (pixelSize == 1) {
        ParseIndices();
    } else {
        ParseColours();
    }
    ++literalLengthCounts_[kEndOfBlock];
    const std::uint64_t blockBits = ChooseCodes();
    // The zlib header, the block in whole bytes, the Adler-32 of the rows.
    return 2 + static_cast<std::size_t>((blockBits + 7) / 8) + 4;
}

inline void RowDeflater::Enter(std::size_t at) {
    if (at + 4 > size_) return;
    const std::uint32_t bytes = Load32(rows_ + at);
    const auto place = static_cast<std::uint32_t>(at + 1);
    shortHeads_[Hash(bytes & 0xFFFFFF, kShortHashBits)] = place;
    std::uint32_t &head = chainHeads_[Hash(bytes, kHashBits)];
    chainLinks_[at & (kWindow - 1)] = head;
    head = place;
}

void RowDeflater::AddLiteral(std::size_t at) {
    tokens_.push_back(rows_[at]);
    ++literalLengthCounts_[rows_[at]];
}

void RowDeflater::AddRepeat(Match match) {
    tokens_.push_back(static_cast<std::uint32_t>(match.length << 16 | match.distance));
    ++literalLengthCounts_[kEndOfBlock + 1 + kCodeOf.length[match.length]];
    ++distanceCounts_[DistanceCode(match.distance)];
}

// The tokens from the longest repeat at each place (`longestAt`), where one
// shorter than `lazyBelow` gives way to one longer by more than `lazyGain`
// that `longestAfter` finds a byte on.  Of a repeat taken, the last
// `enteredAtTheEnd` places are entered in the tables, and before them every
// `everyBefore`-th place (0: none).
template <class Longest, class LongestAfter>
void RowDeflater::Parse(Longest longestAt, LongestAfter longestAfter, std::size_t lazyBelow, std::size_t lazyGain,
                        std::size_t enteredAtTheEnd, std::size_t everyBefore) {
    for (std::size_t at = 0; at < size_;) {
        Match match = longestAt(at);
        if (match.length != 0 && match.length < lazyBelow && at + 1 < size_) {
            const Match next = longestAfter(at, match);
            if (next.length > match.length + lazyGain) {
                AddLiteral(at++);
                match = next;
            }
        }
        if (match.length == 0) {
            AddLiteral(at++);
            continue;
        }
        AddRepeat(match);
        const std::size_t end = at + match.length;
        std::size_t place = std::max(enteredUpTo_, at);
        const std::size_t lastPlaces = std::max(place, end - std::min(match.length, enteredAtTheEnd));
        if (everyBefore == 0) place = lastPlaces;
        for (; place < lastPlaces; place += everyBefore) Enter(place);
        for (place = std::max(place, lastPlaces); place < end; ++place) Enter(place);
        enteredUpTo_ = std::max(enteredUpTo_, end);
        at = end;
    }
}

void RowDeflater::ParseColours() {
    constexpr const Search &search = kColourSearch;
    Parse([this](std::size_t at) { return LongestAt(at); }, [this](std::size_t at, Match) { return LongestAt(at + 1); },
          search.lazyBelow, search.lazyGain, search.enteredAtTheEnd, 0);
}

void RowDeflater::ParseIndices() {
    constexpr const IndexSearch &search = kIndexSearch;
    Parse([this](std::size_t at) { return LongestIndexAt(at, search.chainSteps); },
          [this](std::size_t at, Match match) {
              return LongestIndexAt(at + 1, match.length >= search.good ? search.chainSteps / 4 : search.chainSteps);
          },
          search.lazyBelow, 0, search.enteredAtTheEnd, 2);
}

namespace {

// The longest repeat found so far of the bytes at one place, and the test
// of another distance against it.
class RepeatSearch {
public:
    RepeatSearch(const std::uint8_t *rows, std::size_t at, std::size_t size, std::size_t farthestShortest)
        : here_(rows + at),
          at_(at),
          longest_(std::min(kLongestMatch, size - at)),
          farthestShortest_(farthestShortest) {}

    std::size_t longest() const { return longest_; }
    std::size_t length() const { return length_; }
    std::size_t distance() const { return distance_; }

    // The repeat `distance` bytes back, where it is one of at least
    // `shortest` bytes that beats the best so far.
    [[gnu::always_inline]] void Consider(std::size_t distance, std::size_t shortest) {
        if (distance == 0 || distance > at_ || distance > kWindow || length_ >= longest_) return;
        // Only a repeat that reaches one byte past the best so far can win.
        if (here_[length_] != (here_ - distance)[length_]) return;
        const std::size_t length = MatchLength(here_, distance, longest_);
        if (length >= shortest && length > length_ && (length > kShortestMatch || distance <= farthestShortest_)) {
            length_ = length;
            distance_ = distance;
        }
    }

private:
    const std::uint8_t *here_;
    std::size_t at_;
    std::size_t longest_;
    std::size_t farthestShortest_;
    std::size_t length_ = 0;
    std::size_t distance_ = 0;
};

// Places of the chain (`links`) from `place` (+ 1) on, at most `steps` of
// them and none further back than the window, while the best repeat is
// shorter than `enough`.
inline void WalkChain(const std::uint32_t *links, RepeatSearch &repeat, std::size_t at, std::uint32_t place, int steps,
                      std::size_t enough) {
    for (int step = 0; place != 0 && step < steps && repeat.length() < enough; ++step) {
        const std::size_t earlier = place - 1;
        if (at - earlier > kWindow) break;
        const std::uint32_t before = links[earlier & (kWindow - 1)];
        repeat.Consider(at - earlier, 4);
        if (before >= place) break;  // the link was reused by a later place: the chain ends
        place = before;
    }
}

}  // namespace

inline std::uint32_t RowDeflater::EnterSearched(std::size_t at, std::uint32_t &shortPlace) {
    const std::uint32_t bytes = Load32(rows_ + at);
    const auto self = static_cast<std::uint32_t>(at + 1);
    std::uint32_t &shortHead = shortHeads_[Hash(bytes & 0xFFFFFF, kShortHashBits)];
    shortPlace = shortHead;
    shortHead = self;
    std::uint32_t &head = chainHeads_[Hash(bytes, kHashBits)];
    const std::uint32_t place = head;
    chainLinks_[at & (kWindow - 1)] = head;
    head = self;
    enteredUpTo_ = at + 1;
    return place;
}

RowDeflater::Match RowDeflater::LongestAt(std::size_t at) {
    RepeatSearch repeat(rows_, at, size_, kColourSearch.farthestShortest);
    repeat.Consider(pixelSize_, kShortestMatch);
    repeat.Consider(rowSize_, kShortestMatch);
    repeat.Consider(2 * rowSize_, kShortestMatch);
    if (at + 4 <= size_ && at >= enteredUpTo_) {
        std::uint32_t shortPlace = 0;
        const std::uint32_t place = EnterSearched(at, shortPlace);
        if (shortPlace != 0) repeat.Consider(at - (shortPlace - 1), kShortestMatch);
        WalkChain(chainLinks_.get(), repeat, at, place, kColourSearch.chainSteps, repeat.longest());
    }
    return repeat.length() >= kShortestMatch ? Match{repeat.length(), repeat.distance()} : Match{};
}

RowDeflater::Match RowDeflater::LongestIndexAt(std::size_t at, int chainSteps) {
    constexpr const IndexSearch &search = kIndexSearch;
    RepeatSearch repeat(rows_, at, size_, search.farthestShortest);
    repeat.Consider(1, kShortestMatch);
    repeat.Consider(rowSize_, kShortestMatch);
    repeat.Consider(2 * rowSize_, kShortestMatch);
    repeat.Consider(4 * rowSize_, kShortestMatch);
    repeat.Consider(8 * rowSize_, kShortestMatch);
    if (at + 4 <= size_ && at >= enteredUpTo_) {
        std::uint32_t shortPlace = 0;
        const std::uint32_t place = EnterSearched(at, shortPlace);
        if (shortPlace != 0) repeat.Consider(at - (shortPlace - 1), kShortestMatch);
        if (repeat.length() >= search.takenAtOnce) chainSteps = 0;
        if (repeat.length() >= search.good) chainSteps /= 4;
        WalkChain(chainLinks_.get(), repeat, at, place, chainSteps, std::min(search.nice, repeat.longest()));
    }
    return repeat.length() >= kShortestMatch ? Match{repeat.length(), repeat.distance()} : Match{};
}

void RowDeflater::AppendRuns(const std::uint8_t *lengths, int count) {
    // 16: the previous length 3 to 6 more times; 17: 3 to 10 zeros; 18: 11 to 138 zeros.
    const auto add = [&](int symbol, int extra) {
        header_[headerItems_++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(extra)};
    };
    for (int i = 0; i < count;) {
        const int length = lengths[i];
        int run = 1;
        while (i + run < count && lengths[i + run] == length) ++run;
        i += run;
        if (length == 0) {
            for (; run >= 11; run -= std::min(run, 138)) add(18, std::min(run, 138) - 11);
            if (run >= 3) {
                add(17, run - 3);
                run = 0;
            }
        } else {
            add(length, 0);
            for (--run; run >= 3; run -= std::min(run, 6)) add(16, std::min(run, 6) - 3);
        }
        for (; run > 0; --run) add(length, 0);
    }
}

std::uint64_t RowDeflater::ChooseCodes() {
    std::uint64_t extraBits = 0;
    for (std::size_t code = 0; code < kLengthBase.size(); ++code) {
        extraBits += std::uint64_t{literalLengthCounts_[kEndOfBlock + 1 + code]} * kLengthExtraBits[code];
    }
    for (int code = 0; code < kDistanceSymbols; ++code) {
        extraBits += std::uint64_t{distanceCounts_[code]} * kDistanceExtraBits[code];
    }

    // Codes of this block's own: the counts, with a second symbol where
    // there is only one, and the header that sends their lengths.
    std::array<std::uint32_t, kLiteralLengthSymbols> literalLengthCounts = literalLengthCounts_;
    std::array<std::uint32_t, kDistanceSymbols> distanceCounts = distanceCounts_;
    GiveTwoSymbols(literalLengthCounts.data(), kLiteralLengthSymbols);
    GiveTwoSymbols(distanceCounts.data(), kDistanceSymbols);
    BuildCodeLengths(literalLengthCounts.data(), kLiteralLengthSymbols, kLongestCode, literalLengthBits_.data());
    BuildCodeLengths(distanceCounts.data(), kDistanceSymbols, kLongestCode, distanceBits_.data());
    literalLengthsSent_ = kLiteralLengthSymbols;
    while (literalLengthsSent_ > 257 && literalLengthBits_[literalLengthsSent_ - 1] == 0) --literalLengthsSent_;
    distancesSent_ = kDistanceSymbols;
    while (distancesSent_ > 1 && distanceBits_[distancesSent_ - 1] == 0) --distancesSent_;
    headerItems_ = 0;
    AppendRuns(literalLengthBits_.data(), literalLengthsSent_);
    AppendRuns(distanceBits_.data(), distancesSent_);
    std::array<std::uint32_t, kCodeLengthSymbols> codeLengthCounts{};
    for (int i = 0; i < headerItems_; ++i) ++codeLengthCounts[header_[i].symbol];
    GiveTwoSymbols(codeLengthCounts.data(), kCodeLengthSymbols);
    BuildCodeLengths(codeLengthCounts.data(), kCodeLengthSymbols, kLongestCodeLengthCode, codeLengthBits_.data());
    codeLengthsSent_ = kCodeLengthSymbols;
    while (codeLengthsSent_ > 4 && codeLengthBits_[kCodeLengthOrder[codeLengthsSent_ - 1]] == 0) --codeLengthsSent_;

    std::uint64_t ownBits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(codeLengthsSent_) + extraBits;
    for (int i = 0; i < headerItems_; ++i) {
        const int symbol = header_[i].symbol;
        ownBits += codeLengthBits_[symbol] + (symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0);
    }
    std::uint64_t fixedBits = 3 + extraBits;
    for (int symbol = 0; symbol < kLiteralLengthSymbols; ++symbol) {
        ownBits += std::uint64_t{literalLengthCounts_[symbol]} * literalLengthBits_[symbol];
        fixedBits += std::uint64_t{literalLengthCounts_[symbol]} * FixedLiteralLengthBits(symbol);
    }
    for (int symbol = 0; symbol < kDistanceSymbols; ++symbol) {
        ownBits += std::uint64_t{distanceCounts_[symbol]} * distanceBits_[symbol];
        fixedBits += std::uint64_t{distanceCounts_[symbol]} * kFixedDistanceBits;
    }

    fixedCodes_ = fixedBits <= ownBits;
    if (fixedCodes_) {
        for (int symbol = 0; symbol < kFixedLiteralLengthSymbols; ++symbol) {
            literalLengthBits_[symbol] = FixedLiteralLengthBits(symbol);
        }
        distanceBits_.fill(kFixedDistanceBits);
    }
    BuildCodes(literalLengthBits_.data(), fixedCodes_ ? kFixedLiteralLengthSymbols : kLiteralLengthSymbols,
               literalLengthCodes_.data());
    BuildCodes(distanceBits_.data(), kDistanceSymbols, distanceCodes_.data());
    BuildCodes(codeLengthBits_.data(), kCodeLengthSymbols, codeLengthCodes_.data());
    return fixedCodes_ ? fixedBits : ownBits;
}

void RowDeflater::Write(std::uint8_t *out) const {
    // Deflate with a 32 KiB window; the level field says "fast".
    out[0] = 0x78;
    out[1] = 0x5E;
    BitWriter bits(out + 2);
    bits.Put(1, 1);  // the last block
    if (fixedCodes_) {
        bits.Put(1, 2);
    } else {
        bits.Put(2, 2);
        bits.Put(static_cast<std::uint32_t>(literalLengthsSent_ - 257), 5);
        bits.Put(static_cast<std::uint32_t>(distancesSent_ - 1), 5);
        bits.Put(static_cast<std::uint32_t>(codeLengthsSent_ - 4), 4);
        for (int i = 0; i < codeLengthsSent_; ++i) bits.Put(codeLengthBits_[kCodeLengthOrder[i]], 3);
        for (int i = 0; i < headerItems_; ++i) {
            const HeaderItem item = header_[i];
            bits.Put(codeLengthCodes_[item.symbol], codeLengthBits_[item.symbol]);
            if (item.symbol == 16) bits.Put(item.extra, 2);
            if (item.symbol == 17) bits.Put(item.extra, 3);
            if (item.symbol == 18) bits.Put(item.extra, 7);
        }
    }
    for (const std::uint32_t token : tokens_) {
        const std::uint32_t length = token >> 16;
        if (length == 0) {
            bits.Put(literalLengthCodes_[token], literalLengthBits_[token]);
            continue;
        }
        const std::uint32_t distance = token & 0xFFFF;
        const std::size_t lengthCode = kCodeOf.length[length];
        const std::size_t lengthSymbol = kEndOfBlock + 1 + lengthCode;
        bits.Put(literalLengthCodes_[lengthSymbol], literalLengthBits_[lengthSymbol]);
        bits.Put(length - kLengthBase[lengthCode], kLengthExtraBits[lengthCode]);
        const std::size_t distanceCode = DistanceCode(distance);
        bits.Put(distanceCodes_[distanceCode], distanceBits_[distanceCode]);
        bits.Put(distance - kDistanceBase[distanceCode], kDistanceExtraBits[distanceCode]);
    }
    bits.Put(literalLengthCodes_[kEndOfBlock], literalLengthBits_[kEndOfBlock]);
    PutBigEndian32(bits.Finish(), libdeflate_adler32(1, rows_, size_));
}

}  // namespace dovu::host
