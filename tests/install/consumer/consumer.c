/* An outside program: finds the installed modules and asks each its name. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <dovu/codec.h>

int main(void) {
    static const char *const modules[][2] = {
        {"DOVURGB", "dovuRGBEntry"}, {"DOVUCVID", "dovuCVIDEntry"},
        {"DOVUCRAM", "dovuCRAMEntry"}, {"DOVURLE", "dovuRLEEntry"},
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
        if (procedure == NULL ||
            procedure(NULL, CODEC_QUERYNAME, (uintptr_t)name, (uintptr_t)&count) != 0 ||
            count != strlen(name) + 1) {
            fprintf(stderr, "%s does not answer its name query\n", path);
            return 1;
        }
        dlclose(library);
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/DOVUCODC.so", DOVU_MODULE_DIR);
    void *remover = dlopen(path, RTLD_NOW | RTLD_LOCAL); /* finds its registry library by RUNPATH */
    if (remover == NULL || dlsym(remover, "dovuCodecEntry") == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    return 0;
}
