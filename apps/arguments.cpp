// SPDX-License-Identifier: BSD-2-Clause
#include "apps/arguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace dovu::apps {

namespace {

// The group of --help and --version, which --help lists last and a
// synopsis leaves out; options of the group "" are not listed at all.
const std::string kStandardGroup = "standard";

// "-o, --output" for --help; the value's name follows.
std::string NamesOf(const CLI::Option &option) {
    std::string names;
    for (const std::string &name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
    for (const std::string &name : option.get_lnames()) names += (names.empty() ? "--" : ", --") + name;
    return names;
}

bool TakesValue(const CLI::Option &option) { return option.get_expected_max() != 0; }

std::string ShownWithValue(const CLI::Option &option) {
    const std::string names = NamesOf(option);
    return TakesValue(option) ? names + " " + option.get_type_name() : names;
}

bool Shown(const CLI::Option &option) { return !option.get_positional() && !option.get_group().empty(); }

// " [--passes N] ... FILE.avi...": the options and the words of `app`.
std::string OptionsAndWords(const CLI::App &app) {
    std::string text;
    for (const CLI::Option *option : app.get_options()) {
        if (!Shown(*option) || option->get_group() == kStandardGroup) continue;
        const std::string name =
            option->get_lnames().empty() ? "-" + option->get_snames().front() : "--" + option->get_lnames().front();
        text += " [" + (TakesValue(*option) ? name + " " + option->get_type_name() : name) + "]";
    }
    for (const CLI::Option *option : app.get_options()) {
        if (option->get_positional() && !option->get_type_name().empty()) text += " " + option->get_type_name();
    }
    return text;
}

// `text` in a column from `column` on: its first line after `lead`, the
// others under it.
std::string InColumn(const std::string &lead, std::size_t column, const std::string &text) {
    std::string out = lead + std::string(column > lead.size() ? column - lead.size() : 1, ' ');
    for (const char c : text) {
        out += c;
        if (c == '\n') out += std::string(column, ' ');
    }
    return out + "\n";
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string version)
    : program_(std::move(program)),
      version_(std::move(version)),
      hint_("see " + program_ + " --help"),
      app_("", program_) {
    // Help and version are the table's own (below), and every message is
    // this program's: CLI11 prints none.
    app_.set_help_flag();
    app_.allow_extras();
    app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
    AddSwitch("-h,--help", "print this help", [this] { help_ = true; })->group(kStandardGroup);
    AddSwitch("-V,--version", "print the version", [this] { versionAsked_ = true; })->group(kStandardGroup);
}

CLI::Option *CommandLine::AddValue(const std::string &names, const std::string &valueName,
                                   const std::string &description, std::function<void(const std::string &)> take,
                                   CLI::App *command) {
    CLI::App &owner = command != nullptr ? *command : app_;
    CLI::Option *option = owner.add_option_function<std::string>(names, std::move(take), description);
    option->type_name(valueName)->trigger_on_parse();
    for (const std::string &name : option->get_snames()) valueNames_.insert("-" + name);
    for (const std::string &name : option->get_lnames()) valueNames_.insert("--" + name);
    return option;
}

CLI::Option *CommandLine::AddSwitch(const std::string &names, const std::string &description,
                                    std::function<void()> take, CLI::App *command) {
    CLI::App &owner = command != nullptr ? *command : app_;
    CLI::Option *option = owner.add_flag_callback(names, std::move(take), description);
    option->trigger_on_parse();
    for (const std::string &name : option->get_snames()) switchNames_.insert("-" + name);
    for (const std::string &name : option->get_lnames()) switchNames_.insert("--" + name);
    return option;
}

void CommandLine::AddWords(std::vector<std::string> &words, const std::string &shown, CLI::App *command) {
    CLI::App &owner = command != nullptr ? *command : app_;
    owner.add_option("words", words)->type_name(shown);
}

CLI::App *CommandLine::AddCommand(const std::string &name, const std::string &description,
                                  std::vector<std::string> &words, const std::string &shown) {
    CLI::App *command = app_.add_subcommand(name, description);
    // One command a run: after it, a command's name is one of its words
    // ("list" is a code too).
    app_.require_subcommand(0, 1);
    // The program's own options (--help, --version) are read after a command word too.
    command->fallthrough();
    AddWords(words, shown, command);
    return command;
}

void CommandLine::Parse(int argc, char **argv) {
    // CLI11 takes "--opt=" as "--opt" alone, which would then take the next
    // word as its value: it is the option with an empty value.
    std::vector<std::string> words;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        optionsEnd = optionsEnd || word == "--";
        if (!optionsEnd && word.size() > 3 && word.starts_with("--") && word.back() == '=' &&
            valueNames_.count(word.substr(0, word.size() - 1)) != 0) {
            words.push_back(word.substr(0, word.size() - 1));
            words.push_back("");
        } else {
            words.push_back(word);
        }
    }
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        app_.parse(reversed);
    } catch (const CLI::ParseError &error) {
        Refuse(error, words);
    }
    RefuseUnknownOptions(app_);
    if (const CLI::App *given = command()) RefuseUnknownOptions(*given);
}

// CLI11's failures, in this program's words, naming the option as typed.
void CommandLine::Refuse(const CLI::ParseError &error, const std::vector<std::string> &words) const {
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error) != nullptr && !words.empty()) {
        // A switch given a value ("--raw=1"), or an option whose value is
        // missing: it ran out of words, so it is the last one ("-o", or
        // "-yo" for -y and -o).
        for (const std::string &word : words) {
            if (word == "--") break;
            const std::size_t equals = word.find('=');
            if (word.starts_with("--") && equals != std::string::npos && switchNames_.count(word.substr(0, equals))) {
                UsageError(word.substr(0, equals) + " takes no value");
            }
        }
        const std::string &last = words.back();
        UsageError((last.starts_with("--") ? last.substr(0, last.find('=')) : "-" + last.substr(last.size() - 1)) +
                   " needs a value");
    }
    UsageError(error.what());
}

void CommandLine::RefuseUnknownOptions(const CLI::App &app) const {
    for (const std::string &word : app.remaining()) {
        if (word.size() > 1 && word[0] == '-' && word != "--") UsageError("unknown option " + word);
    }
}

void CommandLine::UsageError(const std::string &message) const {
    std::fprintf(stderr, "%s: %s (%s)\n", program_.c_str(), message.c_str(), hint_.c_str());
    std::exit(kUsageStatus);
}

std::vector<const CLI::App *> CommandLine::Commands() const {
    return app_.get_subcommands([](const CLI::App *) { return true; });
}

const CLI::App *CommandLine::command() const {
    for (const CLI::App *command : Commands()) {
        if (command->parsed()) return command;
    }
    return nullptr;
}

std::vector<std::string> CommandLine::Synopses() const {
    const std::vector<const CLI::App *> commands = Commands();
    if (commands.empty()) return {program_ + OptionsAndWords(app_)};
    std::vector<std::string> lines;
    for (const CLI::App *command : commands) {
        if (!command->get_group().empty()) {
            lines.push_back(program_ + " " + command->get_name() + OptionsAndWords(*command));
        }
    }
    return lines;
}

std::string CommandLine::Help(const std::vector<std::string> &synopsis) const {
    const std::string lead = "usage: ";
    const std::string under(lead.size(), ' ');
    std::string text;
    if (!synopsis.empty() || Commands().empty()) {
        const std::vector<std::string> lines = synopsis.empty() ? Synopses() : synopsis;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? lead : under) + lines[i] + "\n";
    } else {
        // One line a command, its description in a column after the longest.
        const std::vector<std::string> lines = Synopses();
        std::size_t width = 0;
        for (const std::string &line : lines) width = std::max(width, lead.size() + line.size() + 2);
        std::size_t i = 0;
        for (const CLI::App *command : Commands()) {
            if (command->get_group().empty()) continue;
            text += InColumn((i == 0 ? lead : under) + lines[i], width, command->get_description());
            ++i;
        }
    }
    if (!app_.get_description().empty()) text += "\n" + app_.get_description() + "\n";

    // The program's options, then the commands', then --help and --version.
    std::vector<const CLI::Option *> options;
    const auto add = [&](const CLI::App &owner, bool standard) {
        for (const CLI::Option *option : owner.get_options()) {
            if (Shown(*option) && (option->get_group() == kStandardGroup) == standard) options.push_back(option);
        }
    };
    add(app_, false);
    for (const CLI::App *command : Commands()) add(*command, false);
    add(app_, true);
    std::size_t width = 0;
    for (const CLI::Option *option : options) width = std::max(width, ShownWithValue(*option).size());
    text += "\n";
    for (const CLI::Option *option : options) {
        text += InColumn("  " + ShownWithValue(*option), width + 4, option->get_description());
    }
    if (!app_.get_footer().empty()) text += "\n" + app_.get_footer() + "\n";
    return text;
}

void CommandLine::PrintVersion() const { std::printf("%s %s\n", program_.c_str(), version_.c_str()); }

}  // namespace dovu::apps
