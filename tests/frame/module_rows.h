// SPDX-License-Identifier: BSD-2-Clause
// One row per codec module: its column of the table of differences, as the
// frame tests drive it from outside.  A module that lands adds its row in
// module_rows.cpp.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace dovu::test {

struct ModuleRow {
    std::string module;              // DOVUxxxx
    std::string entry;               // exported procedure
    std::string codecName;           // answer of the name query
    std::uint16_t acceptedBitCount;  // one bit count the decompression set-up takes
    bool acceptedNeedsPalette;       // that bit count needs a palette
    std::vector<std::uint16_t> refusedBitCounts;
    bool compressionRefused;   // the compression flag fails every open
    bool compressAnswersSize;  // CODEC_COMPRESS answers width * height
};

inline std::ostream &operator<<(std::ostream &out, const ModuleRow &row) { return out << row.module; }

const std::vector<ModuleRow> &ModuleRows();

}  // namespace dovu::test
