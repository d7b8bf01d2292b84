/*
 * dovu codec modules: the records, messages and results that a caller
 * exchanges with a codec module's procedure.
 *
 * A caller loads a module (DOVURGB.so, DOVUCVID.so, DOVUCRAM.so, DOVURLE.so),
 * looks up its one exported procedure and drives it with the messages below:
 * CODEC_OPEN with a CodecOpenRecord, one CODEC_DECOMPRESS per frame with a
 * DecompressRecord, CODEC_CLOSE at the end.  Every module writes the same
 * output picture: 3 bytes a pixel (blue, green, red), rows of exactly
 * width * 3 bytes, the top row first.
 *
 * This header is C and C++; on 32-bit targets the records are byte for byte
 * the platform's original layout (checked below).
 */
#ifndef DOVU_CODEC_H
#define DOVU_CODEC_H

#include <stddef.h>
#include <stdint.h>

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
#define CODEC_DONE            0
#define CODEC_REFUSED         (-1) /* open refused, or compress not offered */
#define CODEC_NOT_HANDLED     (-2) /* unknown message */
#define ERR_NO_INSTANCE       5614 /* all 16 instance slots are in use */
#define ERR_BAD_HANDLE        6505 /* bad handle, or a missing record */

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
#define CODEC_INSTANCE_SLOTS  16u

/* One palette entry.  Byte 3 is never read by a decoder. */
typedef struct PaletteEntry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
} PaletteEntry;

typedef struct VideoFormatHeader {
    uint32_t reserved0;
    uint32_t width;          /* pixels */
    uint32_t height;         /* pixels */
    uint16_t reserved12;
    uint16_t bitCount;       /* 8 palettised, 16 Video 1, 24 Cinepak */
    uint32_t colorEncoding;  /* read only by the compression set-up */
    uint32_t reserved20;
    uint32_t reserved24;
    PaletteEntry *palette;   /* 256 entries; taken from 8-bit sources */
} VideoFormatHeader;

typedef struct CodecOpenRecord {
    uint32_t flags;          /* CODEC_OPEN_COMPRESS | CODEC_OPEN_DECOMPRESS */
    uint32_t reserved4;
    VideoFormatHeader *sourceHeader;
    VideoFormatHeader *destinationHeader;
} CodecOpenRecord;

typedef struct DecompressRecord {
    uint32_t reserved0;
    uint32_t flags;              /* CODEC_DECOMPRESS_SKIP */
    uint32_t sourceLength;       /* bytes at source; 0 after the call */
    const uint8_t *source;       /* the coded frame; null after the call */
    uint32_t destinationLength;  /* bytes at destination */
    uint8_t *destination;        /* the output picture */
    void *auxInfo;               /* must not be null; not read */
} DecompressRecord;

/* CODEC_COMPRESS takes a record of the same shape; the RLE8 module writes
 * the picture's size in pixels into its destinationLength field. */
typedef DecompressRecord CompressRecord;

/* The codec procedure: handle pointer, message, param1, param2. */
typedef int32_t (*CodecProcedure)(uint32_t *handle, uint32_t message,
                                  uintptr_t param1, uintptr_t param2);

#if defined(_WIN32)
#define DOVU_MODULE_EXPORT __declspec(dllexport)
#else
#define DOVU_MODULE_EXPORT __attribute__((visibility("default")))
#endif

DOVU_MODULE_EXPORT int32_t dovuRGBEntry(uint32_t *handle, uint32_t message,
                                        uintptr_t param1, uintptr_t param2);
DOVU_MODULE_EXPORT int32_t dovuCVIDEntry(uint32_t *handle, uint32_t message,
                                         uintptr_t param1, uintptr_t param2);
DOVU_MODULE_EXPORT int32_t dovuCRAMEntry(uint32_t *handle, uint32_t message,
                                         uintptr_t param1, uintptr_t param2);
DOVU_MODULE_EXPORT int32_t dovuRLEEntry(uint32_t *handle, uint32_t message,
                                        uintptr_t param1, uintptr_t param2);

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
