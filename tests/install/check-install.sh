#!/bin/sh
# check-install.sh BUILD_DIR CONSUMER_SOURCE SCRATCH
# Installs the build into SCRATCH/prefix, builds the consumer against it
# with find_package(dovu) and with pkg-config, runs both, and checks the
# registry library's SONAME and the versions the package states.
set -eu
build=$1
consumer=$2
scratch=$3
fail() { echo "check-install: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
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
