// SPDX-License-Identifier: BSD-2-Clause
// dovu-codecs: the installer's tool for the codec registry.
//
//   dovu-codecs list                         the registrations, in order
//   dovu-codecs add CODE MODULE PROCEDURE    register a module for a code not
//                                            registered yet (--replace: in
//                                            place of the code's registrations)
//   dovu-codecs remove CODE...               remove every registration of each
//                                            code, through DOVUCODC.so
//   dovu-codecs reset                        back to the default registrations
//
// The registry file is DOVU_CODEC_REGISTRY, else the user's
// $XDG_CONFIG_HOME/dovu/codecs.ini (~/.config/dovu/codecs.ini).  Failures
// print one line on standard error and exit with status 1 (2 for a usage
// error).  DOVUCODC reports nothing, so every fault this tool can see is
// checked before the module is called, and a change that fails inside it is
// told by the registry's last message (remove calls it one code at a time).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "apps/arguments.h"
#include "apps/standard_output.h"
#include "dovu/codecreg.h"
#include "platform/four_character_code.h"
#include "playback/module_loader.h"

namespace {

using dovu::FourCharacterCode;

constexpr int kFailed = 1;

int Fail(const std::string &message) {
    std::fprintf(stderr, "dovu-codecs: %s\n", message.c_str());
    return kFailed;
}

std::string RegistryError(const char *what) {
    const char *detail = dovuRegistryLastError();
    return std::string(what) + ": " + (detail[0] != '\0' ? detail : "registry request failed");
}

// A code as the user reads it: quoted, other bytes as \xhh.
std::string ShowCode(std::uint32_t code) { return FourCharacterCode::FromBigEndian(code).Quoted(); }

bool ParseCode(std::string_view argument, std::uint32_t &code, std::string &error) {
    if (argument.size() != 4) {
        error = "bad code \"" + std::string(argument) + "\": a code is exactly four characters";
        return false;
    }
    code = FourCharacterCode(argument).bigEndian();
    return true;
}

bool IsIdentifier(std::string_view name) {
    if (name.empty() || name.size() >= CODEC_REGISTRY_PROCEDURE_MAX) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

CodecRegistryRecord FreshRecord() {
    CodecRegistryRecord record;
    std::memset(&record, 0, sizeof record);
    record.length = CODEC_REGISTRY_RECORD_SIZE;
    return record;
}

std::string RegistryPath() {
    char path[4096];
    return dovuRegistryPath(path, sizeof path) == CODEC_REGISTRY_OK ? std::string(path) : std::string("?");
}

// All registrations, in order, read once; false with the registry's message
// on failure.
bool ReadRegistrations(std::vector<CodecRegistryRecord> &records, bool &fromDefaults, std::string &error) {
    records.assign(CODEC_REGISTRY_MAX_REGISTRATIONS, CodecRegistryRecord{});
    std::uint32_t count = 0;
    int defaults = 0;
    if (dovuRegistrySnapshot(records.data(), static_cast<std::uint32_t>(records.size()), &count, &defaults) !=
        CODEC_REGISTRY_OK) {
        records.clear();
        error = RegistryError("cannot read the codec registry");
        return false;
    }
    records.resize(count);
    fromDefaults = defaults != 0;
    return true;
}

// Case matters to neither the registry nor the player.
bool SameCode(std::uint32_t a, std::uint32_t b) {
    return FourCharacterCode::FromBigEndian(a).SameIgnoringCase(FourCharacterCode::FromBigEndian(b));
}

std::size_t CountCode(const std::vector<CodecRegistryRecord> &records, std::uint32_t code) {
    std::size_t count = 0;
    for (const CodecRegistryRecord &record : records) count += SameCode(record.code, code) ? 1 : 0;
    return count;
}

std::string Capabilities(std::uint32_t capabilities) {
    std::string words;
    if (capabilities & CODEC_CAPABILITY_DECOMPRESS) words += "decompress";
    if (capabilities & CODEC_CAPABILITY_COMPRESS) words += words.empty() ? "compress" : " compress";
    return words.empty() ? "none" : words;
}

// Before a change: fails with what stands in the way, or says once that
// another program holds the lock (the change then waits for it, for a
// bounded time, and fails with one line if it is not let go).
bool ReadyToChange(std::string &error) {
    const std::uint32_t answer = dovuRegistryCheck(1);
    if (answer == CODEC_REGISTRY_LOCKED) {
        std::fprintf(stderr, "dovu-codecs: %s; waiting for it\n", dovuRegistryLastError());
        return true;
    }
    if (answer != CODEC_REGISTRY_OK) {
        error = RegistryError("cannot change the codec registry");
        return false;
    }
    return true;
}

int List() {
    std::vector<CodecRegistryRecord> records;
    bool fromDefaults = false;
    std::string error;
    if (!ReadRegistrations(records, fromDefaults, error)) return Fail(error);
    std::printf("# %s%s\n", RegistryPath().c_str(), fromDefaults ? " (no file: the default registrations)" : "");
    for (const CodecRegistryRecord &record : records) {
        std::printf("%s  %s  %s  %s\n", ShowCode(record.code).c_str(), record.moduleFile, record.procedureName,
                    Capabilities(record.capabilities).c_str());
    }
    return 0;
}

// "DOVUCVID dovuCVIDEntry": what a registration loads, as list shows it.
std::string Loads(const CodecRegistryRecord &record) {
    return std::string(record.moduleFile) + " " + record.procedureName;
}

bool SameLoad(const CodecRegistryRecord &a, const CodecRegistryRecord &b) {
    return std::strcmp(a.moduleFile, b.moduleFile) == 0 && std::strcmp(a.procedureName, b.procedureName) == 0 &&
           a.capabilities == b.capabilities;
}

// The registration in force for a code: the first that matches, as the
// player takes it; nullptr when there is none.
const CodecRegistryRecord *InForce(const std::vector<CodecRegistryRecord> &records, std::uint32_t code) {
    for (const CodecRegistryRecord &record : records) {
        if (SameCode(record.code, code)) return &record;
    }
    return nullptr;
}

// --replace, once `added` is in at the end: the code's registrations before
// it removed, the first match at a time, until `added` is the one in force
// (at most `most` of them; `removed` counts them).  The new one goes in
// first, so that a failure leaves a registration in force, the old one or
// the new.
bool RemoveUntilInForce(const CodecRegistryRecord &added, std::size_t most, std::size_t &removed, std::string &error) {
    removed = 0;
    for (std::size_t i = 0; i <= most; ++i) {
        CodecRegistryRecord first = FreshRecord();
        first.code = added.code;
        if (mmioCodecRegistry(&first, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE) != CODEC_REGISTRY_OK) {
            error = RegistryError("cannot read the codec registry");
            return false;
        }
        if (SameLoad(first, added)) return true;
        CodecRegistryRecord gone = FreshRecord();
        gone.code = added.code;
        if (mmioCodecRegistry(&gone, CODEC_REGISTRY_REMOVE | CODEC_REGISTRY_MATCH_CODE) != CODEC_REGISTRY_OK) {
            error = RegistryError((ShowCode(added.code) + ": added " + Loads(added) + ", but cannot remove " +
                                   Loads(first) + ", which stays in force")
                                      .c_str());
            return false;
        }
        ++removed;
    }
    error = ShowCode(added.code) + ": another program changed its registrations meanwhile";
    return false;
}

int Add(const std::string &codeArgument, const std::string &module, const std::string &procedure, bool replace) {
    std::uint32_t code = 0;
    std::string error;
    if (!ParseCode(codeArgument, code, error)) return Fail(error);
    char found[4096];
    const std::uint32_t lookup = dovuRegistryFindModule(module.c_str(), found, sizeof found);
    if (lookup == CODEC_REGISTRY_BAD_RECORD) return Fail("bad module \"" + module + "\": " + dovuRegistryLastError());
    if (lookup != CODEC_REGISTRY_OK) {
        return Fail("module file \"" + module + "\" not found (looked in DOVU_MODULE_PATH and lib/dovu)");
    }
    if (!IsIdentifier(procedure)) {
        return Fail("bad procedure name \"" + procedure + "\": it must be a C identifier");
    }
    // The player will look the procedure up in this module: a registration
    // it could never load is refused now, not at play time.
    dovu::host::LoadedLibrary library;
    if (!library.LoadFile(found, procedure, error)) return Fail(error);

    CodecRegistryRecord record = FreshRecord();
    record.code = code;
    record.capabilities = CODEC_CAPABILITY_DECOMPRESS;
    std::snprintf(record.moduleFile, sizeof record.moduleFile, "%s", module.c_str());
    std::snprintf(record.procedureName, sizeof record.procedureName, "%s", procedure.c_str());

    // The first registration of a code is the one the player takes: one
    // added after it would have no effect.
    std::vector<CodecRegistryRecord> before;
    bool fromDefaults = false;
    if (!ReadRegistrations(before, fromDefaults, error)) return Fail(error);
    const CodecRegistryRecord *inForce = InForce(before, code);
    if (inForce != nullptr && SameLoad(*inForce, record)) {
        std::printf("%s is registered already: %s\n", ShowCode(inForce->code).c_str(), Loads(*inForce).c_str());
        return 0;
    }
    if (inForce != nullptr && !replace) {
        return Fail(ShowCode(inForce->code) + " is registered already: " + Loads(*inForce) +
                    " (add --replace to replace it)");
    }
    const std::string replaced = inForce != nullptr ? Loads(*inForce) : "";

    if (!ReadyToChange(error)) return Fail(error);
    if (mmioCodecRegistry(&record, CODEC_REGISTRY_ADD) != CODEC_REGISTRY_OK) {
        return Fail(RegistryError("cannot add the registration"));
    }
    std::size_t removed = 0;
    if (inForce != nullptr && !RemoveUntilInForce(record, before.size(), removed, error)) return Fail(error);
    std::printf("registered %s: %s %s (%s)", ShowCode(code).c_str(), module.c_str(), procedure.c_str(), found);
    if (removed > 0) {
        std::printf(" in place of %s%s", replaced.c_str(),
                    removed > 1 ? (" and " + std::to_string(removed - 1) + " more").c_str() : "");
    }
    std::printf("\n");
    return 0;
}

// The codes named, each once (codes that differ only in case are one).
bool ParseCodes(const std::vector<std::string> &arguments, std::vector<std::uint32_t> &codes, std::string &error) {
    for (const std::string &argument : arguments) {
        std::uint32_t code = 0;
        if (!ParseCode(argument, code, error)) return false;
        bool seen = false;
        for (std::uint32_t earlier : codes) seen = seen || SameCode(earlier, code);
        if (!seen) codes.push_back(code);
    }
    return true;
}

// One code removed through DOVUCODC, then looked for: 0 when it is gone.
int RemoveOne(CodecRemoverProcedure entry, std::uint32_t code, const std::vector<CodecRegistryRecord> &before) {
    // As an installer calls it, with a string of one code, so that the
    // registry's last message belongs to this code: DOVUCODC reports
    // nothing, and a change that failed (a full disk, a lock not let go)
    // leaves its reason there.
    const FourCharacterCode characters = FourCharacterCode::FromBigEndian(code);
    const char packed[5] = {static_cast<char>(characters[0]), static_cast<char>(characters[1]),
                            static_cast<char>(characters[2]), static_cast<char>(characters[3]), '\0'};
    entry(0, 0, 0, reinterpret_cast<std::uintptr_t>(packed));
    const std::string reason = dovuRegistryLastError();

    CodecRegistryRecord find = FreshRecord();
    find.code = code;
    const std::uint32_t answer = mmioCodecRegistry(&find, CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE);
    if (answer == CODEC_REGISTRY_OK) {
        // The remover's last call ends a code's removal by finding none; a
        // code found after that was registered again meanwhile.
        const bool addedMeanwhile = reason.empty() || reason.rfind("no registration of ", 0) == 0;
        return Fail(ShowCode(code) + " is still registered: " +
                    (addedMeanwhile ? std::string("another program registered it again") : reason));
    }
    if (answer != CODEC_REGISTRY_NOT_FOUND) return Fail(RegistryError("cannot read the codec registry"));
    const std::size_t removed = CountCode(before, code);
    std::printf("removed %zu registration%s of %s\n", removed, removed == 1 ? "" : "s", ShowCode(code).c_str());
    return 0;
}

int Remove(const std::vector<std::string> &arguments) {
    std::vector<std::uint32_t> codes;
    std::string error;
    if (!ParseCodes(arguments, codes, error)) return Fail(error);
    if (!ReadyToChange(error)) return Fail(error);
    std::vector<CodecRegistryRecord> before;
    bool fromDefaults = false;
    if (!ReadRegistrations(before, fromDefaults, error)) return Fail(error);

    char modulePath[4096];
    if (dovuRegistryFindModule("DOVUCODC", modulePath, sizeof modulePath) != CODEC_REGISTRY_OK) {
        return Fail("module file DOVUCODC.so not found (looked in DOVU_MODULE_PATH and lib/dovu)");
    }
    dovu::host::LoadedLibrary remover;
    if (!remover.LoadFile(modulePath, "dovuCodecEntry", error)) return Fail(error);
    auto entry = reinterpret_cast<CodecRemoverProcedure>(remover.procedure());
    for (std::uint32_t code : codes) {
        if (const int status = RemoveOne(entry, code, before); status != 0) return status;
    }
    return 0;
}

int Reset() {
    const bool damaged = dovuRegistryCheck(0) == CODEC_REGISTRY_DAMAGED;
    const std::string damage = damaged ? dovuRegistryLastError() : "";
    if (!damaged && dovuRegistryCheck(1) == CODEC_REGISTRY_LOCKED) {
        std::fprintf(stderr, "dovu-codecs: %s; waiting for it\n", dovuRegistryLastError());
    }
    CodecRegistryRecord record = FreshRecord();
    if (mmioCodecRegistry(&record, CODEC_REGISTRY_RESET) != CODEC_REGISTRY_OK) {
        return Fail(RegistryError("cannot reset the codec registry"));
    }
    std::printf("%s: the default registrations%s\n", RegistryPath().c_str(),
                damaged ? (" (replaced a damaged file: " + damage + ")").c_str() : "");
    return 0;
}

constexpr char kFooter[] =
    "CODE is four characters (\"DIB \" with its space); codes match without regard to case.\n"
    "MODULE is a module file name found on DOVU_MODULE_PATH or in lib/dovu, or an absolute path.\n"
    "The registry file is $DOVU_CODEC_REGISTRY, else $XDG_CONFIG_HOME/dovu/codecs.ini,\n"
    "else ~/.config/dovu/codecs.ini.  A change waits for another program's lock at most\n"
    "$DOVU_REGISTRY_WAIT seconds (10 by default).";

// "usage: dovu-codecs list | add [--replace] CODE MODULE PROCEDURE | ...",
// for the line of a usage error.
std::string ShortUsage(const dovu::apps::CommandLine &line) {
    std::string usage = "usage: " + line.program();
    const std::vector<std::string> synopses = line.Synopses();
    for (std::size_t i = 0; i < synopses.size(); ++i) {
        usage += (i == 0 ? " " : " | ") + synopses[i].substr(line.program().size() + 1);
    }
    return usage;
}

int Run(int argc, char **argv) {
    dovu::apps::CommandLine line("dovu-codecs", DOVU_VERSION);
    std::vector<std::string> listWords, addWords, removeWords, resetWords, helpWords;
    bool replace = false;
    const CLI::App *list = line.AddCommand("list", "show the codec registrations", listWords, "");
    CLI::App *add = line.AddCommand("add", "register MODULE's PROCEDURE for CODE", addWords, "CODE MODULE PROCEDURE");
    line.AddSwitch(
        "--replace", "with add: in place of CODE's registrations, when it has one", [&] { replace = true; }, add);
    const CLI::App *remove =
        line.AddCommand("remove", "remove every registration of each CODE", removeWords, "CODE...");
    line.AddCommand("reset", "restore the default registrations", resetWords, "");
    const CLI::App *help = line.AddCommand("help", "", helpWords, "")->group("");
    line.app().footer(kFooter);
    line.SetUsageHint(ShortUsage(line));
    line.Parse(argc, argv);

    const CLI::App *command = line.command();
    if (line.versionAsked()) {
        line.PrintVersion();
        return 0;
    }
    if (line.helpAsked() || command == help) {
        std::fputs(line.Help().c_str(), stdout);
        return 0;
    }
    if (const std::vector<std::string> others = line.app().remaining(); !others.empty()) {
        line.UsageError("unknown command \"" + others.front() + "\"");
    }
    if (command == nullptr) line.UsageError("no command");
    if (command == list) {
        if (!listWords.empty()) line.UsageError("list takes no arguments");
        return List();
    }
    if (command == add) {
        if (addWords.size() != 3) line.UsageError("add takes CODE MODULE PROCEDURE");
        return Add(addWords[0], addWords[1], addWords[2], replace);
    }
    if (command == remove) {
        if (removeWords.empty()) line.UsageError("remove takes one or more codes");
        return Remove(removeWords);
    }
    if (!resetWords.empty()) line.UsageError("reset takes no arguments");  // the one command left
    return Reset();
}

}  // namespace

int main(int argc, char **argv) {
    const int status = Run(argc, argv);
    if (status != 0) return status;
    return dovu::apps::StandardOutputWritten("dovu-codecs") ? 0 : 1;
}
