// SPDX-License-Identifier: BSD-2-Clause
// The public header compiles on its own as C++.
#include "dovu/codec.h"

int main() {
    CodecOpenRecord record{};
    return static_cast<int>(record.flags) + (sizeof(PaletteEntry) == 4 ? 0 : 1);
}
