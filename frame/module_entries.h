// SPDX-License-Identifier: BSD-2-Clause
/*
 * The modules' exported procedures as functions, one for each row of
 * platform/module_list.h, for the code that links a module's static
 * library: the module itself, which defines its procedure with this
 * declaration's visibility, and the tests, fuzz targets and benchmarks that
 * call it directly.  Programs outside the build load the
 * module file and look the procedure up by name (dovu/codec.h,
 * dovu/codecreg.h), so the public headers declare none of these.
 */
#ifndef DOVU_FRAME_MODULE_ENTRIES_H
#define DOVU_FRAME_MODULE_ENTRIES_H

#include <stdint.h>

#include "dovu/codec.h"
#include "platform/module_list.h"

#ifndef DOVU_MODULE_EXPORT
#define DOVU_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A codec module's procedure (dovu/codec.h) and the registration remover's
 * (its behaviour: dovu/codecreg.h), for every module of the list. */
#define DOVU_DECLARE_CODEC_ENTRY(folder, file, procedure, ...) \
    DOVU_MODULE_EXPORT int32_t procedure(uint32_t *handle, uint32_t message, uintptr_t param1, uintptr_t param2);
#define DOVU_DECLARE_REMOVER_ENTRY(folder, file, procedure)                                         \
    DOVU_MODULE_EXPORT uintptr_t procedure(uintptr_t unused1, uintptr_t unused2, uintptr_t unused3, \
                                           uintptr_t codeString);
DOVU_MODULE_LIST(DOVU_DECLARE_CODEC_ENTRY, DOVU_DECLARE_REMOVER_ENTRY)
#undef DOVU_DECLARE_CODEC_ENTRY
#undef DOVU_DECLARE_REMOVER_ENTRY

#ifdef __cplusplus
}
#endif

#endif /* DOVU_FRAME_MODULE_ENTRIES_H */
