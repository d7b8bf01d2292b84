/* SPDX-License-Identifier: BSD-2-Clause */
/* A caller written in C against the public header alone: loads every codec
 * module that was built, asks its name, and drives DOVURGB through one frame.
 * Built in the modules-only configuration, so that it also runs on 32-bit
 * builds, where the records have the platform's original layout. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "dovu/codec.h"

/* Checks built codec modules through their exported procedures alone. Main has Load open the four
   modules by name from the folder given and compares their answers to the name query, then takes
   DOVURGB through open, decompress and close on a 2 by 2 picture. The handle filled in by the open
   is passed to the later calls. The first failure ends the run with 1, and a wrong argument count
   gives 2. */
static CodecProcedure Load(const char *folder, const char *module, const char *entry) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s.so", folder, module);
    /* RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps one
       module's symbols from serving another. */
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) return NULL;
    /* The library is never closed, so the procedure stays callable. A missing entry gives NULL
       too, and callers need one check for both failures. */
    return (CodecProcedure)dlsym(library, entry);
}

int main(int argc, char **argv) {
    static const char *const modules[][3] = {
        {"DOVURGB", "dovuRGBEntry", "dovuCODEC/2 (rgb)"},
        {"DOVUCVID", "dovuCVIDEntry", "dovuCODEC/2 (cvid)"},
        {"DOVUCRAM", "dovuCRAMEntry", "dovuCODEC/2 (cram)"},
        {"DOVURLE", "dovuRLEEntry", "dovuCODEC/2 (rle)"},
    };
    if (argc != 2) {
        fprintf(stderr, "usage: modules_smoke MODULE_FOLDER\n");
        return 2;
    }
    for (size_t i = 0; i < sizeof modules / sizeof modules[0]; ++i) {
        CodecProcedure procedure = Load(argv[1], modules[i][0], modules[i][1]);
        char name[32] = {0};
        uint32_t count = 0;
        /* The NULL test must come first, as the procedure is called next. The count includes the
           closing NUL: 18 for the 17 characters of "dovuCODEC/2 (rgb)". */
        if (procedure == NULL || procedure(NULL, CODEC_QUERYNAME, (uintptr_t)name, (uintptr_t)&count) != 0 ||
            strcmp(name, modules[i][2]) != 0 || count != strlen(name) + 1) {
            fprintf(stderr, "%s: cannot load it or ask its name\n", modules[i][0]);
            return 1;
        }
    }

    CodecProcedure rgb = Load(argv[1], "DOVURGB", "dovuRGBEntry");
    PaletteEntry palette[256];
    /* Three different values per entry expose swapped colour bytes: index 30 becomes 30, 31, 32. */
    for (int i = 0; i < 256; ++i) {
        palette[i].blue = (uint8_t)i;
        palette[i].green = (uint8_t)(i + 1);
        palette[i].red = (uint8_t)(i + 2);
        palette[i].reserved = 0;
    }
    VideoFormatHeader source;
    memset(&source, 0, sizeof source);
    source.width = 2;
    source.height = 2;
    source.bitCount = 8;
    source.palette = palette;
    CodecOpenRecord open = {CODEC_OPEN_DECOMPRESS, 0, &source, NULL};
    uint32_t handle = 0;
    if (rgb(&handle, CODEC_OPEN, (uintptr_t)&open, 0) != 0 || handle != 1) {
        fprintf(stderr, "DOVURGB: open refused\n");
        return 1;
    }
    const uint8_t frame[4] = {10, 20, 30, 40}; /* bottom row first */
    uint8_t picture[12];
    memset(picture, 0, sizeof picture);
    DecompressRecord record = {0, 0, sizeof frame, frame, sizeof picture, picture, &record};
    /* The top row comes first here, so indexes 30 and 40 precede 10 and 20. Rows are 6 bytes,
       without padding. */
    static const uint8_t expected[12] = {30, 31, 32, 40, 41, 42, 10, 11, 12, 20, 21, 22};
    /* Besides the picture, the record must show the source as used up: pointer NULL, length 0. */
    if (rgb(&handle, CODEC_DECOMPRESS, (uintptr_t)&record, 0) != 0 || record.source != NULL ||
        record.sourceLength != 0 || memcmp(picture, expected, sizeof picture) != 0) {
        fprintf(stderr, "DOVURGB: the frame did not decode as expected\n");
        return 1;
    }
    if (rgb(&handle, CODEC_CLOSE, 0, 0) != 0 || handle != 0) {
        fprintf(stderr, "DOVURGB: close refused\n");
        return 1;
    }
    printf("modules load and decode (%u-bit pointers)\n", (unsigned)(sizeof(void *) * 8));
    return 0;
}
