// SPDX-License-Identifier: BSD-2-Clause
// dovu-codecs end to end: each command run as a program against a registry
// file of the test's own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecreg/temporary_registry.h"

namespace {

// Starts the registry tool, and the player where DOVU_DOVUPLAY is defined, as child processes and
// checks their exit status, both outputs and the registry file they leave. Program forks, runs the
// child and collects its results in a ToolRun; Tool is Program with the tool's path filled in. The
// fixture gives the tests a registry file, which they write, read or redirect directly between
// commands. Commands inside one test build on the file the earlier ones left, so their order
// matters. The tests expect status 0 for success, 1 for a refused or failed request and 2 for a
// malformed command line.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until end of file or a read error. A pipe reaches end of file once its last write end is
// closed, so the caller must close its own copy first.
std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// `environment` holds NAME=VALUE settings added for the program alone.
ToolRun Program(const char *program, const std::vector<std::string> &arguments,
                const std::vector<std::string> &environment = {}) {
    ToolRun run;
    int out[2], err[2];
    // Without pipes nothing is run and the status stays -1, which matches none of the 0, 1 or 2
    // that the tests expect.
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        // From here to execv the code runs in the child: its standard output and error become the
        // pipes' write ends, so what it prints reaches the parent.
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // putenv keeps the pointer instead of copying the text, so the strings must live until
        // execv; they do, and the change stays in the child's copy of the environment.
        for (const std::string &setting : environment) putenv(const_cast<char *>(setting.c_str()));
        std::vector<char *> argv{const_cast<char *>(program)};
        for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(program, argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test program, which would otherwise run or be written twice; 127 differs from the
        // statuses the tests expect of the tool.
        _exit(127);
    }
    // While the parent holds a write end, the pipe has no end of file and ReadAll below would wait
    // for ever.
    close(out[1]);
    close(err[1]);
    // Both outputs are small; standard error is read after standard output ends.
    run.out = ReadAll(out[0]);
    // The order works while standard error fits in the pipe's buffer: a child blocked on a full
    // error pipe would keep its standard output open, and the read before this one would not end.
    run.err = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // An exit with status 1 gives 1, while death by a signal gives -1, so a crash cannot pass for
    // an expected failure.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

ToolRun Tool(const std::vector<std::string> &arguments, const std::vector<std::string> &environment = {}) {
    // execv does not search PATH, so the macro has to hold a path to the tool.
    return Program(DOVU_CODECS_TOOL, arguments, environment);
}

// Counts newlines, not text: a last line without its newline is not counted, so a result of 1 for
// an error message also shows that the message was terminated.
int Lines(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class DovuCodecsTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry_.ok());
        // Child processes inherit this program's environment; a value set in the developer's shell
        // would otherwise reach the tool and the player.
        unsetenv("DOVU_MODULE_PATH");
    }
    // GoogleTest builds a new fixture object for each test, so a test does not depend on the
    // registry another one left.
    dovu::test::TemporaryRegistry registry_;
};

// One registration of a registry file, as an older version or a hand
// wrote it (such a file has no count line, and may hold a code twice).
std::string Registration(const std::string &code, const std::string &module, const std::string &procedure) {
    return "[codec]\ncode = \"" + code + "\"\nmodule = \"" + module + "\"\nprocedure = \"" + procedure +
           "\"\ncapabilities = decompress\n\n";
}

TEST_F(DovuCodecsTool, ListAddRemoveAndReset) {
    ToolRun run = Tool({"list"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("(no file: the default registrations)"), std::string::npos);
    // The code is DIB with a trailing space; the quotes in the listing make that fourth character
    // visible.
    EXPECT_NE(run.out.find("'DIB '  DOVURGB  dovuRGBEntry  decompress\n"), std::string::npos);
    // One heading line and seven default registrations.
    EXPECT_EQ(Lines(run.out), 8);

    run = Tool({"add", "ABCD", "DOVUCODC", "dovuCodecEntry"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Tool({"list"});
    EXPECT_NE(run.out.find("'ABCD'  DOVUCODC  dovuCodecEntry"), std::string::npos);
    // 8 + 1: the first add keeps the defaults and puts the new registration beside them, though no
    // file held them before.
    EXPECT_EQ(Lines(run.out), 9);

    // Removal goes through DOVUCODC.so: every registration of each code.
    registry_.Write(Registration("CVID", "DOVUCVID", "dovuCVIDEntry") +
                    Registration("cvid", "DOVUCODC", "dovuCodecEntry") +
                    Registration("MSVC", "DOVUCRAM", "dovuCRAMEntry") +
                    Registration("CRAM", "DOVUCRAM", "dovuCRAMEntry"));
    run = Tool({"list"});
    EXPECT_NE(run.out.find("'cvid'  DOVUCODC  dovuCodecEntry"), std::string::npos);
    run = Tool({"remove", "CVID", "msvc", "QQQQ"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Codes match whatever their case: CVID takes both CVID and cvid (2), msvc takes MSVC (1).
    // QQQQ matches nothing, which is reported as 0 and is still a success. The lines repeat each
    // code as it was typed.
    EXPECT_EQ(run.out,
              "removed 2 registrations of 'CVID'\nremoved 1 registration of 'msvc'\n"
              "removed 0 registrations of 'QQQQ'\n");
    run = Tool({"list"});
    EXPECT_EQ(run.out.find("CVID"), std::string::npos);
    EXPECT_EQ(run.out.find("cvid"), std::string::npos);
    EXPECT_EQ(run.out.find("MSVC"), std::string::npos);
    // CRAM names the same module and procedure as the removed MSVC; it stays because removal goes
    // by code alone.
    EXPECT_NE(run.out.find("CRAM"), std::string::npos);

    run = Tool({"reset"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Tool({"list"});
    EXPECT_NE(run.out.find("'CVID'  DOVUCVID  dovuCVIDEntry"), std::string::npos);
    EXPECT_NE(run.out.find("'MSVC'  DOVUCRAM"), std::string::npos);
    // The file held just CRAM before the reset; the seven defaults and the heading are back.
    EXPECT_EQ(Lines(run.out), 8);
}

// A registration added after a code's first would never be used: add
// refuses it, naming the one in force, and --replace puts it in its place.
TEST_F(DovuCodecsTool, AddOfARegisteredCodeIsRefusedUnlessReplaced) {
    ToolRun run = Tool({"add", "cvid", "DOVUCODC", "dovuCodecEntry"});
    EXPECT_EQ(run.status, 1);
    // The message quotes the code as it is registered, CVID, not as it was typed, cvid.
    EXPECT_EQ(run.err,
              "dovu-codecs: 'CVID' is registered already: DOVUCVID dovuCVIDEntry (add --replace to replace it)\n");
    EXPECT_EQ(run.out, "");
    // The refusal is decided against the default registrations and must not create a file for
    // them.
    EXPECT_FALSE(registry_.Exists());

    // The registration in force asked for again: nothing to do.
    run = Tool({"add", "CVID", "DOVUCVID", "dovuCVIDEntry"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "'CVID' is registered already: DOVUCVID dovuCVIDEntry\n");
    EXPECT_FALSE(registry_.Exists());

    run = Tool({"add", "--replace", "cvid", "DOVUCODC", "dovuCodecEntry"});
    ASSERT_EQ(run.status, 0) << run.err;
    // rfind with position 0 can match only at the start, so this is a prefix test. The text
    // between the parentheses is left unchecked here.
    EXPECT_EQ(run.out.rfind("registered 'cvid': DOVUCODC dovuCodecEntry (", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(") in place of DOVUCVID dovuCVIDEntry\n"), std::string::npos) << run.out;
    run = Tool({"list"});
    EXPECT_NE(run.out.find("'cvid'  DOVUCODC  dovuCodecEntry"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("DOVUCVID"), std::string::npos) << run.out;
    // Still seven registrations: cvid took over from CVID and was not added beside it.
    EXPECT_EQ(Lines(run.out), 8);

    // Every registration of the code goes; --replace may follow the words,
    // and a code not registered is simply added.
    registry_.Write(Registration("CVID", "DOVUCVID", "dovuCVIDEntry") +
                    Registration("cvid", "DOVUCODC", "dovuCodecEntry") +
                    Registration("CRAM", "DOVUCRAM", "dovuCRAMEntry"));
    run = Tool({"add", "Cvid", "DOVURGB", "dovuRGBEntry", "--replace"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two registrations matched Cvid: the first, DOVUCVID, is named and the other, DOVUCODC, is
    // counted as 1 more.
    EXPECT_NE(run.out.find(") in place of DOVUCVID dovuCVIDEntry and 1 more\n"), std::string::npos) << run.out;
    run = Tool({"add", "--replace", "ABCD", "DOVUCODC", "dovuCodecEntry"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("in place of"), std::string::npos) << run.out;
    run = Tool({"list"});
    // The whole listing is compared, which fixes the order too: Cvid now follows CRAM although the
    // registrations it replaced came before it, and ABCD comes last.
    EXPECT_EQ(run.out, "# " + registry_.file() +
                           "\n'CRAM'  DOVUCRAM  dovuCRAMEntry  decompress\n"
                           "'Cvid'  DOVURGB  dovuRGBEntry  decompress\n'ABCD'  DOVUCODC  dovuCodecEntry  decompress\n");
}

TEST_F(DovuCodecsTool, BadInputGivesOneErrorLineAndChangesNothing) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    };
    // Status 2 goes with a wrong command, option or number of arguments, status 1 with well-formed
    // commands whose code, module or procedure is refused. Each message is a part of the expected
    // line, not the whole of it.
    const Case cases[] = {
        {{}, 2, "no command"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"add", "CVID", "DOVUCODC"}, 2, "add takes"},
        {{"remove"}, 2, "remove takes"},
        {{"list", "CVID"}, 2, "list takes no arguments"},
        {{"reset", "CVID"}, 2, "reset takes no arguments"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"list", "--replace"}, 2, "unknown option --replace"},
        {{"add", "--replace=1", "ABCD", "DOVUCODC", "dovuCodecEntry"}, 2, "--replace takes no value"},
        {{"add", "CVI", "DOVUCODC", "dovuCodecEntry"}, 1, "bad code \"CVI\""},
        {{"add", "CVIDX", "DOVUCODC", "dovuCodecEntry"}, 1, "bad code"},
        {{"remove", "CVID", "RLE"}, 1, "bad code \"RLE\""},
        {{"add", "ABCD", "DOVUNONE", "dovuNoneEntry"}, 1, "module file \"DOVUNONE\" not found"},
        {{"add", "ABCD", "../dovu/DOVUCODC", "dovuCodecEntry"}, 1, "bad module"},
        {{"add", "ABCD", "DOVUCODC", "dovu-entry"}, 1, "bad procedure name"},
        {{"add", "ZZZZ", "DOVUCVID", "nopeEntry"}, 1, "DOVUCVID.so does not export nopeEntry"},
        // Exported by a library the module depends on, not by the module.
        {{"add", "ZZZZ", "DOVUCODC", "mmioCodecRegistry"}, 1, "DOVUCODC.so does not export mmioCodecRegistry"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.rfind("dovu-codecs: ", 0), 0u);
        EXPECT_TRUE(run.out.empty());
    }
    // In the case that removes CVID and then RLE, the first code is good; a file here would mean
    // that it was removed before the second was checked.
    EXPECT_FALSE(registry_.Exists());
}

TEST_F(DovuCodecsTool, DamagedOrUnwritableRegistryIsReportedBeforeAnyChange) {
    const std::string damaged = "[codec]\ncode = CVID\nmodule = ../DOVUCVID\nprocedure = dovuCVIDEntry\n";
    registry_.Write(damaged);
    // The first element spells out its type because nested braces alone give the compiler nothing
    // to deduce the list's type from; the later lists of commands do the same.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"list"}, {"remove", "CVID"}, {"add", "ABCD", "DOVUCODC", "dovuCodecEntry"}}) {
        const ToolRun run = Tool(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        // The module value with a path in it is on the third line of the damaged text, after
        // [codec] and code, hence ":3:".
        EXPECT_NE(run.err.find(registry_.file() + ":3:"), std::string::npos) << run.err;
    }
    EXPECT_EQ(registry_.Read(), damaged);

    // Reset is the one command that replaces a damaged file, and says so.
    ToolRun run = Tool({"reset"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("replaced a damaged file"), std::string::npos);

    registry_.UseFile(registry_.file() + "/codecs.ini");  // its folder is a regular file
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"remove", "CVID"}, {"add", "ABCD", "DOVUCODC", "dovuCodecEntry"}, {"reset"}}) {
        run = Tool(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("codec registry"), std::string::npos) << run.err;
    }
}

// Directory iteration has no specified order, so the names are sorted to let them be compared with
// a fixed list.
std::vector<std::string> FolderNames(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DovuCodecsTool, FullDiskIsReportedWithTheSystemsReasonForEveryChange) {
    // Creates the registry file first, so that there are contents to compare after each failed
    // change.
    ASSERT_EQ(Tool({"add", "ABCD", "DOVUCODC", "dovuCodecEntry"}).status, 0);
    const std::string before = registry_.Read();
    // These settings reach the tool alone, not this program. AddressSanitizer otherwise refuses to
    // start when another library is loaded ahead of its runtime, hence the first of its options; a
    // build without it ignores them.
    const std::vector<std::string> fullDisk = {"LD_PRELOAD=" DOVU_FULL_DISK_LIBRARY,
                                               "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"remove", "ABCD"},
                                                      {"remove", "QQQQ", "CVID"},
                                                      {"add", "EFGH", "DOVUCODC", "dovuCodecEntry"},
                                                      {"add", "--replace", "ABCD", "DOVUCVID", "dovuCVIDEntry"},
                                                      {"reset"}}) {
        // The remainder keeps the index in range: for reset alone 1 % 1 is 0 and the word is shown
        // twice, while longer commands show their second word.
        SCOPED_TRACE(arguments[0] + " " + arguments[1 % arguments.size()]);
        const ToolRun run = Tool(arguments, fullDisk);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(registry_.Read(), before);
        // A failed change leaves no partly written extra file behind, just the registry and its
        // lock file.
        EXPECT_EQ(FolderNames(registry_.folder()), (std::vector<std::string>{"codecs.ini", "codecs.ini.lock"}));
    }
}

TEST_F(DovuCodecsTool, LockHeldByAnotherProgramGivesOneNoteThenOneErrorLine) {
    ASSERT_EQ(Tool({"add", "ABCD", "DOVUCODC", "dovuCodecEntry"}).status, 0);
    const std::string before = registry_.Read();
    // Opened without O_CREAT, so the lock file must already be there: the add above left it.
    const int lock = open((registry_.file() + ".lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    // flock belongs to this opening of the file. The tool opens the lock file for itself and
    // therefore conflicts with it, even though it also inherits this descriptor.
    ASSERT_EQ(flock(lock, LOCK_EX), 0);  // a program that hangs holding it
    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"remove", "ABCD", "CVID"},
                                                      {"add", "EFGH", "DOVUCODC", "dovuCodecEntry"},
                                                      {"reset"}}) {
        SCOPED_TRACE(arguments[0]);
        // A wait of 0.2 s keeps the test short, and the error line below must repeat that figure.
        const ToolRun run = Tool(arguments, {"DOVU_REGISTRY_WAIT=0.2"});
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(Lines(run.err), 2) << run.err;
        const std::string note = run.err.substr(0, run.err.find('\n') + 1);
        EXPECT_EQ(note, "dovu-codecs: " + registry_.file() +
                            ".lock: the codec registry is locked by another program; "
                            "waiting for it\n");
        // The search starts after the note, because the note also says that another program holds
        // the lock.
        EXPECT_NE(run.err.find("locked by another program; gave up after 0.2 s\n", note.size()), std::string::npos)
            << run.err;
        EXPECT_EQ(registry_.Read(), before);
    }
    // Reading needs no lock.
    EXPECT_EQ(Tool({"list"}, {"DOVU_REGISTRY_WAIT=0.2"}).status, 0);
    // The children have been waited for, so this is the last descriptor of that opening and
    // closing it releases the lock.
    close(lock);
    EXPECT_EQ(Tool({"remove", "ABCD"}).status, 0);
}

// What the tool prints is its answer: output that standard output does not
// take is a failure, told in one line.
TEST_F(DovuCodecsTool, TextThatStandardOutputRefusesIsAFailure) {
    for (const char *arguments : {"list", "--help", "--version"}) {
        SCOPED_TRACE(arguments);
        // The word after the script becomes the shell's $0, which passes the tool's path without
        // quoting it into the script. exec replaces the shell, so the status is the tool's own;
        // writes to /dev/full fail with the "no space" error, while standard error still goes to
        // the pipe.
        const ToolRun run =
            Program("/bin/sh", {"-c", std::string("exec \"$0\" ") + arguments + " >/dev/full", DOVU_CODECS_TOOL});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "dovu-codecs: cannot write standard output: No space left on device\n");
    }
}

#ifdef DOVU_DOVUPLAY
// What an installer relies on: once DOVUCODC has removed a code, the player
// refuses its streams, naming the code (--info says so and succeeds, as the
// file itself was read); a reset brings them back.
TEST_F(DovuCodecsTool, PlayerRefusesRemovedCodesUntilReset) {
    const std::string sample = DOVU_SOURCE_DIR "/samples/cvid-162x118.avi";
    ToolRun play = Program(DOVU_DOVUPLAY, {"--info", sample});
    ASSERT_EQ(play.status, 0) << play.err;
    // No command has changed the registry yet, so the player must name the defaults and the path
    // where it found no file.
    EXPECT_NE(play.out.find("chosen by: the default codec registrations (no file " + registry_.file() + ")"),
              std::string::npos)
        << play.out;

    ASSERT_EQ(Tool({"remove", "cvid"}).status, 0);
    // Unlike --info, --md5 needs the stream decoded, so the missing module makes the player fail.
    play = Program(DOVU_DOVUPLAY, {"--md5", sample});
    EXPECT_NE(play.status, 0);
    EXPECT_EQ(Lines(play.err), 1) << play.err;
    EXPECT_NE(play.err.find("'cvid'"), std::string::npos) << play.err;
    EXPECT_NE(play.err.find("none registered in the codec registry " + registry_.file()), std::string::npos)
        << play.err;
    play = Program(DOVU_DOVUPLAY, {"--info", sample});
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("\nnot played: no module decodes 'cvid'"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("\nmodule: none\n"), std::string::npos) << play.out;

    ASSERT_EQ(Tool({"reset"}).status, 0);
    play = Program(DOVU_DOVUPLAY, {"--info", sample});
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("module: DOVUCVID ("), std::string::npos) << play.out;
    // Reset leaves a file holding the defaults instead of deleting it: the player now names the
    // registry file, where the first run reported that there was none.
    EXPECT_NE(play.out.find("chosen by: the codec registry " + registry_.file() + "\n"), std::string::npos);
}
#endif

}  // namespace
