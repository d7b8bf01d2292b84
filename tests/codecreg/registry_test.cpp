// SPDX-License-Identifier: BSD-2-Clause
// The codec registry behind mmioCodecRegistry: requests, the file, damaged
// files, failures and concurrent changes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codecreg/temporary_registry.h"
#include "dovu/codecreg.h"

namespace {

using dovu::test::TemporaryRegistry;

// Comparable form of a registry record. Equality compares the code's exact spelling, so a list
// that turned "cvid" into "CVID" would fail even though requests match without regard to case.
// Leaving out the last field means decompress only, which the three-field literals below rely on.
struct Entry {
    std::string code;
    std::string module;
    std::string procedure;
    std::uint32_t capabilities = CODEC_CAPABILITY_DECOMPRESS;
    bool operator==(const Entry &) const = default;
};

// GoogleTest uses this to print entries when a comparison fails; without it the message would show
// raw bytes.
std::ostream &operator<<(std::ostream &out, const Entry &entry) {
    return out << "{\"" << entry.code << "\" " << entry.module << " " << entry.procedure << " " << entry.capabilities
               << "}";
}

// Needs four characters, so shorter codes are padded by the caller, as in "DIB ".
std::uint32_t CodeValue(const std::string &code) { return CODEC_CODE_VALUE(code[0], code[1], code[2], code[3]); }

// Takes the first character from the top byte and the last from the lowest: 0x43564944 gives
// "CVID". The braces build the string from four separate characters, so a zero byte would stay in
// it instead of ending it.
std::string CodeText(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// Starts every request from a zeroed record with a valid length, because a request with another
// length is refused. Without a code the field stays 0, which is enough for list and reset.
CodecRegistryRecord Record(const std::string &code = "") {
    CodecRegistryRecord record;
    std::memset(&record, 0, sizeof record);
    record.length = CODEC_REGISTRY_RECORD_SIZE;
    if (!code.empty()) record.code = CodeValue(code);
    return record;
}

// snprintf cuts a text that is too long for its field and still ends it with a zero. A field
// without a terminating zero therefore can't be made here; the bad-request test fills such a
// record by hand.
std::uint32_t Add(const Entry &entry) {
    CodecRegistryRecord record = Record(entry.code);
    std::snprintf(record.moduleFile, sizeof record.moduleFile, "%s", entry.module.c_str());
    std::snprintf(record.procedureName, sizeof record.procedureName, "%s", entry.procedure.c_str());
    record.capabilities = entry.capabilities;
    return mmioCodecRegistry(&record, CODEC_REGISTRY_ADD);
}

// Removes as DOVUCODC does: the same record while the answer is 0.
int RemoveAll(const std::string &code, std::vector<Entry> *removed = nullptr) {
    // One record serves for all the removals because its code field stays the caller's, while the
    // module, procedure and capabilities are filled in anew by each answer.
    CodecRegistryRecord record = Record(code);
    int count = 0;
    // Any non-zero answer ends the loop, not only "not found". A damaged file or a held lock
    // therefore shows up as a count of 0, which the failure tests below expect.
    while (mmioCodecRegistry(&record, CODEC_REGISTRY_REMOVE | CODEC_REGISTRY_MATCH_CODE) == 0) {
        ++count;
        if (removed != nullptr) {
            removed->push_back({CodeText(record.code), record.moduleFile, record.procedureName, record.capabilities});
        }
        // Ends the loop after 10001 removals, should the registry keep answering 0 without taking
        // anything out.
        if (count > 10000) break;
    }
    return count;
}

// Asks for index 0, 1, 2 and so on until an answer is non-zero, and hands that answer to the
// caller. A complete listing ends with CODEC_REGISTRY_NOT_FOUND; another value means that the
// listing failed. Each index is a request of its own, so a change by another program in between
// can shift the entries.
std::vector<Entry> List(std::uint32_t *failure = nullptr) {
    std::vector<Entry> entries;
    for (std::uint32_t index = 0;; ++index) {
        CodecRegistryRecord record = Record();
        record.index = index;
        const std::uint32_t answer = mmioCodecRegistry(&record, CODEC_REGISTRY_LIST);
        if (answer != 0) {
            if (failure != nullptr) *failure = answer;
            return entries;
        }
        entries.push_back({CodeText(record.code), record.moduleFile, record.procedureName, record.capabilities});
    }
}

// The order counts, since tests compare whole lists and take CVID as the first element. Three
// codes share DOVUCRAM and two share DOVURLE, so a module name does not identify a registration.
const std::vector<Entry> kDefaults = {
    {"CVID", "DOVUCVID", "dovuCVIDEntry"}, {"CRAM", "DOVUCRAM", "dovuCRAMEntry"}, {"MSVC", "DOVUCRAM", "dovuCRAMEntry"},
    {"WHAM", "DOVUCRAM", "dovuCRAMEntry"}, {"RLE8", "DOVURLE", "dovuRLEEntry"},   {"MRLE", "DOVURLE", "dovuRLEEntry"},
    {"DIB ", "DOVURGB", "dovuRGBEntry"},
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// temporary registry. A fatal failure in SetUp keeps the test body from running.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(registry_.ok()); }
    TemporaryRegistry registry_;
};

TEST_F(RegistryTest, NoFileHoldsTheDefaultsAndReadingCreatesNothing) {
    std::uint32_t end = 0;
    EXPECT_EQ(List(&end), kDefaults);
    // The listing has to end by running out of entries; an error after the seventh default would
    // give the same list.
    EXPECT_EQ(end, CODEC_REGISTRY_NOT_FOUND);
    CodecRegistryRecord record = Record("msvc");
    ASSERT_EQ(mmioCodecRegistry(&record, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE), 0u);
    EXPECT_STREQ(record.moduleFile, "DOVUCRAM");
    EXPECT_STREQ(record.procedureName, "dovuCRAMEntry");
    EXPECT_EQ(record.code, CodeValue("msvc"));  // the caller's code stays as it was
    EXPECT_FALSE(registry_.Exists());
    // The argument 1 asks whether the registry can be changed, 0 only whether it can be read: with
    // the lock held elsewhere, the first answers CODEC_REGISTRY_LOCKED and the second 0.
    EXPECT_EQ(dovuRegistryCheck(1), 0u);
}

TEST_F(RegistryTest, AddFindAndListWithCodesMatchedWithoutRegardToCase) {
    const Entry added{"abcd", "/opt/codecs/My Module.so", "myEntry_2",
                      CODEC_CAPABILITY_DECOMPRESS | CODEC_CAPABILITY_COMPRESS};
    ASSERT_EQ(Add(added), 0u) << dovuRegistryLastError();
    ASSERT_EQ(Add(added), 0u);  // an identical registration is kept once
    // The first change to a registry without a file keeps the defaults and puts the new entry
    // after them, so eight entries are expected, not one.
    std::vector<Entry> expected = kDefaults;
    expected.push_back(added);
    EXPECT_EQ(List(), expected);

    CodecRegistryRecord record = Record("ABCD");
    ASSERT_EQ(mmioCodecRegistry(&record, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE), 0u);
    EXPECT_EQ(std::string(record.moduleFile), added.module);
    EXPECT_EQ(record.capabilities, added.capabilities);

    // A second registration of a code comes after the first; a find gives the first.
    ASSERT_EQ(Add({"cvid", "DOVUOTHER", "otherEntry"}), 0u);
    record = Record("Cvid");
    ASSERT_EQ(mmioCodecRegistry(&record, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE), 0u);
    EXPECT_STREQ(record.moduleFile, "DOVUCVID");
    record = Record("ZZZZ");
    EXPECT_EQ(mmioCodecRegistry(&record, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE), CODEC_REGISTRY_NOT_FOUND);
}

TEST_F(RegistryTest, RemoveTakesEveryRegistrationOfTheCodeAndNothingElse) {
    ASSERT_EQ(Add({"cvid", "DOVUOTHER", "otherEntry"}), 0u);
    std::vector<Entry> removed;
    // Two registrations match: the default CVID and the cvid added above, in list order.
    EXPECT_EQ(RemoveAll("CvId", &removed), 2);
    // Each answer tells which registration went; the code field stays the caller's.
    const std::vector<Entry> expectedRemoved = {{"CvId", "DOVUCVID", "dovuCVIDEntry"},
                                                {"CvId", "DOVUOTHER", "otherEntry"}};
    EXPECT_EQ(removed, expectedRemoved);
    EXPECT_EQ(RemoveAll("CVID"), 0);
    // Only the first default is gone; the other six keep their order.
    EXPECT_EQ(List(), std::vector<Entry>(kDefaults.begin() + 1, kDefaults.end()));

    // The counts are not checked here, because CVID has already been removed and gives 0.
    for (const Entry &entry : kDefaults) RemoveAll(entry.code);
    EXPECT_TRUE(List().empty());  // an empty file is no registrations, not the defaults

    // A reset needs no code. It brings back the defaults even though a file without registrations
    // exists.
    CodecRegistryRecord reset = Record();
    ASSERT_EQ(mmioCodecRegistry(&reset, CODEC_REGISTRY_RESET), 0u);
    EXPECT_EQ(List(), kDefaults);
}

TEST_F(RegistryTest, OddCodesAndPathsSurviveTheFile) {
    // A control character, a quote and a backslash in the code, and spaces, quotes and UTF-8 bytes
    // in the path, all have to come back from the file byte for byte. Capabilities 0 must also
    // stay 0 and not turn into the usual decompress.
    const Entry odd{std::string("\x01q\"\\", 4), "/srv/dovu \"x\"/\xC3\xA9t\xC3\xA9.so", "_e9", 0};
    ASSERT_EQ(Add(odd), 0u) << dovuRegistryLastError();
    EXPECT_EQ(List().back(), odd);
    // Only the letter differs in case from the stored code; the other three bytes have to match
    // exactly.
    EXPECT_EQ(RemoveAll(std::string("\x01Q\"\\", 4)), 1);
}

TEST_F(RegistryTest, BadRequestsAnswerNonZeroAndChangeNothing) {
    struct Case {
        const char *what;
        Entry entry;
    };
    // Each row spoils one field and leaves the others valid, so the refusal has a single cause.
    // The code with a zero byte is built with an explicit length, as a plain C string would end
    // after "AB".
    const Case cases[] = {
        {"parent folder", {"ABCD", "../DOVUCVID", "e"}},
        {"relative path", {"ABCD", "lib/DOVUCVID", "e"}},
        {"dot-dot inside an absolute path", {"ABCD", "/opt/../etc/x.so", "e"}},
        {"folder", {"ABCD", "/opt/", "e"}},
        {"empty module", {"ABCD", "", "e"}},
        {"control character", {"ABCD", "DOVU\nCVID", "e"}},
        {"procedure starting with a digit", {"ABCD", "DOVUCVID", "1entry"}},
        {"procedure with a dash", {"ABCD", "DOVUCVID", "dovu-entry"}},
        {"empty procedure", {"ABCD", "DOVUCVID", ""}},
        {"zero byte in code", {std::string("AB\0D", 4), "DOVUCVID", "e"}},
        {"unknown capability", {"ABCD", "DOVUCVID", "e", 0x4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Add(c.entry), CODEC_REGISTRY_BAD_RECORD) << c.what;
        // A refusal has to leave a message as well as an answer code.
        EXPECT_STRNE(dovuRegistryLastError(), "") << c.what;
    }

    CodecRegistryRecord record = Record("CVID");
    // Fills the whole field, so a reader that looked for the end of the text would run on into the
    // next field. The procedure is then set with its terminating zero, which leaves the module as
    // the only bad field.
    std::memset(record.moduleFile, 'A', sizeof record.moduleFile);  // no terminating zero in its field
    std::memcpy(record.procedureName, "e", 2);
    EXPECT_EQ(mmioCodecRegistry(&record, CODEC_REGISTRY_ADD), CODEC_REGISTRY_BAD_RECORD);
    // A null record is answered like any other bad record.
    EXPECT_EQ(mmioCodecRegistry(nullptr, CODEC_REGISTRY_LIST), CODEC_REGISTRY_BAD_RECORD);
    record = Record("CVID");
    record.length = 403;
    EXPECT_EQ(mmioCodecRegistry(&record, CODEC_REGISTRY_REMOVE | CODEC_REGISTRY_MATCH_CODE), CODEC_REGISTRY_BAD_RECORD);
    // The record is made anew and valid on each pass, so only the flags can be the reason for the
    // refusal.
    for (std::uint32_t flags : {0x0u, 0x2u, 0x800u, 0x803u, 0x806u, 0x1002u}) {
        record = Record("CVID");
        EXPECT_EQ(mmioCodecRegistry(&record, flags), CODEC_REGISTRY_BAD_FLAGS) << flags;
    }
    // No refused request gets as far as writing the file, not even with the defaults in it.
    EXPECT_FALSE(registry_.Exists());
}

TEST_F(RegistryTest, DamagedFileIsReportedWithPathAndLineAndLeftAsItIs) {
    const std::string good = "[codec]\ncode = CVID\nmodule = DOVUCVID\nprocedure = dovuCVIDEntry\n";
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"code = CVID\n", 1},
        {good + "[decoder]\n", 5},
        {good + "[codec]\ncode = \"CVID\nmodule = M\nprocedure = p\n", 6},
        {good + "[codec]\ncode = \"CV\\x00D\"\nmodule = M\nprocedure = p\n", 6},
        {good + "[codec]\ncode = CVIDX\nmodule = M\nprocedure = p\n", 6},
        {good + "[codec]\ncode = CVID\nmodule = ../evil\nprocedure = p\n", 7},
        {good + "[codec]\ncode = CVID\nmodule = sub/evil.so\nprocedure = p\n", 7},
        {good + "[codec]\ncode = CVID\nmodule = M\nprocedure = system(x)\n", 8},
        {good + "[codec]\ncode = CVID\nmodule = M\n", 5},
        {good + "[codec]\ncode = CVID\ncode = CRAM\n", 7},
        {good + "colour = blue\n", 5},
        {good + "just words\n", 5},
        {good + "capabilities = everything\n", 5},
        {good + "[codec]\ncode = CVID\nmodule = M\nprocedure = p\nx = " + std::string(5000, 'x') + "\n", 9},
        {good + std::string("[codec]\ncode = C\0ID\n", 20), 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        registry_.Write(c.text);
        const std::string where = registry_.file() + ":" + std::to_string(c.line) + ":";
        std::uint32_t failure = 0;
        // The valid CVID section before the damage is not listed either: one bad line makes the
        // whole file unusable.
        EXPECT_TRUE(List(&failure).empty());
        EXPECT_EQ(failure, CODEC_REGISTRY_DAMAGED);
        // Searching backwards from position 0 can match only at the start, so the message must
        // begin with path and line while its wording stays open.
        EXPECT_EQ(std::string(dovuRegistryLastError()).rfind(where, 0), 0u) << dovuRegistryLastError();
        CodecRegistryRecord find = Record("CVID");
        EXPECT_EQ(mmioCodecRegistry(&find, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE), CODEC_REGISTRY_DAMAGED);
        EXPECT_EQ(Add({"ABCD", "DOVUCVID", "e"}), CODEC_REGISTRY_DAMAGED);
        EXPECT_EQ(RemoveAll("CVID"), 0);
        EXPECT_EQ(dovuRegistryCheck(0), CODEC_REGISTRY_DAMAGED);
        // Neither the failed add nor the failed removal may have touched the bytes.
        EXPECT_EQ(registry_.Read(), c.text);
    }
    // Only an explicit reset replaces a damaged file.
    CodecRegistryRecord reset = Record();
    ASSERT_EQ(mmioCodecRegistry(&reset, CODEC_REGISTRY_RESET), 0u);
    EXPECT_EQ(List(), kDefaults);
}

// A file cut short anywhere reads as damaged, never as a registry that has
// silently lost registrations; only the final newline may go.
TEST_F(RegistryTest, FileCutShortAtAnyPointIsDamaged) {
    ASSERT_EQ(Add({"ABCD", "DOVUCVID", "e"}), 0u);
    ASSERT_EQ(Add({"EFGH", "/opt/x/M.so", "f", 0}), 0u);
    // The file now holds nine registrations, the seven defaults and the two added ones, which is
    // the number its closing line gives.
    const std::string whole = registry_.Read();
    const std::vector<Entry> expected = List();
    ASSERT_EQ(whole.rfind("# dovu codec registry 2\n", 0), 0u) << whole;
    ASSERT_TRUE(whole.ends_with("\n# end 9\n")) << whole;
    // Tries every length from 0 to one byte short of the whole, so cuts fall inside the first
    // line, between sections and inside the closing line.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        registry_.Write(whole.substr(0, cut));
        std::uint32_t failure = 0;
        const std::vector<Entry> found = List(&failure);
        // Here only the last newline is missing. The closing line can still be read in full, so
        // the file counts as whole.
        if (cut == whole.size() - 1) {
            EXPECT_EQ(found, expected);
            continue;
        }
        // This also holds for a cut inside the first line: the rest looks like a comment, but must
        // not pass for an older file without registrations.
        EXPECT_TRUE(found.empty());
        ASSERT_EQ(failure, CODEC_REGISTRY_DAMAGED);
        // Only the path and a colon are compared, because the message for an empty file has no
        // line number.
        EXPECT_EQ(std::string(dovuRegistryLastError()).rfind(registry_.file() + ":", 0), 0u) << dovuRegistryLastError();
    }
    registry_.Write("");
    List();
    EXPECT_EQ(std::string(dovuRegistryLastError()), registry_.file() + ": empty file");

    // A closing line that miscounts: a section lost or added in between.
    std::string miscounted = whole;
    // The search from the end finds the closing line, and 7 is the length of "# end 9". The
    // sections stay intact, so the wrong count is the only damage.
    miscounted.replace(miscounted.rfind("# end 9"), 7, "# end 10");
    registry_.Write(miscounted);
    std::uint32_t failure = 0;
    EXPECT_TRUE(List(&failure).empty());
    EXPECT_EQ(failure, CODEC_REGISTRY_DAMAGED);
    // Each line ends with a newline and the closing line is the last, so the number of newlines is
    // also that line's number.
    const std::size_t lines = std::count(whole.begin(), whole.end(), '\n');
    EXPECT_EQ(std::string(dovuRegistryLastError()), registry_.file() + ":" + std::to_string(lines) +
                                                        ": the closing line counts 10 registrations, the file holds 9");
    EXPECT_EQ(Add({"IJKL", "DOVUCVID", "e"}), CODEC_REGISTRY_DAMAGED);
    EXPECT_EQ(registry_.Read(), miscounted);

    // Blank lines after the closing line change nothing.
    registry_.Write(whole + "\n  \r\n");
    // Spaces and a carriage return on such a line still leave it blank.
    EXPECT_EQ(List(), expected);
}

// Files without the versioned first line (an older version's, or written by
// hand) are read as they always were, and the next change rewrites them.
TEST_F(RegistryTest, OlderFileIsReadWithoutTheCountAndRewrittenInTheNewForm) {
    // This first line starts with the same words as the versioned one but goes on with a colon
    // instead of " 2", so comparing only the common beginning would wrongly demand a closing
    // count.
    const std::string older =
        "# dovu codec registry: which module decodes which four-character code.\n"
        "\n[codec]\ncode = \"CVID\"\nmodule = \"DOVUCVID\"\nprocedure = \"dovuCVIDEntry\"\ncapabilities = decompress\n";
    registry_.Write(older);
    // One registration in the file gives one in the list; the defaults are not mixed in.
    EXPECT_EQ(List(), std::vector<Entry>{kDefaults[0]});
    ASSERT_EQ(Add({"ABCD", "DOVUCVID", "e"}), 0u);
    const std::string rewritten = registry_.Read();
    EXPECT_EQ(rewritten.rfind("# dovu codec registry 2\n", 0), 0u) << rewritten;
    // The count covers the entry that was read from the old form and the new one.
    EXPECT_TRUE(rewritten.ends_with("\n# end 2\n")) << rewritten;
    EXPECT_EQ(List().size(), 2u);
}

// Requests reuse what they parsed only for the very same bytes: a file
// changed in place, to the same length and moment, is read afresh.
TEST_F(RegistryTest, FileChangedBehindTheRegistrysBackIsReadAfresh) {
    ASSERT_EQ(Add({"ABCD", "DOVUAAAA", "e"}), 0u);
    EXPECT_EQ(List().back(), (Entry{"ABCD", "DOVUAAAA", "e"}));
    std::string text = registry_.Read();
    // Both names have eight characters, so the file keeps its size.
    text.replace(text.find("DOVUAAAA"), 8, "DOVUBBBB");
    struct stat before {};
    ASSERT_EQ(stat(registry_.file().c_str(), &before), 0);
    registry_.Write(text);
    // The times were read before the write and are put back after it. Size and modification time
    // then match the earlier state, and a reader that trusted them would still answer DOVUAAAA.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, registry_.file().c_str(), times, 0), 0);
    EXPECT_EQ(List().back(), (Entry{"ABCD", "DOVUBBBB", "e"}));
}

TEST_F(RegistryTest, SnapshotReadsEveryRegistrationAtOnce) {
    std::vector<CodecRegistryRecord> records(CODEC_REGISTRY_MAX_REGISTRATIONS);
    // Starts at a value that can't be right, so the check below shows that the call really sets
    // the count.
    std::uint32_t count = 99;
    int fromDefaults = 0;
    ASSERT_EQ(dovuRegistrySnapshot(records.data(), records.size(), &count, &fromDefaults), 0u);
    EXPECT_EQ(count, kDefaults.size());
    EXPECT_EQ(fromDefaults, 1);
    ASSERT_EQ(Add({"ABCD", "/opt/m.so", "e", 0}), 0u);
    ASSERT_EQ(dovuRegistrySnapshot(records.data(), records.size(), &count, &fromDefaults), 0u);
    // After the first change the entries come from the file, even though the defaults are still
    // among them.
    EXPECT_EQ(fromDefaults, 0);
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const CodecRegistryRecord &record = records[i];
        EXPECT_EQ(record.length, CODEC_REGISTRY_RECORD_SIZE);
        EXPECT_EQ(record.index, i);
        entries.push_back({CodeText(record.code), record.moduleFile, record.procedureName, record.capabilities});
    }
    EXPECT_EQ(entries, List());

    // Too few records: as many as fit, and the count that is needed.
    CodecRegistryRecord few[2];
    // Fills both records with a pattern. After a call that allows one record, the second must
    // still hold 0xABABABAB in its length, which shows that nothing was written past the limit.
    std::memset(few, 0xAB, sizeof few);
    EXPECT_EQ(dovuRegistrySnapshot(few, 1, &count, nullptr), CODEC_REGISTRY_FULL);
    // The count tells how many records are needed, here 8, not how many were copied.
    EXPECT_EQ(count, kDefaults.size() + 1);
    EXPECT_EQ(CodeText(few[0].code), "CVID");
    EXPECT_EQ(few[1].length, 0xABABABABu);
    // The count pointer is required, whereas the last argument may be null, as in the call above.
    EXPECT_EQ(dovuRegistrySnapshot(records.data(), records.size(), nullptr, nullptr), CODEC_REGISTRY_BAD_RECORD);
}

// A listing taken while another program changes the registry shows one state
// of it: every registration the other program leaves alone is there, also
// when removals before it move it to another index.
TEST_F(RegistryTest, SnapshotIsOneStateWhileAnotherProgramChangesTheFile) {
    constexpr int kMoved = 100;
    constexpr int kUntouched = 300;
    // "W100", "U123": a letter and three digits, built without operator+
    // (gcc 12 warns wrongly about it in Release builds).
    auto code = [](char letter, int n) {
        std::string text(1, letter);
        text += std::to_string(n);
        return text;
    };
    // The texts built from these sections have no versioned first line, so the registry reads them
    // without expecting a closing count.
    auto section = [](const std::string &code) {
        return "[codec]\ncode = " + code + "\nmodule = DOVUCVID\nprocedure = dovuCVIDEntry\n";
    };
    std::string text;
    // The codes to be moved, W100 to W199, stand before the untouched U100 to U399, so each
    // removal shifts the untouched ones.
    for (int i = 0; i < kMoved; ++i) text += section(code('W', 100 + i));
    for (int i = 0; i < kUntouched; ++i) text += section(code('U', 100 + i));
    registry_.Write(text);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Each code moves from the front to the end: every untouched
        // registration's index changes twice.
        for (int i = 0; i < kMoved; ++i) {
            const std::string moved = code('W', 100 + i);
            RemoveAll(moved);
            Add({moved, "DOVUCVID", "dovuCVIDEntry"});
        }
        // Ends the child at once, so that it does not return into the test runner and go on as a
        // second copy of it.
        _exit(0);
    }
    std::vector<CodecRegistryRecord> records(CODEC_REGISTRY_MAX_REGISTRATIONS);
    int listings = 0;
    int status = 0;
    // waitpid answers 0 while the writer is still running. The second condition gives at least one
    // listing even if the writer has already ended; the next waitpid then finds no child, answers
    // -1 and the loop stops.
    while (waitpid(writer, &status, WNOHANG) == 0 || listings == 0) {
        std::uint32_t count = 0;
        ASSERT_EQ(dovuRegistrySnapshot(records.data(), records.size(), &count, nullptr), 0u) << dovuRegistryLastError();
        int untouched = 0;
        // Only the U codes are counted, because a W code may be absent between its removal and its
        // new registration.
        for (std::uint32_t i = 0; i < count; ++i) untouched += CodeText(records[i].code)[0] == 'U' ? 1 : 0;
        ASSERT_EQ(untouched, kUntouched) << "listing " << listings;
        ++listings;
    }
    EXPECT_TRUE(WIFEXITED(status));
}

// A writer makes its temporary file only while it holds the lock: one that
// the next writer finds there belongs to a writer that died.
TEST_F(RegistryTest, NextChangeRemovesTheTemporaryFilesOfDeadWriters) {
    ASSERT_EQ(Add({"ABCD", "DOVUCVID", "e"}), 0u);
    // Names of the temporary form: a dot, the registry file's name, another dot and six letters or
    // digits.
    const std::vector<std::string> stale = {".codecs.ini.a1B2c3", ".codecs.ini.ZZZZZZ"};
    // Each of these misses the form in one point: five characters, seven characters, no leading
    // dot, a "~" among the six, another file's name, or no likeness at all. A looser pattern would
    // delete files that belong to someone else.
    const std::vector<std::string> others = {".codecs.ini.a1B2c",  ".codecs.ini.a1B2c3d", "codecs.ini.a1B2c3",
                                             ".codecs.ini.bak~12", ".other.ini.a1B2c3",   "notes.txt"};
    for (const std::string &name : stale) std::ofstream(registry_.folder() + "/" + name) << "[codec]\ncode = AB";
    for (const std::string &name : others) std::ofstream(registry_.folder() + "/" + name) << "x";
    List();  // a reader leaves them
    for (const std::string &name : stale) EXPECT_TRUE(std::filesystem::exists(registry_.folder() + "/" + name));
    ASSERT_EQ(RemoveAll("ABCD"), 1);
    for (const std::string &name : stale) EXPECT_FALSE(std::filesystem::exists(registry_.folder() + "/" + name));
    for (const std::string &name : others) EXPECT_TRUE(std::filesystem::exists(registry_.folder() + "/" + name));
}

// Plays the other program by holding the lock file. A flock lock belongs to the open file
// description, so opening the file separately makes it conflict even within the same process.
class HeldLock {
public:
    explicit HeldLock(const std::string &path) : descriptor_(open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
        held_ = descriptor_ >= 0 && flock(descriptor_, LOCK_EX) == 0;
    }
    ~HeldLock() { Release(); }
    // Closing the only descriptor gives up the lock. Setting it to -1 lets the destructor run
    // after an early release without closing the number again, which by then might belong to
    // another file.
    void Release() {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = -1;
    }
    // Tells whether the constructor got the lock; it stays true after Release.
    bool held() const { return held_; }

private:
    int descriptor_;
    bool held_ = false;
};

TEST_F(RegistryTest, LockHeldByAnotherProgramIsWaitedForABoundedTime) {
    ASSERT_EQ(Add({"ABCD", "DOVUCVID", "e"}), 0u);
    const std::string before = registry_.Read();
    // Takes effect with the next request, so the waiting time can be changed in the middle of the
    // test.
    setenv("DOVU_REGISTRY_WAIT", "0.1", 1);
    HeldLock lock(registry_.file() + ".lock");
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(dovuRegistryCheck(1), CODEC_REGISTRY_LOCKED);
    EXPECT_EQ(dovuRegistryCheck(0), 0u);  // reading takes no lock
    EXPECT_EQ(List().size(), kDefaults.size() + 1);
    EXPECT_EQ(Add({"EFGH", "DOVUCVID", "e"}), CODEC_REGISTRY_LOCKED);
    EXPECT_EQ(std::string(dovuRegistryLastError()),
              registry_.file() + ".lock: the codec registry is locked by another program; gave up after 0.1 s");
    // The first request already answers that the registry is locked, so nothing is counted as
    // removed.
    EXPECT_EQ(RemoveAll("ABCD"), 0);
    CodecRegistryRecord reset = Record();
    EXPECT_EQ(mmioCodecRegistry(&reset, CODEC_REGISTRY_RESET), CODEC_REGISTRY_LOCKED);
    EXPECT_EQ(registry_.Read(), before);

    // A lock let go during the wait lets the change through.
    setenv("DOVU_REGISTRY_WAIT", "30", 1);
    // Lets go after about 100 ms, while the add below may wait up to 30 s, so even a slow machine
    // leaves the change time to get through.
    std::thread release([&lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock.Release();
    });
    EXPECT_EQ(Add({"EFGH", "DOVUCVID", "e"}), 0u) << dovuRegistryLastError();
    // The thread uses lock by reference and must end before lock goes out of scope; destroying a
    // std::thread that has not been joined would also end the program.
    release.join();
    unsetenv("DOVU_REGISTRY_WAIT");
    // Only the second attempt to add EFGH counts, so there are the seven defaults, ABCD and one
    // EFGH.
    EXPECT_EQ(List().size(), kDefaults.size() + 2);
}

TEST_F(RegistryTest, HandWrittenFileWithCommentsQuotesAndCarriageReturns) {
    registry_.Write(
        "# mine\r\n; also a comment\r\n\r\n  [codec]  \r\n  code = \"DIB \"\r\nmodule=\"/opt/x y/RGB.so\"\r\n"
        "procedure =dovuRGBEntry\r\ncapabilities = decompress, compress\r\n[codec]\ncode=mrle\nmodule=DOVURLE\n"
        "procedure=dovuRLEEntry\ncapabilities = none\n");
    // Spaces inside quotes belong to the value, those around keys and "=" do not. Lines may end
    // with or without a carriage return, and the code mrle keeps its lower case. The capability
    // "none" gives 0, unlike a section without that line, which may decompress.
    const std::vector<Entry> expected = {
        {"DIB ", "/opt/x y/RGB.so", "dovuRGBEntry", CODEC_CAPABILITY_DECOMPRESS | CODEC_CAPABILITY_COMPRESS},
        {"mrle", "DOVURLE", "dovuRLEEntry", 0},
    };
    EXPECT_EQ(List(), expected) << dovuRegistryLastError();
}

TEST_F(RegistryTest, ChangeReplacesTheFileWholeKeepingItsModeAndLeavesNoTemporaryFile) {
    ASSERT_EQ(Add({"ABCD", "DOVUCVID", "e"}), 0u);
    // Gives the file a mode to recognise. The change puts a new file in its place, and that one
    // has to take over 0640.
    ASSERT_EQ(chmod(registry_.file().c_str(), 0640), 0);
    ASSERT_EQ(RemoveAll("ABCD"), 1);
    struct stat status {};
    ASSERT_EQ(stat(registry_.file().c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permission bits together with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(registry_.folder())) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no particular order, so the names are sorted before the comparison.
    // The lock file stays behind after a change.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"codecs.ini", "codecs.ini.lock"}));
}

TEST_F(RegistryTest, MissingFoldersAreCreatedAndALinkIsChangedWhereItPoints) {
    // Neither config nor config/dovu exists yet, so the add has to create both levels.
    registry_.UseFile(registry_.folder() + "/config/dovu/codecs.ini");
    ASSERT_EQ(Add({"ABCD", "DOVUCVID", "e"}), 0u) << dovuRegistryLastError();
    EXPECT_EQ(List().size(), kDefaults.size() + 1);

    const std::string link = registry_.folder() + "/link.ini";
    std::filesystem::create_symlink(registry_.file(), link);
    registry_.UseFile(link);
    ASSERT_EQ(RemoveAll("ABCD"), 1);
    // Replacing the link itself would leave a regular file here and the target unchanged. Reading
    // through the real path afterwards shows that the removal reached the target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    registry_.UseFile(registry_.folder() + "/config/dovu/codecs.ini");
    EXPECT_EQ(List(), kDefaults);
}

TEST_F(RegistryTest, UnusableFileOrFolderAnswersNonZero) {
    // A regular file where the folder should be: no change and no read can succeed.
    registry_.Write("");
    // The path leads through a regular file. That has to be an I/O error, unlike a file that is
    // merely missing, for which the defaults are given.
    registry_.UseFile(registry_.file() + "/codecs.ini");
    std::uint32_t failure = 0;
    EXPECT_TRUE(List(&failure).empty());
    EXPECT_EQ(failure, CODEC_REGISTRY_IO_ERROR);
    EXPECT_EQ(Add({"ABCD", "DOVUCVID", "e"}), CODEC_REGISTRY_IO_ERROR);
    EXPECT_NE(std::string(dovuRegistryLastError()).find(registry_.folder()), std::string::npos);
    EXPECT_EQ(RemoveAll("CVID"), 0);
    EXPECT_EQ(dovuRegistryCheck(1), CODEC_REGISTRY_IO_ERROR);
    CodecRegistryRecord reset = Record();
    EXPECT_EQ(mmioCodecRegistry(&reset, CODEC_REGISTRY_RESET), CODEC_REGISTRY_IO_ERROR);

    // A folder where the file should be.
    registry_.UseFile(registry_.folder());
    EXPECT_TRUE(List(&failure).empty());
    EXPECT_EQ(failure, CODEC_REGISTRY_IO_ERROR);
}

TEST_F(RegistryTest, FileOrFolderThatAnyUserMayChangeIsNotUsed) {
    ASSERT_EQ(Add({"ABCD", "DOVUCVID", "e"}), 0u);
    struct Case {
        mode_t file, folder;
        bool used;
    };
    // Writing by the group is accepted for file and folder; writing by everyone is not. 0646 opens
    // the file to all, 0777 the folder. 01777 passes because in a sticky folder users can't rename
    // or delete files that others own.
    const Case cases[] = {
        {0644, 0700, true}, {0664, 0770, true}, {0646, 0700, false}, {0644, 0777, false}, {0644, 01777, true},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(chmod(registry_.file().c_str(), c.file), 0);
        ASSERT_EQ(chmod(registry_.folder().c_str(), c.folder), 0);
        std::uint32_t failure = 0;
        const std::size_t listed = List(&failure).size();
        EXPECT_EQ(listed, c.used ? kDefaults.size() + 1 : 0u) << c.file << " " << c.folder;
        // A usable registry ends its listing by running out of entries; a refused one fails at
        // index 0.
        EXPECT_EQ(failure, c.used ? CODEC_REGISTRY_NOT_FOUND : CODEC_REGISTRY_IO_ERROR);
        if (!c.used) {
            EXPECT_EQ(Add({"EFGH", "DOVUCVID", "e"}), CODEC_REGISTRY_IO_ERROR);
        }
    }
    chmod(registry_.folder().c_str(), 0700);
}

// Works on the environment of the whole test process, so it saves the three variables before each
// test and puts them back afterwards.
class RegistryPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"DOVU_CODEC_REGISTRY", "XDG_CONFIG_HOME", "HOME"}) {
            const char *value = std::getenv(name);
            // Keeps apart a variable that is unset and one that is set but empty. The text is
            // copied, since a later setenv may invalidate the pointer that getenv gave.
            saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
    }
    void TearDown() override {
        for (const Saved &saved : saved_) {
            if (saved.set) {
                setenv(saved.name, saved.value.c_str(), 1);
            } else {
                unsetenv(saved.name);
            }
        }
    }
    struct Saved {
        const char *name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST_F(RegistryPathTest, VariableThenConfigHomeThenHome) {
    struct Case {
        const char *registry;
        const char *configHome;
        const char *home;
        const char *expected;
    };
    // An empty variable counts as unset, so the second row moves on to the config folder. A
    // relative XDG_CONFIG_HOME is passed over as well, which leads the third row to HOME. With
    // none of the three there is no path at all.
    const Case cases[] = {
        {"/tmp/r.ini", "/cfg", "/home/u", "/tmp/r.ini"},
        {"", "/cfg", "/home/u", "/cfg/dovu/codecs.ini"},
        {nullptr, "relative/cfg", "/home/u", "/home/u/.config/dovu/codecs.ini"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/dovu/codecs.ini"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // A null value removes the variable, whereas "" sets it empty, so the rows can tell these
        // two states apart.
        auto put = [](const char *name, const char *value) {
            if (value != nullptr) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        };
        put("DOVU_CODEC_REGISTRY", c.registry);
        put("XDG_CONFIG_HOME", c.configHome);
        put("HOME", c.home);
        char path[256] = {};
        const std::uint32_t answer = dovuRegistryPath(path, sizeof path);
        if (c.expected == nullptr) {
            EXPECT_NE(answer, 0u);
            // Without a path the listing fails; it does not fall back on the defaults as it does
            // when the file is missing.
            CodecRegistryRecord record = Record();
            EXPECT_EQ(mmioCodecRegistry(&record, CODEC_REGISTRY_LIST), CODEC_REGISTRY_IO_ERROR);
        } else {
            EXPECT_EQ(answer, 0u);
            EXPECT_STREQ(path, c.expected);
        }
    }
}

TEST(RegistryModuleSearch, ModulePathThenTheLibraryFolderOrAnAbsolutePath) {
    TemporaryRegistry folder;
    ASSERT_TRUE(folder.ok());
    const std::string fake = folder.folder() + "/DOVUFAKE.so";
    { std::ofstream(fake) << "x"; }
    // The folders are separated by colons and tried in turn; one that does not exist is passed
    // over.
    setenv("DOVU_MODULE_PATH", ("/nonexistent:" + folder.folder()).c_str(), 1);
    char found[4096];
    // The name is found with or without .so. The file holds just an "x", so the search depends on
    // the file being there and not on its being a loadable library.
    ASSERT_EQ(dovuRegistryFindModule("DOVUFAKE", found, sizeof found), 0u);
    EXPECT_EQ(std::string(found), fake);
    ASSERT_EQ(dovuRegistryFindModule("DOVUFAKE.so", found, sizeof found), 0u);
    ASSERT_EQ(dovuRegistryFindModule(fake.c_str(), found, sizeof found), 0u);
    EXPECT_EQ(std::string(found), fake);
    // Without the variable, the folder of the registry library: the build tree's lib/dovu.
    unsetenv("DOVU_MODULE_PATH");
    EXPECT_EQ(dovuRegistryFindModule("DOVUFAKE", found, sizeof found), CODEC_REGISTRY_NOT_FOUND);
    ASSERT_EQ(dovuRegistryFindModule("DOVUCODC", found, sizeof found), 0u);
    EXPECT_EQ(std::string(found), DOVU_TEST_MODULE_DIR "/DOVUCODC.so");
    // A name with a slash has to be an absolute path. Others are refused as bad records before it
    // matters whether such a file exists.
    EXPECT_EQ(dovuRegistryFindModule("../lib/dovu/DOVUCODC", found, sizeof found), CODEC_REGISTRY_BAD_RECORD);
    EXPECT_EQ(dovuRegistryFindModule("dovu/DOVUCODC", found, sizeof found), CODEC_REGISTRY_BAD_RECORD);
    EXPECT_EQ(dovuRegistryFindModule((folder.folder() + "/none.so").c_str(), found, sizeof found),
              CODEC_REGISTRY_NOT_FOUND);
    // A buffer too small for the path gives an error instead of a shortened path.
    EXPECT_EQ(dovuRegistryFindModule("DOVUCODC", found, 4), CODEC_REGISTRY_IO_ERROR);
}

// Each worker adds its own codes and removes every second one again; the
// lock must keep every other worker's changes.
constexpr int kWorkers = 6;
// Has to be even, so that exactly half of the codes remain, and at most 100, because a code has
// room for two digits.
constexpr int kCodesPerWorker = 24;

// Worker 1 and n 13 give "b13w". The letter keeps the workers' codes apart, and the digits keep
// them from matching a default code.
std::string WorkerCode(int worker, int n) {
    return {static_cast<char>('a' + worker), static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 'w'};
}

// Reports through its result instead of test assertions, so that a child process can turn it into
// an exit status. After the first failure no further requests are made.
bool RunWorker(int worker) {
    bool ok = true;
    for (int n = 0; n < kCodesPerWorker; ++n) {
        ok = ok && Add({WorkerCode(worker, n), "DOVUCVID", "dovuCVIDEntry"}) == 0;
        // Removes odd codes right after adding them. Exactly one removal is expected; 0 would mean
        // that the entry was lost or the request failed.
        if (n % 2 == 1) ok = ok && RemoveAll(WorkerCode(worker, n)) == 1;
    }
    return ok;
}

void ExpectEveryWorkersChanges() {
    const std::vector<Entry> entries = List();
    // 7 defaults and 6 * 24 / 2 codes make 79. A lost addition lowers the number and a lost
    // removal raises it.
    ASSERT_EQ(entries.size(), kDefaults.size() + kWorkers * kCodesPerWorker / 2);
    for (int worker = 0; worker < kWorkers; ++worker) {
        for (int n = 0; n < kCodesPerWorker; ++n) {
            // Searches instead of comparing positions, since the order depends on how the workers
            // took turns.
            const bool present = std::find(entries.begin(), entries.end(),
                                           Entry{WorkerCode(worker, n), "DOVUCVID", "dovuCVIDEntry"}) != entries.end();
            EXPECT_EQ(present, n % 2 == 0) << WorkerCode(worker, n);
        }
    }
}

TEST_F(RegistryTest, ConcurrentProcessesAddingAndRemovingLoseNothing) {
    std::vector<pid_t> children;
    for (int worker = 0; worker < kWorkers; ++worker) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The exit status carries the child's result to the parent, and _exit keeps the child from
        // running the rest of the test.
        if (child == 0) _exit(RunWorker(worker) ? 0 : 1);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WEXITSTATUS means something only after a normal exit, so that is tested first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectEveryWorkersChanges();
}

TEST_F(RegistryTest, ConcurrentThreadsAddingAndRemovingLoseNothing) {
    std::vector<std::thread> threads;
    bool results[kWorkers] = {};
    for (int worker = 0; worker < kWorkers; ++worker) {
        // The worker number is captured by value because the loop goes on changing it. Each thread
        // writes its own element of results, and these are read only after all threads have been
        // joined.
        threads.emplace_back([worker, &results] { results[worker] = RunWorker(worker); });
    }
    for (std::thread &thread : threads) thread.join();
    for (bool result : results) EXPECT_TRUE(result);
    ExpectEveryWorkersChanges();
}

}  // namespace
