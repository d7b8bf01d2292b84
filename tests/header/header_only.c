/* The public header compiles on its own, as C (and as C++, see header_only.cpp). */
#include "dovu/codec.h"

int main(void) {
    DecompressRecord record = {0};
    CodecProcedure procedure = 0;
    (void)procedure;
    return (int)record.flags + (sizeof(PaletteEntry) == 4 ? 0 : 1);
}
