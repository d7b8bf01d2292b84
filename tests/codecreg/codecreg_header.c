/* SPDX-License-Identifier: BSD-2-Clause */
/* dovu/codecreg.h compiles alone as C, with its layout checks. */
#include "dovu/codecreg.h"

int main(void) {
    CodecRegistryRecord record = {0};
    record.length = CODEC_REGISTRY_RECORD_SIZE;
    record.code = CODEC_CODE_VALUE('R', 'L', 'E', '8');
    return record.code == 0x524C4538u && sizeof record == 404 ? 0 : 1;
}
