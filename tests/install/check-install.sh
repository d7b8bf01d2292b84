#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# check-install.sh BUILD_DIR CONSUMER_SOURCE SCRATCH SAMPLES
# Installs the build into SCRATCH/prefix, builds the consumer against it
# with find_package(dovu) and with pkg-config, runs both, and checks the
# registry library's SONAME, the versions the package states and its
# licence; that the programs, modules and library are installed stripped
# (the install is made with --strip, as the README's is) and the programs'
# manual pages where man finds them; then that the installed programs use
# the installed modules and samples (SAMPLES is the source tree's samples
# folder, to play from).
set -eu
build=$1
consumer=$2
scratch=$3
samples=$4
fail() { echo "check-install: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
export DOVU_CODEC_REGISTRY="$scratch/no-such-folder/codecs.ini"

cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/dovu_consumer"

# libdovu_registry.so.X.Y.Z, whose SONAME is libdovu_registry.so.X.
library=$(ls "$prefix"/lib/dovu/libdovu_registry.so.*.*.*)
major=${library##*/libdovu_registry.so.}
major=${major%%.*}
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libdovu_registry.so.$major" ] || fail "$library has the SONAME '$soname'"
[ -e "$prefix/lib/dovu/$soname" ] || fail "$soname is not installed"
[ -e "$prefix/lib/dovu/libdovu_registry.so" ] || fail "libdovu_registry.so (for -ldovu_registry) is not installed"
readelf -d "$scratch/consumer/dovu_consumer" | grep -q "NEEDED.*\[$soname\]" ||
    fail "the CMake consumer does not need $soname"

if command -v pkg-config >/dev/null; then
    export PKG_CONFIG_PATH="$prefix/share/pkgconfig"
    moduledir=$(pkg-config --variable=moduledir dovu)
    [ "$(realpath "$moduledir")" = "$(realpath "$prefix/lib/dovu")" ] || fail "pkg-config moduledir is $moduledir"
    version=$(pkg-config --modversion dovu)
    [ "$library" = "$prefix/lib/dovu/libdovu_registry.so.$version" ] || fail "pkg-config says $version, the library is $library"
    # shellcheck disable=SC2046  # pkg-config's flags are meant to split
    cc -o "$scratch/pkg-config-consumer" "$consumer/consumer.c" $(pkg-config --cflags dovu) \
        -DDOVU_MODULE_DIR="\"$moduledir\"" -DDOVU_PACKAGE_VERSION="\"$version\"" $(pkg-config --libs dovu)
    "$scratch/pkg-config-consumer"
fi

# The licence goes with the binaries; the pkg-config file names it, as the
# CMake package does (dovu_LICENSE, which the consumer checks).
cmp -s "$(dirname "$0")/../../LICENSE" "$prefix/share/doc/dovu/LICENSE" || fail "LICENSE is not installed in share/doc/dovu"
grep -qx '# SPDX-License-Identifier: BSD-2-Clause' "$prefix/share/pkgconfig/dovu.pc" ||
    fail "dovu.pc does not name the licence"

# --strip leaves no debugging sections or symbol table in any installed
# binary (the tests' build has debugging information).
for file in "$prefix"/bin/* "$prefix"/lib/dovu/*.so*; do
    [ -L "$file" ] && continue
    sections=$(readelf --section-headers --wide "$file" | grep -oE '[.](debug_[a-z_]+|symtab)' | sort -u | tr '\n' ' ')
    [ -z "$sections" ] || fail "${file#"$prefix"/} is installed with $sections"
done

# Each program has its manual page in share/man/man1, which man finds with
# -M and through the program's bin/ on PATH, and which names every option,
# command and variable that the program's --help names.
for program in dovuplay dovu-codecs; do
    [ -x "$prefix/bin/$program" ] || continue
    page=$prefix/share/man/man1/$program.1
    [ -f "$page" ] || fail "$program's manual page is not installed (no $page)"
    if command -v man >/dev/null; then
        found=$(PATH="$prefix/bin:$PATH" man -w "$program" 2>&1) || true
        [ "$found" = "$page" ] || fail "man -w $program with $prefix/bin on PATH says: $found"
        warnings=$(MANWIDTH=80 man --warnings -M "$prefix/share/man" "$program" 2>&1 >"$scratch/$program.txt")
        [ -z "$warnings" ] || fail "man $program warns: $warnings"
        grep -q "^NAME" "$scratch/$program.txt" || fail "man -M $prefix/share/man $program shows no page"
    fi
    "$prefix/bin/$program" --help >"$scratch/$program-help.txt"
    {
        grep -E '^ +-' "$scratch/$program-help.txt" | grep -oE -- '(^| )--?[A-Za-z][A-Za-z0-9-]*' | tr -d ' '
        grep -oE "^(usage: |       )$program [a-z]+" "$scratch/$program-help.txt" | sed "s/^.*$program /$program /"
        grep -oE '(DOVU|XDG)_[A-Z_]+' "$scratch/$program-help.txt"
    } >"$scratch/$program-names.txt"
    sed 's/\\-/-/g' "$page" >"$scratch/$program-page.txt"
    while IFS= read -r name; do
        grep -qE -- "(^|[^A-Za-z0-9-])$name([^A-Za-z0-9-]|\$)" "$scratch/$program-page.txt" ||
            fail "$program --help names $name, its manual page does not"
    done <"$scratch/$program-names.txt"
done

# The installed programs use the installed modules and samples, never the
# build tree's, even though the build tree sits right beside them.
unset DOVU_MODULE_PATH
export DOVU_CODEC_REGISTRY="$scratch/registry/codecs.ini"
prefix=$(realpath "$prefix")
bin=$prefix/bin
out=$("$bin/dovu-codecs" add ZZZZ DOVUCVID dovuCVIDEntry)
case $out in *"($prefix/lib/dovu/DOVUCVID.so)") ;; *) fail "dovu-codecs add found $out" ;; esac
"$bin/dovu-codecs" remove ZZZZ >/dev/null
if [ -x "$bin/dovuplay" ]; then
    info=$("$bin/dovuplay" --info "$samples/cvid-162x118.avi")
    echo "$info" | grep -qxF "module: DOVUCVID ($prefix/lib/dovu/DOVUCVID.so)" || fail "dovuplay --info says: $info"

    # A module missing from the installation is missing, though the build
    # tree has it; the message names the one folder looked in.
    rm "$prefix/lib/dovu/DOVURLE.so"
    if "$bin/dovuplay" --md5 "$samples/rle-tall.avi" >/dev/null 2>"$scratch/missing.txt"; then
        fail "dovuplay played an RLE8 sample without an installed DOVURLE"
    fi
    grep -qF "is not installed (looked for DOVURLE.so in $prefix/lib/dovu)" "$scratch/missing.txt" ||
        fail "dovuplay says: $(cat "$scratch/missing.txt")"

    # --demo plays the installed samples: keep one.
    find "$prefix/share/dovu/samples" \( -name '*.avi' -o -name '*.mov' -o -name '*.cpk' \) ! -name 'cvid-162x118.avi' -delete
    "$bin/dovuplay" --demo "$scratch/demo" >/dev/null
    played=$(find "$scratch/demo" -mindepth 1 -maxdepth 1 -type d)
    [ "$played" = "$scratch/demo/cvid-162x118" ] || fail "dovuplay --demo played: $played"
fi
