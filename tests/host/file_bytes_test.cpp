// SPDX-License-Identifier: BSD-2-Clause
// The file view keeps memory flat: reading a long file front to back,
// chunk header by chunk header as the AVI reader walks one, leaves only the
// last pages read in the process's memory, not the whole file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "media/file_bytes.h"
#include "support/temporary_folder.h"

namespace dovu::test {
namespace {

// The resident kilobytes of the mapping that starts at `start`, as the
// kernel counts them (/proc/self/smaps).
long ResidentKib(const void *start) {
    std::ifstream smaps("/proc/self/smaps");
    char address[32];
    std::snprintf(address, sizeof address, "%lx-", reinterpret_cast<unsigned long>(start));
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(address, 0) == 0) inside = true;
        if (inside && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

TEST(FileBytes, PagesBehindThePlaceReadAreLetGo) {
    TemporaryFolder scratch("dovu-file-bytes");
    ASSERT_TRUE(scratch.ok());
    constexpr std::size_t kSize = std::size_t{64} << 20;
    const std::string path = scratch.Write("long.bin", std::string(kSize, '\x5a'));
    host::MappedFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    const host::ByteSpan bytes = file.bytes();
    unsigned sum = 0;
    for (std::uint64_t at = 0; at + 8 <= kSize; at += 5000) sum += bytes.ReaderAt(at).le32() == 0x5a5a5a5au;
    EXPECT_GT(sum, 0u);
    const long resident = ResidentKib(bytes.data());
    ASSERT_GE(resident, 0);
    EXPECT_LT(resident, 4096) << "of a 65536 KiB file read front to back";

    // Read again from the start, as a run does after the readers: still flat.
    for (std::uint64_t at = 0; at + 8 <= kSize; at += 4096) sum += *bytes.At(at);
    EXPECT_LT(ResidentKib(bytes.data()), 8192);
}

}  // namespace
}  // namespace dovu::test
