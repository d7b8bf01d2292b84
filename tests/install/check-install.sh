#!/bin/sh
# check-install.sh BUILD_DIR CONSUMER_SOURCE SCRATCH
set -eu
build=$1
consumer=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/dovu_consumer"
if command -v pkg-config >/dev/null; then
    moduledir=$(PKG_CONFIG_PATH="$scratch/prefix/share/pkgconfig" pkg-config --variable=moduledir dovu)
    [ "$(realpath "$moduledir")" = "$(realpath "$scratch/prefix/lib/dovu")" ] || {
        echo "pkg-config moduledir is $moduledir" >&2
        exit 1
    }
fi
