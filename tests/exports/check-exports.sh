#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Checks that a module file exports exactly one symbol, its procedure.
# usage: check-exports.sh MODULE.so PROCEDURE
module=$1
procedure=$2
symbols=$(nm -D --defined-only "$module" | awk '{print $NF}')
if [ "$symbols" != "$procedure" ]; then
    echo "$module exports: $(echo $symbols) (expected only $procedure)" >&2
    exit 1
fi
