#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# check-add-spdx.sh ADD_SPDX SCRATCH: tools/add-spdx on a small tree of one
# file of each kind: --check lists the sources without the line and exits
# 1, the run adds the line in each one's own comment syntax below a "#!"
# (and a Python coding) line, leaves other files and tagged ones as they
# are, keeps CRLF endings and modes; after it --check passes, and a second
# run changes nothing.
set -eu
add_spdx=$1
scratch=$2
fail() { echo "check-add-spdx: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch/tree/include/dovu" "$scratch/tree/tools" "$scratch/tree/doc" "$scratch/expected"
tree=$scratch/tree

# case FILE BEFORE AFTER: FILE holds BEFORE (printf format) and should hold
# AFTER once the line is added (the same as BEFORE: left alone).
case_file() {
    printf "$2" >"$tree/$1"
    mkdir -p "$(dirname "$scratch/expected/$1")"
    printf "$3" >"$scratch/expected/$1"
}
spdx='SPDX-License-Identifier: BSD-2-Clause'
case_file include/dovu/api.h '/*\n * api\n */\n' "/* $spdx */\n/*\n * api\n */\n"
case_file decoder.c '/* c */\nint x;\n' "/* $spdx */\n/* c */\nint x;\n"
case_file reader.h '// reader\n#pragma once\n' "// $spdx\n// reader\n#pragma once\n"
case_file reader.cpp '#include "reader.h"\n' "// $spdx\n#include \"reader.h\"\n"
case_file CMakeLists.txt 'add_subdirectory(x)\n' "# $spdx\nadd_subdirectory(x)\n"
case_file module.cmake 'set(x 1)\n' "# $spdx\nset(x 1)\n"
case_file dovu.pc.in 'Name: dovu\n' "# $spdx\nName: dovu\n"
case_file run.sh '#!/bin/sh\necho hi\n' "#!/bin/sh\n# $spdx\necho hi\n"
case_file tools/test '#!/usr/bin/env bash\nset -e\n' "#!/usr/bin/env bash\n# $spdx\nset -e\n"
case_file tools/coded.py '#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n"""doc"""\n' \
    "#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n# $spdx\n\"\"\"doc\"\"\"\n"
case_file tools/lib.py '"""doc"""\n' "# $spdx\n\"\"\"doc\"\"\"\n"
case_file doc/tool.1 '.TH TOOL 1\n' ".\\\\\" $spdx\n.TH TOOL 1\n"
case_file crlf.cpp 'int a;\r\nint b;\r\n' "// $spdx\r\nint a;\r\nint b;\r\n"
case_file empty.h '' "// $spdx\n"
case_file tagged.cpp "// $spdx\nint a;\n" "// $spdx\nint a;\n"
case_file tagged-late.sh "#!/bin/sh\n# tool\n# $spdx\n" "#!/bin/sh\n# tool\n# $spdx\n"
case_file README.md '# readme\n' '# readme\n'
case_file LICENSE 'BSD 2-Clause License\n' 'BSD 2-Clause License\n'
case_file cases.tsv 'a\tb\n' 'a\tb\n'
case_file perl-tool '#!/usr/bin/perl\nprint 1;\n' '#!/usr/bin/perl\nprint 1;\n'
printf 'int\0binary;\n' >"$tree/binary.h"
cp "$tree/binary.h" "$scratch/expected/binary.h"
chmod 755 "$tree/run.sh" "$tree/tools/test"
# A build tree inside the tree is passed over.
mkdir -p "$tree/build/generated"
: >"$tree/build/CMakeCache.txt"
case_file build/generated/made.cpp 'int made;\n' 'int made;\n'

# --check lists exactly the sources that lack the line, and exits 1.
status=0
"$add_spdx" --check "$tree" >"$scratch/lacking.txt" 2>"$scratch/check-errors.txt" || status=$?
[ "$status" -eq 1 ] || fail "--check on a tree with untagged sources exits $status"
printf '%s\n' CMakeLists.txt crlf.cpp decoder.c doc/tool.1 dovu.pc.in empty.h include/dovu/api.h module.cmake \
    reader.cpp reader.h run.sh tools/coded.py tools/lib.py tools/test >"$scratch/lacking-expected.txt"
diff "$scratch/lacking-expected.txt" "$scratch/lacking.txt" >&2 || fail "--check listed other files (above)"
grep -qx 'add-spdx: 14 source files have no SPDX-License-Identifier line (tools/add-spdx adds it)' \
    "$scratch/check-errors.txt" || fail "--check says: $(cat "$scratch/check-errors.txt")"
[ "$(cat "$tree/decoder.c")" = "/* c */
int x;" ] || fail "--check changed a file"

out=$("$add_spdx" "$tree")
[ "$out" = "add-spdx: added the SPDX-License-Identifier line to 14 files" ] || fail "the run says: $out"
(cd "$scratch/expected" && find . -type f) | while IFS= read -r file; do
    cmp -s "$scratch/expected/$file" "$tree/$file" || fail "${file#./} is now: $(od -c "$tree/$file" | head -5)"
done
for file in run.sh tools/test; do
    [ -x "$tree/$file" ] || fail "$file lost its execute bit"
done
leftovers=$(find "$tree" -name '.add-spdx-*')
[ -z "$leftovers" ] || fail "temporary files were left: $leftovers"

"$add_spdx" --check "$tree" >/dev/null || fail "--check after the run still lists: $("$add_spdx" --check "$tree")"
out=$("$add_spdx" "$tree")
[ "$out" = "add-spdx: added the SPDX-License-Identifier line to 0 files" ] || fail "a second run says: $out"

# Usage errors exit 2 with one line.
status=0
"$add_spdx" --fix "$tree" 2>"$scratch/usage.txt" || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$scratch/usage.txt")" -eq 1 ] ||
    fail "an unknown option exits $status, saying: $(cat "$scratch/usage.txt")"
echo "check-add-spdx: every kind of file tagged as it should be"
