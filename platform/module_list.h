// SPDX-License-Identifier: BSD-2-Clause
/*
 * The modules this project builds, one row each: the module's folder, its
 * file (FILE.so in lib/dovu) and the one procedure it exports.  A codec
 * module's row ends with the codes that the codec registry holds for it
 * before anything has changed the registry, in the order the registry
 * holds them.
 *
 *   CODEC(folder, file, procedure, code, ...)  a codec module, whose
 *       procedure is a CodecProcedure (dovu/codec.h)
 *   REMOVER(folder, file, procedure)           the registration remover
 *       (dovu/codecreg.h)
 *
 * Everything else takes the modules from here: the build (cmake/
 * DovuModule.cmake reads the rows as text, so each row keeps a line of its
 * own in this form: which folders it builds, and each module's file and
 * exported procedure), the procedures' declarations (frame/module_entries.h)
 * and the default registrations (platform/registry/registration.cpp).
 */
#ifndef DOVU_PLATFORM_MODULE_LIST_H
#define DOVU_PLATFORM_MODULE_LIST_H

#define DOVU_MODULE_LIST(CODEC, REMOVER)                         \
    CODEC(cvid, DOVUCVID, dovuCVIDEntry, "CVID")                 \
    CODEC(cram, DOVUCRAM, dovuCRAMEntry, "CRAM", "MSVC", "WHAM") \
    CODEC(rle, DOVURLE, dovuRLEEntry, "RLE8", "MRLE")            \
    CODEC(rgb, DOVURGB, dovuRGBEntry, "DIB ")                    \
    REMOVER(codecreg, DOVUCODC, dovuCodecEntry)

#endif /* DOVU_PLATFORM_MODULE_LIST_H */
