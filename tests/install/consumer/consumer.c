/* SPDX-License-Identifier: BSD-2-Clause */
/* An outside program, built against an installed dovu twice (CMake's
 * find_package and pkg-config): its version macros match the package's,
 * it loads every installed module and asks its name, and it links the
 * codec registry library and lists a registration. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <dovu/codec.h>
#include <dovu/codecreg.h>

#define DOVU_TEXT(x)               #x
#define DOVU_VERSION_TEXT(a, b, c) DOVU_TEXT(a) "." DOVU_TEXT(b) "." DOVU_TEXT(c)

int main(void) {
    const char *headerVersion = DOVU_VERSION_TEXT(DOVU_VERSION_MAJOR, DOVU_VERSION_MINOR, DOVU_VERSION_PATCH);
    if (strcmp(headerVersion, DOVU_PACKAGE_VERSION) != 0) {
        fprintf(stderr, "dovu/codec.h says %s, the package %s\n", headerVersion, DOVU_PACKAGE_VERSION);
        return 1;
    }
    static const char *const modules[][2] = {
        {"DOVURGB", "dovuRGBEntry"},
        {"DOVUCVID", "dovuCVIDEntry"},
        {"DOVUCRAM", "dovuCRAMEntry"},
        {"DOVURLE", "dovuRLEEntry"},
    };
    for (size_t i = 0; i < sizeof modules / sizeof modules[0]; ++i) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s.so", DOVU_MODULE_DIR, modules[i][0]);
        void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == NULL) {
            fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
            return 1;
        }
        CodecProcedure procedure = (CodecProcedure)dlsym(library, modules[i][1]);
        char name[64] = {0};
        uint32_t count = 0;
        if (procedure == NULL || procedure(NULL, CODEC_QUERYNAME, (uintptr_t)name, (uintptr_t)&count) != 0 ||
            count != strlen(name) + 1) {
            fprintf(stderr, "%s does not answer its name query\n", path);
            return 1;
        }
        dlclose(library);
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/DOVUCODC.so", DOVU_MODULE_DIR);
    void *remover = dlopen(path, RTLD_NOW | RTLD_LOCAL); /* finds its registry library by RUNPATH */
    if (remover == NULL || (CodecRemoverProcedure)dlsym(remover, "dovuCodecEntry") == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    /* The registry, linked: the caller points DOVU_CODEC_REGISTRY at a file
     * that does not exist, which holds the default registrations. */
    CodecRegistryRecord record;
    memset(&record, 0, sizeof record);
    record.length = CODEC_REGISTRY_RECORD_SIZE;
    record.index = 0;
    if (mmioCodecRegistry(&record, CODEC_REGISTRY_LIST) != CODEC_REGISTRY_OK || record.moduleFile[0] == '\0' ||
        dovuRegistryPath(path, sizeof path) != CODEC_REGISTRY_OK) {
        fprintf(stderr, "the codec registry does not list its first registration: %s\n", dovuRegistryLastError());
        return 1;
    }
    return 0;
}
