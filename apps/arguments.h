// SPDX-License-Identifier: BSD-2-Clause
// The command line of a program: its options in one CLI11 table, from which
// --help is printed, and a usage error as one line and exit status 2.
//
// An option that takes a value takes it as `--opt VALUE` or `--opt=VALUE`
// (a short one also as `-o VALUE` or `-oVALUE`); `--opt=` gives it an empty
// value, and a word after `--` is never an option.  Each option acts when
// it is read, so of two the later one wins and the first bad value is the
// one reported.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dovu::apps {

constexpr int kUsageStatus = 2;

class CommandLine {
public:
    // `program` begins every line the program prints on standard error;
    // --version prints it and `version`.
    CommandLine(std::string program, std::string version);

    CLI::App &app() { return app_; }
    const std::string &program() const { return program_; }

    // An option with a value: `take` is called with each value as it is
    // read.  `valueName` is what --help shows after the names ("DIR").
    // `command` is the command word it belongs to, else the program.
    CLI::Option *AddValue(const std::string &names, const std::string &valueName, const std::string &description,
                          std::function<void(const std::string &)> take, CLI::App *command = nullptr);
    // An option without a value: `take` is called each time it is read.
    CLI::Option *AddSwitch(const std::string &names, const std::string &description, std::function<void()> take,
                           CLI::App *command = nullptr);
    // The words that are not options, in order, into `words`; `shown` names
    // them in the usage ("FILE.avi...").
    void AddWords(std::vector<std::string> &words, const std::string &shown, CLI::App *command = nullptr);
    // A command word ("list"), with its words.
    CLI::App *AddCommand(const std::string &name, const std::string &description, std::vector<std::string> &words,
                         const std::string &shown);

    // What closes a usage error's line: "see dovuplay --help" unless set.
    void SetUsageHint(std::string hint) { hint_ = std::move(hint); }

    // Reads the words after the program's name; a usage error ends the
    // program with its line and status 2.
    void Parse(int argc, char **argv);
    [[noreturn]] void UsageError(const std::string &message) const;

    bool helpAsked() const { return help_; }
    bool versionAsked() const { return versionAsked_; }
    // The command word given, or nullptr.
    const CLI::App *command() const;

    // How to run the program, from the table: "dovu-bench [--passes N] ...
    // FILE.avi...", or one line for each command.
    std::vector<std::string> Synopses() const;
    // --help: "usage: " and `synopsis` (else Synopses(), each command with
    // its description), the program's description, every option but those
    // of the group "" with its own, --help and --version last, and the
    // program's footer.
    std::string Help(const std::vector<std::string> &synopsis = {}) const;
    void PrintVersion() const;

private:
    [[noreturn]] void Refuse(const CLI::ParseError &error, const std::vector<std::string> &words) const;
    void RefuseUnknownOptions(const CLI::App &app) const;
    std::vector<const CLI::App *> Commands() const;

    std::string program_;
    std::string version_;
    std::string hint_;
    CLI::App app_;
    std::set<std::string> valueNames_;   // "--frames", "-o"
    std::set<std::string> switchNames_;  // "--raw", "-y"
    bool help_ = false;
    bool versionAsked_ = false;
};

}  // namespace dovu::apps
