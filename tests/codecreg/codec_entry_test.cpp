// SPDX-License-Identifier: BSD-2-Clause
// DOVUCODC.so loaded as an installer loads it, with the registry function
// interposed: this program exports its own scripted mmioCodecRegistry, which
// the module binds to instead of the registry library's.
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "codecreg/temporary_registry.h"
#include "dovu/codecreg.h"

namespace {

struct RegistryCall {
    const void *address;
    std::array<std::uint8_t, CODEC_REGISTRY_RECORD_SIZE> record;
    std::uint32_t flags;
};

std::vector<RegistryCall> calls;
std::deque<std::uint32_t> script;  // answers in turn; 1 once it runs out
bool scribble = false;             // write into the record at each call, as a registry may

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t mmioCodecRegistry(void *record, std::uint32_t flags) {
    RegistryCall call{record, {}, flags};
    std::memcpy(call.record.data(), record, CODEC_REGISTRY_RECORD_SIZE);
    calls.push_back(call);
    if (scribble) {
        auto *bytes = static_cast<std::uint8_t *>(record);
        bytes[8] = static_cast<std::uint8_t>(calls.size());  // capabilities
        std::memcpy(bytes + 16, "DOVUCVID", 9);              // moduleFile
        bytes[403] = 0xEE;
    }
    if (script.empty()) return 1;
    const std::uint32_t answer = script.front();
    script.pop_front();
    return answer;
}

namespace {

std::array<std::uint8_t, CODEC_REGISTRY_RECORD_SIZE> FreshRecordFor(const char *code) {
    std::array<std::uint8_t, CODEC_REGISTRY_RECORD_SIZE> record{};
    record[0] = 404 & 0xFF;
    record[1] = 404 >> 8;
    // The code value, first character in the most significant byte, stored
    // little-endian: offset 300 holds the fourth character.
    for (int i = 0; i < 4; ++i) record[300 + i] = static_cast<std::uint8_t>(code[3 - i]);
    return record;
}

class CodecEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry_.ok());
        library_ = dlopen(DOVU_TEST_MODULE_DIR "/DOVUCODC.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        entry_ = reinterpret_cast<CodecRemoverProcedure>(dlsym(library_, "dovuCodecEntry"));
        ASSERT_NE(entry_, nullptr);
        calls.clear();
        script.clear();
        scribble = false;
    }
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
        // The fake answered every call: the real registry file was never made.
        EXPECT_FALSE(registry_.Exists());
    }

    std::uintptr_t Remove(const void *codeString) {
        return entry_(0x11, 0x22, 0x33, reinterpret_cast<std::uintptr_t>(codeString));
    }

    dovu::test::TemporaryRegistry registry_;
    void *library_ = nullptr;
    CodecRemoverProcedure entry_ = nullptr;
};

TEST_F(CodecEntryTest, NullOrEmptyStringMakesNoCall) {
    EXPECT_EQ(Remove(nullptr), 0u);
    const char empty[] = "\0CVID";
    EXPECT_EQ(Remove(empty), reinterpret_cast<std::uintptr_t>(empty));
    EXPECT_TRUE(calls.empty());
}

TEST_F(CodecEntryTest, OneCodeGivesTheExactRecordAndFlags) {
    const char codes[] = "RLE8";
    EXPECT_EQ(Remove(codes), reinterpret_cast<std::uintptr_t>(codes));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].flags, 0x802u);
    EXPECT_EQ(calls[0].record, FreshRecordFor("RLE8"));
    std::uint32_t codeValue = 0;
    std::memcpy(&codeValue, calls[0].record.data() + 300, 4);
    EXPECT_EQ(codeValue, 0x524C4538u);
}

TEST_F(CodecEntryTest, ImmediateNonZeroAnswerMeansOneCallPerCodeInOrder) {
    script = {7, 1, 0xFFFFFFFFu};
    Remove("CVIDmsvcRLE8");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].record, FreshRecordFor("CVID"));
    EXPECT_EQ(calls[1].record, FreshRecordFor("msvc"));
    EXPECT_EQ(calls[2].record, FreshRecordFor("RLE8"));
}

TEST_F(CodecEntryTest, RepeatsWhileZeroWithTheRecordAsTheRegistryLeftIt) {
    script = {0, 0, 1, 0, 1};
    scribble = true;
    Remove("CVIDWHAM");
    ASSERT_EQ(calls.size(), 5u);
    // Three calls for CVID: the same record, carrying what the previous call wrote.
    EXPECT_EQ(calls[0].record, FreshRecordFor("CVID"));
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(calls[i].address, calls[0].address);
        EXPECT_EQ(calls[i].record[8], i);
        EXPECT_EQ(calls[i].record[403], 0xEE);
        EXPECT_EQ(std::memcmp(calls[i].record.data() + 16, "DOVUCVID", 9), 0);
        EXPECT_EQ(calls[i].record[300], 'D');
        EXPECT_EQ(calls[i].flags, 0x802u);
    }
    // The next code starts from a fresh record with nothing of the first.
    EXPECT_EQ(calls[3].record, FreshRecordFor("WHAM"));
    EXPECT_EQ(calls[4].record[8], 4);
}

// The string ends exactly at the end of a readable page, so any read past
// its terminating zero faults.
class GuardedString {
public:
    explicit GuardedString(const std::string &bytes) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void *mapped = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<char *>(mapped);
        if (base_ == nullptr) return;
        mprotect(base_ + page_, page_, PROT_NONE);
        text_ = base_ + page_ - bytes.size();
        std::memcpy(text_, bytes.data(), bytes.size());
    }
    ~GuardedString() {
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
    const char *text() const { return text_; }

private:
    std::size_t page_ = 0;
    char *base_ = nullptr;
    char *text_ = nullptr;
};

TEST_F(CodecEntryTest, GroupHoldingTheZeroEndsTheStringAndNothingPastItIsRead) {
    struct Case {
        std::string bytes;  // the terminating zero included
        std::vector<std::string> handled;
    };
    const Case cases[] = {
        {std::string("\0", 1), {}},
        {std::string("CVID\0", 5), {"CVID"}},
        {std::string("CVIDR\0", 6), {"CVID"}},
        {std::string("CVIDRL\0", 7), {"CVID"}},
        {std::string("CVIDRLE\0", 8), {"CVID"}},
        {std::string("CVIDRLE8\0", 9), {"CVID", "RLE8"}},
        {std::string("CV\0", 3), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        calls.clear();
        GuardedString string(c.bytes);
        ASSERT_NE(string.text(), nullptr);
        Remove(string.text());
        ASSERT_EQ(calls.size(), c.handled.size());
        for (std::size_t i = 0; i < c.handled.size(); ++i) {
            EXPECT_EQ(calls[i].record, FreshRecordFor(c.handled[i].c_str()));
        }
    }
}

}  // namespace
