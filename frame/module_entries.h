/*
 * The modules' exported procedures as functions, for the code that links a
 * module's static library: the module itself, which defines its procedure
 * with this declaration's visibility, and the tests, fuzz targets and
 * benchmarks that call it directly.  Programs outside the build load the
 * module file and look the procedure up by name (dovu/codec.h,
 * dovu/codecreg.h), so the public headers declare none of these.
 */
#ifndef DOVU_FRAME_MODULE_ENTRIES_H
#define DOVU_FRAME_MODULE_ENTRIES_H

#include <stdint.h>

#include "dovu/codec.h"

#ifndef DOVU_MODULE_EXPORT
#define DOVU_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

DOVU_MODULE_EXPORT int32_t dovuRGBEntry(uint32_t *handle, uint32_t message, uintptr_t param1, uintptr_t param2);
DOVU_MODULE_EXPORT int32_t dovuCVIDEntry(uint32_t *handle, uint32_t message, uintptr_t param1, uintptr_t param2);
DOVU_MODULE_EXPORT int32_t dovuCRAMEntry(uint32_t *handle, uint32_t message, uintptr_t param1, uintptr_t param2);
DOVU_MODULE_EXPORT int32_t dovuRLEEntry(uint32_t *handle, uint32_t message, uintptr_t param1, uintptr_t param2);

/* DOVUCODC's registration remover (its behaviour: dovu/codecreg.h). */
DOVU_MODULE_EXPORT uintptr_t dovuCodecEntry(uintptr_t unused1, uintptr_t unused2, uintptr_t unused3,
                                            uintptr_t codeString);

#ifdef __cplusplus
}
#endif

#endif /* DOVU_FRAME_MODULE_ENTRIES_H */
