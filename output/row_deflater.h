// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dovu::host {

// The sizes of deflate's alphabets (RFC 1951, 3.2.5).
namespace deflate {
constexpr int kLiteralLengthSymbols = 286;       // 256 literals, the end of the block, 29 length codes
constexpr int kFixedLiteralLengthSymbols = 288;  // the fixed code has two more, never used but counted
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
}  // namespace deflate

// Deflate (RFC 1951) in a zlib wrapper (RFC 1950) for the filtered rows of
// a small picture of colours, or of a picture of palette indices.
//
// Decoded video repeats along its columns more than anywhere else: most of a
// row equals the row above, and flat runs of one colour are common.  A
// general compressor finds a repeat only by walking a chain of earlier
// places with the same hash, and inside a flat run that chain is full of the
// run's own places, a pixel apart, so the row above (a whole row of places
// back) lies beyond the few steps its fast levels take: they code such rows
// as runs cut at every change of colour, and libdeflate's files of 160x120
// Cinepak and Video 1 pictures (None filter) come out 31 to 36 % larger at
// its level 4 than at level 7, the first that walks far enough.  Here the
// pixel to the left, the row above and the row two above are tried first at
// every place, then the latest place with the same 3 bytes, then 8 steps of
// a chain of places with the same 4 bytes; the longest repeat wins, and one
// shorter than 32 bytes gives way to a repeat two bytes longer starting a
// byte on (lazy matching).  Each place looked at is entered in the tables,
// and so are the last 8 places of each repeat; the rest of a long repeat is
// passed over, which costs little, since such stretches are found again
// through the row above or the pixel to the left.  Rows of palette indices
// are searched further: 4 and 8 rows up are tried too, 96 steps of the
// chain, and most places of each repeat are entered (row_deflater.cpp says
// why).  The whole picture is one block, with Huffman
// codes of its own, or deflate's fixed codes where those come out smaller
// (the tiniest pictures).
class RowDeflater {
public:
    // Finds the repeats in `size` bytes of filtered rows of `rowSize` bytes
    // each (filter byte included) of pixels of `pixelSize` bytes (3 for
    // colours, 1 for palette indices) and chooses the codes; gives the size
    // of the zlib stream.  The rows must stay unchanged until Write.  Places
    // are kept in 32 bits: `size` is below 4 GiB (here at most 257 KiB
    // of colours, or the indices of a picture of at most 2^30 bytes).
    std::size_t Plan(const std::uint8_t *rows, std::size_t size, std::size_t rowSize, std::size_t pixelSize = 3);

    // Writes the planned stream to `out`, which holds Plan's size.
    void Write(std::uint8_t *out) const;

private:
    static constexpr int kHashBits = 15;
    static constexpr int kShortHashBits = 12;

    // How far the repeats of colours are looked for.
    struct Search {
        int chainSteps;                // places of the 4-byte chain tried
        std::size_t lazyBelow;         // a repeat shorter than this gives way to one starting a byte on
        std::size_t lazyGain;          // that is longer by more than this
        std::size_t enteredAtTheEnd;   // places of each repeat entered in the tables, back from its end
        std::size_t farthestShortest;  // a repeat of 3 bytes reaches back no further than this
    };
    static const Search kColourSearch;
    // How far the repeats of palette indices are looked for.
    struct IndexSearch {
        int chainSteps;                // places of the 4-byte chain tried
        std::size_t good;              // with a repeat this long in hand, a quarter of the steps are tried
        std::size_t takenAtOnce;       // a repeat of the first tries this long is taken without the chain
        std::size_t nice;              // the chain stops at a repeat this long
        std::size_t lazyBelow;         // a repeat shorter than this gives way to a longer one starting a byte on
        std::size_t enteredAtTheEnd;   // places of each repeat entered, back from its end; before them, every other
        std::size_t farthestShortest;  // a repeat of 3 bytes reaches back no further than this
    };
    static const IndexSearch kIndexSearch;

    struct Match {
        std::size_t length = 0;  // 0: none
        std::size_t distance = 0;
    };
    // A code length code symbol and its extra bits, in a block's header.
    struct HeaderItem {
        std::uint8_t symbol;
        std::uint8_t extra;
    };

    // The tokens of colours, and of palette indices, both through Parse.
    void ParseColours();
    void ParseIndices();
    template <class Longest, class LongestAfter>
    void Parse(Longest longestAt, LongestAfter longestAfter, std::size_t lazyBelow, std::size_t lazyGain,
               std::size_t enteredAtTheEnd, std::size_t everyBefore);
    // The longest repeat of the bytes at `at` (none shorter than 3), with
    // `at` entered in the hash tables: for colours, and for palette indices
    // with at most `chainSteps` places of the chain tried.
    Match LongestAt(std::size_t at);
    Match LongestIndexAt(std::size_t at, int chainSteps);
    // Enters `at` in the hash tables.
    void Enter(std::size_t at);
    // Enters `at`, which is searched, in the hash tables; gives the place + 1
    // (0: none) that the chain of its 4 bytes had at its head, and the one
    // of its 3 bytes in `shortPlace`.
    std::uint32_t EnterSearched(std::size_t at, std::uint32_t &shortPlace);
    // Counts a literal, and a repeat, and adds it to the tokens.
    void AddLiteral(std::size_t at);
    void AddRepeat(Match match);
    // Builds both codes and the header; gives the block's size in bits.
    std::uint64_t ChooseCodes();
    void AppendRuns(const std::uint8_t *lengths, int count);

    const std::uint8_t *rows_ = nullptr;
    std::size_t size_ = 0;
    std::size_t rowSize_ = 0;
    std::size_t pixelSize_ = 3;
    std::size_t enteredUpTo_ = 0;  // places before it are entered, or passed over
    // The latest place + 1 (0: none) of each hash of 4 and of 3 bytes, and
    // for each place within the window, the place + 1 before it with the
    // same 4-byte hash.
    std::unique_ptr<std::uint32_t[]> chainHeads_;
    std::unique_ptr<std::uint32_t[]> chainLinks_;
    std::unique_ptr<std::uint32_t[]> shortHeads_;
    // Literals (the byte) and repeats (length << 16 | distance) in order;
    // kept from picture to picture.
    std::vector<std::uint32_t> tokens_;
    std::array<std::uint32_t, deflate::kLiteralLengthSymbols> literalLengthCounts_{};
    std::array<std::uint32_t, deflate::kDistanceSymbols> distanceCounts_{};

    bool fixedCodes_ = false;
    std::array<std::uint8_t, deflate::kFixedLiteralLengthSymbols> literalLengthBits_{};
    std::array<std::uint16_t, deflate::kFixedLiteralLengthSymbols> literalLengthCodes_{};
    std::array<std::uint8_t, deflate::kDistanceSymbols> distanceBits_{};
    std::array<std::uint16_t, deflate::kDistanceSymbols> distanceCodes_{};
    std::array<std::uint8_t, deflate::kCodeLengthSymbols> codeLengthBits_{};
    std::array<std::uint16_t, deflate::kCodeLengthSymbols> codeLengthCodes_{};
    std::array<HeaderItem, deflate::kLiteralLengthSymbols + deflate::kDistanceSymbols> header_{};
    int headerItems_ = 0;
    int literalLengthsSent_ = 0;
    int distancesSent_ = 0;
    int codeLengthsSent_ = 0;
};

}  // namespace dovu::host
