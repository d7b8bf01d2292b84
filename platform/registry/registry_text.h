// SPDX-License-Identifier: BSD-2-Clause
// The registry file's text form, ini-like: one [codec] section per
// registration, in order, between a first line that names the form and a
// closing line that counts the registrations.
//
//   # dovu codec registry 2
//   [codec]
//   code = "DIB "
//   module = DOVURGB
//   procedure = dovuRGBEntry
//   capabilities = decompress
//   # end 1
//
// A file that begins with "# dovu codec registry 2" must end (blank lines
// aside) with "# end N", N its number of registrations; otherwise it is
// taken as cut short.  Files without that first line, written by hand or by
// an older version, are read without the check.  An empty file, or one that
// holds no more than the start of the first line, is cut short too.
//
// Values are bare (trimmed) or in double quotes with the escapes \\ \" and
// \xHH; a code is exactly four non-zero bytes.  Lines starting with # or ;
// are comments.  capabilities is optional (default decompress) and takes
// the words decompress, compress or none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registration.h"

namespace dovu::registry {

constexpr std::size_t kMaxRegistryFileBytes = 1u << 20;
constexpr std::size_t kMaxRegistryLineBytes = 4096;

struct ParseError {
    std::size_t line = 0;  // from 1; 0 when the fault is the file as a whole
    std::string message;
};

// Fills `registrations` and answers true, or answers false with `error` set.
bool ParseRegistryText(std::string_view text, std::vector<Registration> &registrations, ParseError &error);

// A text that ParseRegistryText reads back as exactly `registrations`.
std::string FormatRegistryText(const std::vector<Registration> &registrations);

}  // namespace dovu::registry
