/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * dovu codec modules: the records, messages and results that a caller
 * exchanges with a codec module's procedure.  This header is all a C or C++
 * caller needs; it declares no function to link against.
 *
 * Modules and procedures.  Each module is a file loaded at run time, never
 * linked: dlopen() it from the module folder (pkg-config --variable=moduledir
 * dovu, or dovu_MODULE_DIR of CMake's find_package(dovu); <prefix>/lib/dovu
 * when installed) and look its one exported symbol up with dlsym(), as a
 * CodecProcedure:
 *
 *   module file   procedure       bitCount of the source  palette
 *   DOVURGB.so    dovuRGBEntry    8                       needed
 *   DOVUCVID.so   dovuCVIDEntry   24 (Cinepak)            not read
 *   DOVUCRAM.so   dovuCRAMEntry   16, or 8                needed for 8
 *   DOVURLE.so    dovuRLEEntry    8                       needed
 *
 *     void *module = dlopen("/usr/local/lib/dovu/DOVUCVID.so", RTLD_NOW | RTLD_LOCAL);
 *     CodecProcedure procedure = (CodecProcedure)dlsym(module, "dovuCVIDEntry");
 *     uint32_t handle = 0;
 *     CodecOpenRecord open = { CODEC_OPEN_DECOMPRESS, 0, &sourceHeader, NULL };
 *     if (procedure(&handle, CODEC_OPEN, (uintptr_t)&open, 0) != CODEC_DONE) ...
 *     DecompressRecord frame = { 0, 0, length, bytes, pictureBytes, picture, &frame };
 *     procedure(&handle, CODEC_DECOMPRESS, (uintptr_t)&frame, 0);   once per frame
 *     procedure(&handle, CODEC_CLOSE, 0, 0);
 *
 * Handles.  The caller keeps one uint32_t per instance and passes its
 * address with every message.  It must hold 0 for CODEC_OPEN, which writes
 * the instance's handle into it, 1 to 16; CODEC_CLOSE writes 0 back.  A
 * module holds at most CODEC_INSTANCE_SLOTS (16) instances at once in a
 * process.
 *
 * Opening.  CODEC_OPEN_DECOMPRESS sets the instance up from the source
 * header alone (width, height, bitCount, palette); the destination header
 * may then be null, since only CODEC_OPEN_COMPRESS reads it.  No module
 * compresses: CODEC_OPEN_COMPRESS only runs the platform's tests of the two
 * headers (same width and height, source colorEncoding 1 or 4, destination
 * 8), and DOVURLE refuses it.  An open that is refused changes nothing.
 *
 * Results of the procedure, by message:
 *   CODEC_OPEN        CODEC_DONE; CODEC_REFUSED for a null handle pointer, a
 *                     handle variable that is not 0, a null record or header,
 *                     a bitCount the module does not take (table above), a
 *                     null palette where one is needed, failed compression
 *                     tests, or memory the Cinepak module cannot obtain;
 *                     ERR_NO_INSTANCE when 16 instances are open.
 *   CODEC_CLOSE       CODEC_DONE; ERR_BAD_HANDLE for a handle that names no
 *                     open instance (the variable is left as it is).
 *   CODEC_QUERYNAME   writes the module's name, e.g. "dovuCODEC/2 (cvid)",
 *                     with its zero byte to the buffer at param1 (19 bytes
 *                     at most) and that byte count to the uint32_t at param2;
 *   CODEC_QUERYNAMELENGTH  writes the count alone to the uint32_t at param1.
 *                     Both take a null handle pointer; CODEC_DONE, or
 *                     ERR_BAD_HANDLE for a null pointer argument.
 *   CODEC_COMPRESS    CODEC_REFUSED, except DOVURLE: it writes width * height
 *                     to the record's destinationLength and answers
 *                     CODEC_DONE (CODEC_REFUSED when that is 0), or
 *                     ERR_BAD_HANDLE for a bad handle or a null record.
 *   CODEC_DECOMPRESS  CODEC_DONE whenever the handle names an open instance
 *                     and the record and its auxInfo are not null, else
 *                     ERR_BAD_HANDLE (nothing changed).  CODEC_DONE does not
 *                     say that the frame was decoded: a damaged frame is
 *                     painted as far as it goes, or not at all, and no frame
 *                     is decoded when source or destination is null, when
 *                     destinationLength is below width * height * 3, or when
 *                     the instance lacks what decoding needs (the palette or
 *                     the Cinepak tables that CODEC_OPEN_DECOMPRESS sets
 *                     up).  After the call source is null and sourceLength
 *                     0; set both again for the next frame.
 *   any other message CODEC_NOT_HANDLED.
 *
 * The picture.  Every module writes the same output: 3 bytes a pixel (blue,
 * green, red), rows of exactly width * 3 bytes, the top row first.  Frames
 * paint only what they code and leave the other pixels as they were, so
 * pass the same buffer, holding the previous picture, for every frame.
 *
 * Palettes are kept by pointer, not copied: the 256 entries must stay valid
 * and in place from CODEC_OPEN to CODEC_CLOSE.  They are read again for
 * every frame, so a change to them shows in the pixels of later frames.
 *
 * Threads.  Different instances may be driven at the same time from
 * different threads, opens and closes included.  Calls for one instance
 * must not overlap.  No module starts a thread or keeps work for later.
 *
 * On 32-bit targets the records are byte for byte the platform's original
 * layout (checked below).
 */
#ifndef DOVU_CODEC_H
#define DOVU_CODEC_H

#include <stddef.h>
#include <stdint.h>

/* The version of these headers and of the modules installed with them.  The
 * build takes the project's version from these lines. */
#define DOVU_VERSION_MAJOR 0
#define DOVU_VERSION_MINOR 1
#define DOVU_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

/* Messages.  The procedure compares all 32 bits of the message number. */
#define CODEC_CLOSE           3777u
#define CODEC_OPEN            3778u
#define CODEC_QUERYNAME       3779u
#define CODEC_QUERYNAMELENGTH 3780u
#define CODEC_COMPRESS        3781u
#define CODEC_DECOMPRESS      3782u

/* Results. */
#define CODEC_DONE        0
#define CODEC_REFUSED     (-1) /* open refused, or compress not offered */
#define CODEC_NOT_HANDLED (-2) /* unknown message */
#define ERR_NO_INSTANCE   5614 /* all 16 instance slots are in use */
#define ERR_BAD_HANDLE    6505 /* bad handle, or a missing record */

/* CodecOpenRecord.flags */
#define CODEC_OPEN_COMPRESS   0x1u
#define CODEC_OPEN_DECOMPRESS 0x2u
/* An extension of this project, read by DOVUCVID alone and only together
 * with CODEC_OPEN_DECOMPRESS: convert Cinepak's chroma as its encoders code
 * it (blue Y + 2U, red Y + 2V, green Y - U/2 - V, U and V read as signed
 * bytes), the colours of the source.  Without it DOVUCVID converts with
 * 1.772, 1.402, 0.34414 and 0.71414, as the platform's callers expect.
 * The other modules ignore this bit, as they ignore every other one. */
#define CODEC_OPEN_STREAM_COLOUR 0x100u

/* DecompressRecord.flags: pass this frame over; the module clears the bit. */
#define CODEC_DECOMPRESS_SKIP 0x1u

/* Number of instances a module can hold open at once; handles are 1..16. */
#define CODEC_INSTANCE_SLOTS 16u

/* One palette entry.  Byte 3 is never read by a decoder. */
typedef struct PaletteEntry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
} PaletteEntry;

typedef struct VideoFormatHeader {
    uint32_t reserved0;
    uint32_t width;  /* pixels */
    uint32_t height; /* pixels */
    uint16_t reserved12;
    uint16_t bitCount;      /* 8 palettised, 16 Video 1, 24 Cinepak */
    uint32_t colorEncoding; /* read only by the compression set-up */
    uint32_t reserved20;
    uint32_t reserved24;
    PaletteEntry *palette; /* 256 entries, kept by pointer; read for 8-bit sources */
} VideoFormatHeader;

typedef struct CodecOpenRecord {
    uint32_t flags; /* CODEC_OPEN_COMPRESS | CODEC_OPEN_DECOMPRESS */
    uint32_t reserved4;
    VideoFormatHeader *sourceHeader;
    VideoFormatHeader *destinationHeader;
} CodecOpenRecord;

typedef struct DecompressRecord {
    uint32_t reserved0;
    uint32_t flags;             /* CODEC_DECOMPRESS_SKIP */
    uint32_t sourceLength;      /* bytes at source; 0 after the call */
    const uint8_t *source;      /* the coded frame; null after the call */
    uint32_t destinationLength; /* bytes at destination: width * height * 3 or more */
    uint8_t *destination;       /* the output picture */
    void *auxInfo;              /* must not be null; not read */
} DecompressRecord;

/* CODEC_COMPRESS takes a record of the same shape; the RLE8 module writes
 * the picture's size in pixels into its destinationLength field. */
typedef DecompressRecord CompressRecord;

/* The codec procedure, looked up by name in a module file: handle pointer,
 * message, param1, param2.  Records go in param1 as (uintptr_t)&record. */
typedef int32_t (*CodecProcedure)(uint32_t *handle, uint32_t message, uintptr_t param1, uintptr_t param2);

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
#define DOVU_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#else
#define DOVU_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif
DOVU_LAYOUT_CHECK(sizeof(PaletteEntry) == 4, "PaletteEntry is 4 bytes");
DOVU_LAYOUT_CHECK(offsetof(VideoFormatHeader, width) == 4, "width at 4");
DOVU_LAYOUT_CHECK(offsetof(VideoFormatHeader, height) == 8, "height at 8");
DOVU_LAYOUT_CHECK(offsetof(VideoFormatHeader, bitCount) == 14, "bitCount at 14");
DOVU_LAYOUT_CHECK(offsetof(VideoFormatHeader, colorEncoding) == 16, "colorEncoding at 16");
DOVU_LAYOUT_CHECK(offsetof(VideoFormatHeader, palette) == 28, "palette at 28");
DOVU_LAYOUT_CHECK(sizeof(VideoFormatHeader) == 32, "VideoFormatHeader is 32 bytes");
DOVU_LAYOUT_CHECK(offsetof(CodecOpenRecord, flags) == 0, "flags at 0");
DOVU_LAYOUT_CHECK(offsetof(CodecOpenRecord, sourceHeader) == 8, "sourceHeader at 8");
DOVU_LAYOUT_CHECK(offsetof(CodecOpenRecord, destinationHeader) == 12, "destinationHeader at 12");
DOVU_LAYOUT_CHECK(offsetof(DecompressRecord, flags) == 4, "flags at 4");
DOVU_LAYOUT_CHECK(offsetof(DecompressRecord, sourceLength) == 8, "sourceLength at 8");
DOVU_LAYOUT_CHECK(offsetof(DecompressRecord, source) == 12, "source at 12");
DOVU_LAYOUT_CHECK(offsetof(DecompressRecord, destinationLength) == 16, "destinationLength at 16");
DOVU_LAYOUT_CHECK(offsetof(DecompressRecord, destination) == 20, "destination at 20");
DOVU_LAYOUT_CHECK(offsetof(DecompressRecord, auxInfo) == 24, "auxInfo at 24");
DOVU_LAYOUT_CHECK(sizeof(DecompressRecord) == 28, "DecompressRecord is 28 bytes");
#undef DOVU_LAYOUT_CHECK
#endif

#ifdef __cplusplus
}
#endif

#endif /* DOVU_CODEC_H */
