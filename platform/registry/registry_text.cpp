// SPDX-License-Identifier: BSD-2-Clause
#include "platform/registry/registry_text.h"
#include "platform/four_character_code.h"

#include "dovu/codecreg.h"

namespace dovu::registry {
namespace {

// Turns the registry's text form into registrations and back. Parsing checks the file as a whole
// first, then feeds numbered lines to one Parser, which collects a section's keys and appends the
// registration only when the next header or the final Finish closes the section. The decoding
// helpers answer a fixed message for a fault or nullptr for none, and Parser::Fail ties that
// message to a line. Formatting quotes its values so that DecodeValue can undo the escapes, and
// ends with the count that parsing compares with what it read.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A value as it stands after "key =": bare, or quoted with escapes.
// Answers nullptr and fills `out`, or answers the fault.
const char *DecodeValue(std::string_view raw, std::string &out) {
    out.clear();
    // A bare value is taken literally, backslashes included: DOVU\x41 without quotes stays eight
    // characters. An empty value passes here as an empty string, and the checks on each key decide
    // whether that will do.
    if (raw.empty() || raw.front() != '"') {
        if (raw.find('"') != std::string_view::npos) return "stray quote in value";
        out.assign(raw);
        return nullptr;
    }
    // Index 0 is the opening quote. When the loop breaks, i stands on the closing quote, which the
    // check after the loop relies on.
    std::size_t i = 1;
    for (;;) {
        if (i >= raw.size()) return "unterminated string";
        const char c = raw[i];
        if (c == '"') break;
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= raw.size()) return "unterminated string";
        const char escaped = raw[i + 1];
        if (escaped == '\\' || escaped == '"') {
            out.push_back(escaped);
            i += 2;
        } else if (escaped == 'x') {
            // A missing digit counts as a bad one, so neither read passes the end of raw. In "\x4"
            // the second digit would be the closing quote, which gives -1 and the fault below.
            const int high = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
            const int low = i + 3 < raw.size() ? HexDigit(raw[i + 3]) : -1;
            if (high < 0 || low < 0) return "\\x needs two hex digits";
            // A zero byte would end the name early wherever it is later used as a C string.
            if (high == 0 && low == 0) return "zero byte in string";
            // \x4A gives 4 * 16 + 10 = 74, the letter J.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 4;
        } else {
            return "unknown escape in string";
        }
    }
    // Only blanks may follow the closing quote, so a comment after a quoted value is a fault.
    if (!Trim(raw.substr(i + 1)).empty()) return "text after closing quote";
    return nullptr;
}

// Splits the words at blanks and commas and ORs their bits together, so a repeated word changes
// nothing. Words are matched in lower case only. In "decompress, compress" the comma ends the
// first word and the blank after it yields an empty word, which is skipped.
const char *DecodeCapabilities(std::string_view raw, std::uint32_t &capabilities) {
    capabilities = 0;
    bool none = false;
    bool any = false;
    while (!raw.empty()) {
        const std::size_t end = raw.find_first_of(" \t,");
        const std::string_view word = raw.substr(0, end);
        // Drops the word with its separator. Without a separator find_first_of gives npos, and the
        // rest is taken whole, which ends the loop.
        raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
        if (word.empty()) continue;
        any = true;
        if (word == "decompress") {
            capabilities |= CODEC_CAPABILITY_DECOMPRESS;
        } else if (word == "compress") {
            capabilities |= CODEC_CAPABILITY_COMPRESS;
        } else if (word == "none") {
            none = true;
        } else {
            return "unknown capability (decompress, compress or none)";
        }
    }
    // A value without words leaves the same 0 as "none" does; the flag tells the two apart.
    if (!any) return "capabilities is empty";
    if (none && capabilities != 0) return "capability none cannot be combined";
    return nullptr;
}

// One [codec] section while its keys are being read. The line is that of its header, and the flags
// record which keys have been seen, which finds both repeated and missing keys.
struct Section {
    std::size_t line = 0;
    Registration registration{};
    bool hasCode = false, hasModule = false, hasProcedure = false, hasCapabilities = false;
};

// Takes lines in file order through Line, then needs one call of Finish for the last section. It
// keeps references to the caller's vector and error, so both must outlive it. Once a call answers
// false, parsing must stop.
class Parser {
public:
    Parser(std::vector<Registration> &registrations, ParseError &error)
        : registrations_(registrations), error_(error) {}

    bool Line(std::size_t number, std::string_view line) {
        line_ = number;
        // The limit applies to the line as it stands in the file, before blanks or a carriage
        // return are removed, and so to comments too.
        if (line.size() > kMaxRegistryLineBytes) return Fail("line is too long");
        // Trim removes only spaces and tabs. A carriage return left in place would make "[codec]"
        // from a CRLF file an unknown section.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') return true;
        if (line.front() == '[') {
            if (line != "[codec]") return Fail("unknown section (only [codec])");
            // The previous section must be completed before section_ is reset below, or its keys
            // would be lost.
            if (!Finish()) return false;
            open_ = true;
            section_ = Section{};
            section_.line = number;
            // The default when the key is absent. DecodeCapabilities starts again from 0, so a
            // given value replaces this one and does not add to it.
            section_.registration.capabilities = CODEC_CAPABILITY_DECOMPRESS;
            return true;
        }
        // The first equals sign splits the line, so a value may itself contain more of them.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return Fail("expected key = value");
        if (!open_) return Fail("key outside a [codec] section");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view raw = Trim(line.substr(equals + 1));
        return Value(key, raw);
    }

    // Completes the last section; answers false with the error set.
    bool Finish() {
        // With no section open there is nothing to complete, so a file without sections yields an
        // empty list and no error.
        if (!open_) return true;
        open_ = false;
        // A missing key has no line of its own, so the fault is reported at the section's header.
        line_ = section_.line;
        if (!section_.hasCode) return Fail("[codec] section without code");
        if (!section_.hasModule) return Fail("[codec] section without module");
        if (!section_.hasProcedure) return Fail("[codec] section without procedure");
        if (registrations_.size() >= CODEC_REGISTRY_MAX_REGISTRATIONS) return Fail("too many registrations");
        registrations_.push_back(section_.registration);
        return true;
    }

private:
    bool Value(std::string_view key, std::string_view raw) {
        Registration &registration = section_.registration;
        // Handled before DecodeValue because the words are read raw: a quoted "decompress" would
        // be an unknown capability.
        if (key == "capabilities") {
            if (section_.hasCapabilities) return Fail("capabilities given twice");
            section_.hasCapabilities = true;
            if (const char *problem = DecodeCapabilities(raw, registration.capabilities)) return Fail(problem);
            return true;
        }
        std::string value;
        // Decoding comes before the key is looked at, so a malformed value under an unknown key is
        // reported as a bad value.
        if (const char *problem = DecodeValue(raw, value)) return Fail(problem);
        if (key == "code") {
            if (section_.hasCode) return Fail("code given twice");
            section_.hasCode = true;
            // Bare values are trimmed, so a code that ends in a space needs quotes: DIB followed
            // by a bare space has three bytes, "DIB " has four.
            if (value.size() != 4) return Fail("code must be exactly four bytes");
            registration.code = FourCharacterCode(value).bigEndian();
            if (!IsValidCode(registration.code)) return Fail("code must be four non-zero bytes");
        } else if (key == "module") {
            if (section_.hasModule) return Fail("module given twice");
            section_.hasModule = true;
            if (const char *problem = ModuleFileProblem(value)) return Fail(problem);
            registration.moduleFile = std::move(value);
        } else if (key == "procedure") {
            if (section_.hasProcedure) return Fail("procedure given twice");
            section_.hasProcedure = true;
            if (const char *problem = ProcedureNameProblem(value)) return Fail(problem);
            registration.procedureName = std::move(value);
        } else {
            return Fail("unknown key (code, module, procedure, capabilities)");
        }
        return true;
    }

    // Answers false so that callers can return its result directly. The line blamed is the one
    // last passed to Line, or the section's header when Finish has set it.
    bool Fail(const char *message) {
        error_.line = line_;
        error_.message = message;
        return false;
    }

    std::vector<Registration> &registrations_;
    ParseError &error_;
    std::size_t line_ = 0;
    // True from a [codec] header until Finish; section_ holds keys worth reading only in that
    // time.
    bool open_ = false;
    Section section_;
};

// Writes a value in the quoted form. Codes may hold arbitrary bytes and have their high bytes
// escaped, while names keep theirs, so a UTF-8 path stays readable.
void AppendQuoted(std::string &out, std::string_view value, bool escapeHighBytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('"');
    for (char c : value) {
        // Where char is signed, a high byte would be negative: it would pass for a control
        // character and index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F || (escapeHighBytes && byte >= 0x80)) {
            // A raw newline would split the value over two lines. Byte 0x0A becomes \x0A: 0x0A >>
            // 4 is 0 and 0x0A & 0xF is 10, the digit A.
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Files written from version 2 on begin with this line and end with
// "# end N", N the number of registrations: a file cut short at a line
// boundary would otherwise read as a valid registry that has lost its tail.
// Both are comments to a reader that knows only the older form.
constexpr std::string_view kFirstLine = "# dovu codec registry 2";
constexpr std::string_view kEndPrefix = "# end ";

std::string_view WithoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The count of a closing line "# end N", or false when `line` is not one.
bool ReadEndLine(std::string_view line, std::size_t &count) {
    // Trimming first means that "# end " without a number loses its last blank and fails the
    // prefix test.
    line = Trim(WithoutCarriageReturn(line));
    if (!line.starts_with(kEndPrefix)) return false;
    line.remove_prefix(kEndPrefix.size());
    line = Trim(line);
    // Nine digits give at most 999999999, which fits a 32-bit size_t, so the sum below cannot
    // overflow.
    if (line.empty() || line.size() > 9) return false;
    count = 0;
    for (char c : line) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

struct ClosingLine {
    std::size_t number = 0;  // line number, from 1
    std::size_t count = 0;
};

// For a file in the versioned form: finds its closing line, the last line
// that is not blank.  False with `error` set when there is none.
bool FindClosingLine(std::string_view text, ClosingLine &closing, ParseError &error) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || IsBlank(text[end - 1]))) --end;
    // Finds the newline before the last non-blank line; the test for 0 keeps end - 1 from
    // wrapping. For "a\n# end 1\n" end is 9, the newline is at 1, and the line starts at 2.
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    const std::size_t lineStart = start == std::string_view::npos ? 0 : start + 1;
    if (end <= lineStart || !ReadEndLine(text.substr(lineStart, end - lineStart), closing.count)) {
        error.message = "cut short: the last line is not \"# end N\"";
        return false;
    }
    closing.number = 1;
    for (std::size_t i = 0; i < lineStart; ++i) closing.number += text[i] == '\n' ? 1 : 0;
    return true;
}

}  // namespace

bool ParseRegistryText(std::string_view text, std::vector<Registration> &registrations, ParseError &error) {
    registrations.clear();
    error = ParseError{};
    if (text.size() > kMaxRegistryFileBytes) {
        error.message = "file is too large";
        return false;
    }
    if (text.empty()) {
        error.message = "empty file";
        return false;
    }
    // Only a carriage return is forgiven here: with a trailing blank the line does not match, and
    // the file is read without the closing check.
    const std::string_view firstLine = WithoutCarriageReturn(text.substr(0, text.find('\n')));
    const bool versioned = firstLine == kFirstLine;
    // A text such as "# dovu co" would otherwise pass as a lone comment and give a valid, empty
    // registry.
    if (!versioned && text.find('\n') == std::string_view::npos && kFirstLine.starts_with(text)) {
        error.line = 1;
        error.message = "cut short inside the first line";
        return false;
    }
    ClosingLine closing;
    // Checked before any line is parsed, so a truncated file is reported as cut short and not by
    // whatever fault the cut left in its last section.
    if (versioned && !FindClosingLine(text, closing, error)) return false;

    Parser parser(registrations, error);
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.find('\0') != std::string_view::npos) {
            error.line = number;
            error.message = "zero byte in line";
            return false;
        }
        if (!parser.Line(number, line)) return false;
    }
    // No header follows the last section, so it is appended here. This must come before the count
    // is compared, or the total would be one short.
    if (!parser.Finish()) return false;
    if (versioned && closing.count != registrations.size()) {
        error.line = closing.number;
        error.message = "the closing line counts " + std::to_string(closing.count) + " registration" +
                        (closing.count == 1 ? "" : "s") + ", the file holds " + std::to_string(registrations.size());
        // Each section was sound by itself, so the list is filled by now; it is emptied to keep a
        // damaged file's entries from being used.
        registrations.clear();
        return false;
    }
    return true;
}

std::string FormatRegistryText(const std::vector<Registration> &registrations) {
    std::string out(kFirstLine);
    out +=
        "\n# Which module decodes which four-character code: one [codec] section per\n"
        "# registration; the first one whose code matches (without regard to case)\n"
        "# is used.  Change it with dovu-codecs.  The last line counts the\n"
        "# registrations: a file whose count is wrong is taken as damaged.\n";
    for (const Registration &registration : registrations) {
        const FourCharacterCode characters = FourCharacterCode::FromBigEndian(registration.code);
        // These four bytes have no terminator, hence the explicit length where they are quoted.
        const char code[4] = {static_cast<char>(characters[0]), static_cast<char>(characters[1]),
                              static_cast<char>(characters[2]), static_cast<char>(characters[3])};
        out += "\n[codec]\ncode = ";
        AppendQuoted(out, std::string_view(code, 4), true);
        out += "\nmodule = ";
        AppendQuoted(out, registration.moduleFile, false);
        out += "\nprocedure = ";
        AppendQuoted(out, registration.procedureName, false);
        out += "\ncapabilities = ";
        // The word has to be written, since an empty capabilities value is refused on reading.
        if (registration.capabilities == 0) {
            out += "none";
        } else {
            // Stays empty unless decompress is written first, so compress alone gets no extra
            // blank.
            const char *separator = "";
            if (registration.capabilities & CODEC_CAPABILITY_DECOMPRESS) {
                out += "decompress";
                separator = " ";
            }
            if (registration.capabilities & CODEC_CAPABILITY_COMPRESS) {
                out += separator;
                out += "compress";
            }
        }
        out += "\n";
    }
    out += "\n";
    out += kEndPrefix;
    out += std::to_string(registrations.size());
    out += "\n";
    return out;
}

}  // namespace dovu::registry
