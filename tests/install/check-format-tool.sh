#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# check-format-tool.sh CHECK_FORMAT CLANG_FORMAT_FILE SCRATCH: tools/check-format
# on two files laid out by the tree's .clang-format and one that is not:
# it names only that one and exits 1; --fix reformats that one alone, after
# which the check passes; an unknown option exits 2.
set -eu
check_format=$1
scratch=$3
fail() { echo "check-format-tool: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$2" "$scratch/.clang-format"
cd "$scratch"
printf '%s\n' '#include <cstdint>' '' 'namespace dovu {' '' \
    'inline int Twice(const int &x) { return x * 2; }' '' '}  // namespace dovu' >laid-out.h
printf '%s\n' '#include "laid-out.h"' '' 'int Main() {' '    switch (1) {' '        case 1: return dovu::Twice(1);' \
    '        default: return 0;' '    }' '}' >laid-out.cpp
printf '%s\n' 'int  Sum(const int& a,const int& b){' '  return a+b;' '}' >not-laid-out.cpp
cp laid-out.h laid-out.h.before
cp laid-out.cpp laid-out.cpp.before

status=0
"$check_format" -q laid-out.h laid-out.cpp not-laid-out.cpp >named.txt 2>errors.txt || status=$?
[ "$status" -eq 1 ] || fail "the check exits $status on a file not laid out: $(cat errors.txt)"
[ "$(cat named.txt)" = "not-laid-out.cpp" ] || fail "the check names: $(cat named.txt)"

[ "$("$check_format" --fix laid-out.h laid-out.cpp not-laid-out.cpp 2>/dev/null)" = "not-laid-out.cpp" ] ||
    fail "--fix did not name not-laid-out.cpp alone"
[ "$(cat not-laid-out.cpp)" = "int Sum(const int &a, const int &b) { return a + b; }" ] ||
    fail "--fix made: $(cat not-laid-out.cpp)"
cmp -s laid-out.h laid-out.h.before && cmp -s laid-out.cpp laid-out.cpp.before || fail "--fix changed a file laid out already"
"$check_format" laid-out.h laid-out.cpp not-laid-out.cpp || fail "the check fails after --fix"

status=0
"$check_format" --fx laid-out.h 2>usage.txt || status=$?
[ "$status" -eq 2 ] || fail "an unknown option exits $status: $(cat usage.txt)"
echo "check-format-tool: named and reformatted the one file not laid out"
