/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * dovu codec registry and the registration remover DOVUCODC.
 *
 * The codec registry says which module decodes which four-character code.
 * It lives in a small text file (see "Where registrations live" below) and
 * is reached through one function, mmioCodecRegistry, in the platform
 * library libdovu_registry.so (installed beside the modules in lib/dovu/).
 * Every request passes a 404-byte CodecRegistryRecord and a flags value.
 *
 * The functions declared below are that library's: link with it through
 * pkg-config (pkg-config --cflags --libs dovu: -ldovu_registry, with the
 * folder and a run path) or CMake (find_package(dovu), target
 * dovu::registry).  Its SONAME carries the major version of
 * DOVU_VERSION_MAJOR in dovu/codec.h (libdovu_registry.so.0).  Requests of
 * different threads may run at once; the registry file's lock orders the
 * changes of every process.
 *
 * DOVUCODC.so exports one procedure, dovuCodecEntry, that installers call
 * with a string of four-character codes packed one after another; it removes
 * every registration of each code.  Like the codec modules it is loaded,
 * not linked: dlopen() it from the module folder and look dovuCodecEntry up
 * with dlsym() as a CodecRemoverProcedure (below).
 *
 * This header is C and C++.
 */
#ifndef DOVU_CODECREG_H
#define DOVU_CODECREG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef DOVU_MODULE_EXPORT
#if defined(_WIN32)
#define DOVU_MODULE_EXPORT __declspec(dllexport)
#else
#define DOVU_MODULE_EXPORT __attribute__((visibility("default")))
#endif
#endif

/*
 * Code value: the four bytes of a code taken as unsigned, the first
 * character in the most significant byte.  R, L, E, 8 is 0x524C4538.
 * Stored little-endian at offset 300, so offset 300 holds the fourth
 * character and offset 303 the first.
 */
#define CODEC_CODE_VALUE(a, b, c, d)                                                                   \
    (((uint32_t)(uint8_t)(a) << 24) | ((uint32_t)(uint8_t)(b) << 16) | ((uint32_t)(uint8_t)(c) << 8) | \
     (uint32_t)(uint8_t)(d))

/*
 * CodecRegistryRecord: 404 bytes, every number little-endian.
 *
 *   offset size field
 *     0     4  length          always 404 (CODEC_REGISTRY_RECORD_SIZE)
 *     4     4  index           CODEC_REGISTRY_LIST: which registration, from 0
 *     8     4  capabilities    CODEC_CAPABILITY_* bits
 *    12     4  reserved12      zero
 *    16   220  moduleFile      zero-terminated: a plain file name ("DOVUCVID")
 *                              found on the module path, or an absolute path;
 *                              ".so" is added when missing; never "..", never
 *                              a relative path with "/"
 *   236    64  procedureName   zero-terminated C identifier ("dovuCVIDEntry")
 *   300     4  code            the code value; four non-zero bytes
 *   304   100  reserved304     zero
 *
 * The registry reads only the fields a request names and writes only the
 * fields it answers with; everything else is left as the caller left it.
 */
#define CODEC_REGISTRY_RECORD_SIZE     404u
#define CODEC_REGISTRY_MODULE_FILE_MAX 220u /* bytes, the terminating zero included */
#define CODEC_REGISTRY_PROCEDURE_MAX   64u  /* bytes, the terminating zero included */

typedef struct CodecRegistryRecord {
    uint32_t length;
    uint32_t index;
    uint32_t capabilities;
    uint32_t reserved12;
    char moduleFile[CODEC_REGISTRY_MODULE_FILE_MAX];
    char procedureName[CODEC_REGISTRY_PROCEDURE_MAX];
    uint32_t code;
    uint8_t reserved304[100];
} CodecRegistryRecord;

/* capabilities */
#define CODEC_CAPABILITY_DECOMPRESS 0x1u
#define CODEC_CAPABILITY_COMPRESS   0x2u

/*
 * Flags.  Exactly these values are requests; any other answers
 * CODEC_REGISTRY_BAD_FLAGS.  Codes are always matched without regard to
 * case (ASCII letters only): "cvid" finds a registration of "CVID".
 *
 *   CODEC_REGISTRY_ADD (0x001)
 *       Adds the registration of code, moduleFile, procedureName and
 *       capabilities at the end.  A registration identical in all four
 *       (the code without regard to case) is not added twice; the answer
 *       is 0 either way.
 *   CODEC_REGISTRY_REMOVE | CODEC_REGISTRY_MATCH_CODE (0x802)
 *       Removes the first registration whose code matches, writes its
 *       moduleFile, procedureName and capabilities into the record and
 *       answers 0; answers CODEC_REGISTRY_NOT_FOUND when none matches.
 *       This is the request dovuCodecEntry repeats until it is non-zero.
 *   CODEC_REGISTRY_FIND | CODEC_REGISTRY_MATCH_CODE (0x804)
 *       Writes moduleFile, procedureName and capabilities of the first
 *       registration whose code matches; CODEC_REGISTRY_NOT_FOUND if none.
 *   CODEC_REGISTRY_LIST (0x008)
 *       Writes code, moduleFile, procedureName and capabilities of the
 *       registration at position index (from 0, in file order);
 *       CODEC_REGISTRY_NOT_FOUND past the last one.
 *   CODEC_REGISTRY_RESET (0x010)
 *       Replaces all registrations, a damaged file included, with the
 *       default registrations.
 */
#define CODEC_REGISTRY_ADD        0x001u
#define CODEC_REGISTRY_REMOVE     0x002u
#define CODEC_REGISTRY_FIND       0x004u
#define CODEC_REGISTRY_LIST       0x008u
#define CODEC_REGISTRY_RESET      0x010u
#define CODEC_REGISTRY_MATCH_CODE 0x800u

/* Answers.  0 is success; every failure is non-zero. */
#define CODEC_REGISTRY_OK         0u
#define CODEC_REGISTRY_NOT_FOUND  1u /* no registration matches */
#define CODEC_REGISTRY_BAD_RECORD 2u /* null record, length not 404, bad field */
#define CODEC_REGISTRY_BAD_FLAGS  3u /* not one of the requests above */
#define CODEC_REGISTRY_IO_ERROR   4u /* the file or its folder cannot be read, locked or written */
#define CODEC_REGISTRY_DAMAGED    5u /* the file cannot be parsed; it is left as it is */
#define CODEC_REGISTRY_FULL       6u /* CODEC_REGISTRY_MAX_REGISTRATIONS reached */
#define CODEC_REGISTRY_NO_MEMORY  7u
#define CODEC_REGISTRY_LOCKED     8u /* another program held the lock for as long as a change waits */

#define CODEC_REGISTRY_MAX_REGISTRATIONS 4096u

/*
 * Where registrations live: the file named by the environment variable
 * DOVU_CODEC_REGISTRY when it is set and not empty, else
 * $XDG_CONFIG_HOME/dovu/codecs.ini (when XDG_CONFIG_HOME is absolute), else
 * $HOME/.config/dovu/codecs.ini.  No file means the default registrations:
 * CVID -> DOVUCVID; CRAM, MSVC, WHAM -> DOVUCRAM; RLE8, MRLE -> DOVURLE;
 * "DIB " -> DOVURGB, each with its module's procedure.  A change holds an
 * exclusive lock on "<file>.lock" across read, change and write, writes a
 * temporary file in the same folder, flushes it and renames it into place.
 * A change waits for a lock held by another program at most
 * DOVU_REGISTRY_WAIT seconds (10 when unset), then answers
 * CODEC_REGISTRY_LOCKED.  The file begins with "# dovu codec registry 2"
 * and ends with "# end N", N the number of registrations; such a file
 * whose closing line is missing or miscounts was cut short and is damaged,
 * and so is an empty file.  A file without that first line (written by
 * hand or by an older version) is read without the check.
 * A file that cannot be parsed is never replaced, except by
 * CODEC_REGISTRY_RESET.  A file that every user may write, or that lies in
 * a folder every user may write without the sticky bit, is not used
 * (CODEC_REGISTRY_IO_ERROR): it names the code the player loads.
 */
DOVU_MODULE_EXPORT uint32_t mmioCodecRegistry(void *record, uint32_t flags);

/* The message of the calling thread's last failed registry request, e.g.
 * "/home/u/.config/dovu/codecs.ini:7: unterminated string"; "" if none. */
DOVU_MODULE_EXPORT const char *dovuRegistryLastError(void);

/* Writes the registry file's path (zero-terminated) into buffer; 0 on
 * success, CODEC_REGISTRY_IO_ERROR when no path can be made or it does
 * not fit. */
DOVU_MODULE_EXPORT uint32_t dovuRegistryPath(char *buffer, size_t size);

/* Checks, without changing anything, that the registry file can be read
 * and parsed (a missing file is fine) and, when forChange is non-zero, that
 * its folder can take the lock and the new file.  0 or the answer that a
 * request would give, with dovuRegistryLastError set; with forChange,
 * CODEC_REGISTRY_LOCKED when nothing else is wrong but another program
 * holds the lock now (a change would wait for it). */
DOVU_MODULE_EXPORT uint32_t dovuRegistryCheck(int forChange);

/* Reads the registry once and writes every registration, in file order,
 * into records[0] to records[*count - 1]: length 404, index its position,
 * code, moduleFile, procedureName and capabilities, every other byte zero.
 * The records are one consistent state, however other programs change the
 * file meanwhile (CODEC_REGISTRY_LIST reads the file again for each index).
 * *count is set to the number of registrations; when it exceeds capacity,
 * only capacity records are written and the answer is CODEC_REGISTRY_FULL
 * (CODEC_REGISTRY_MAX_REGISTRATIONS records always suffice).  When
 * fromDefaults is not null, *fromDefaults is set to 1 when there is no file
 * and the records are the default registrations, else to 0.  0 on success,
 * else the answer a request would give, with dovuRegistryLastError set. */
DOVU_MODULE_EXPORT uint32_t dovuRegistrySnapshot(CodecRegistryRecord *records, uint32_t capacity, uint32_t *count,
                                                 int *fromDefaults);

/* Finds a module file as the player does (".so" added when missing): an
 * absolute path as it stands; a plain file name in each folder of
 * DOVU_MODULE_PATH (colon-separated), then in the folder that holds
 * libdovu_registry.so: the installed lib/dovu, or the build tree's for a
 * program run from the build tree.  Writes the path found into buffer; 0 on
 * success, CODEC_REGISTRY_NOT_FOUND, or CODEC_REGISTRY_BAD_RECORD for a name
 * that is neither a plain file name nor an absolute path. */
DOVU_MODULE_EXPORT uint32_t dovuRegistryFindModule(const char *moduleFile, char *buffer, size_t size);

/*
 * The registration remover's procedure dovuCodecEntry (DOVUCODC.so), looked
 * up with dlsym() as a CodecRemoverProcedure.  codeString points to
 * four-character codes packed with nothing between them and ended by a zero
 * byte.  For each code it passes a zeroed record holding 404 and the code
 * value to mmioCodecRegistry with 0x802, again and again while the answer
 * is 0.  A null string makes no call; a group of four that holds a zero
 * byte ends the string and is not handled, so nothing past the terminating
 * zero is read.  The first three arguments are not read; the result is the
 * fourth argument unchanged.
 */
typedef uintptr_t (*CodecRemoverProcedure)(uintptr_t unused1, uintptr_t unused2, uintptr_t unused3,
                                           uintptr_t codeString);

#ifdef __cplusplus
#define DOVU_REGISTRY_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#else
#define DOVU_REGISTRY_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif
DOVU_REGISTRY_LAYOUT_CHECK(sizeof(CodecRegistryRecord) == CODEC_REGISTRY_RECORD_SIZE, "record is 404 bytes");
DOVU_REGISTRY_LAYOUT_CHECK(offsetof(CodecRegistryRecord, index) == 4, "index at 4");
DOVU_REGISTRY_LAYOUT_CHECK(offsetof(CodecRegistryRecord, capabilities) == 8, "capabilities at 8");
DOVU_REGISTRY_LAYOUT_CHECK(offsetof(CodecRegistryRecord, moduleFile) == 16, "moduleFile at 16");
DOVU_REGISTRY_LAYOUT_CHECK(offsetof(CodecRegistryRecord, procedureName) == 236, "procedureName at 236");
DOVU_REGISTRY_LAYOUT_CHECK(offsetof(CodecRegistryRecord, code) == 300, "code at 300");
DOVU_REGISTRY_LAYOUT_CHECK(offsetof(CodecRegistryRecord, reserved304) == 304, "reserved304 at 304");
#undef DOVU_REGISTRY_LAYOUT_CHECK

#ifdef __cplusplus
}
#endif

#endif /* DOVU_CODECREG_H */
