/*
 * Tells a file's container from its first eight bytes at most, hands the whole span to the
 * matching reader, and turns what that reader found into the common track. The result holds either
 * an error or a track together with the reader's own description of the file.
 */
#include "media/container.h"

#include "media/avi/avi_track.h"
#include "media/quicktime/quicktime_track.h"
#include "platform/four_character_code.h"

namespace dovu::host {

ContainerKind DetectContainer(ByteSpan bytes) {
    if (bytes.size() == 0) return ContainerKind::Empty;
    if (bytes.ReaderAt(0).le32() == FourCharacterCode("RIFF").avi()) return ContainerKind::Avi;
    if (!bytes.Has(0, 8)) return ContainerKind::Unknown;
    // The atoms that open a movie: its file type, the movie header or the
    // media data, space held free, and a preview's note.
    static constexpr FourCharacterCode kFirstAtoms[] = {
        FourCharacterCode("ftyp"), FourCharacterCode("moov"), FourCharacterCode("mdat"), FourCharacterCode("free"),
        FourCharacterCode("skip"), FourCharacterCode("wide"), FourCharacterCode("pnot"), FourCharacterCode("junk"),
    };
    ByteReader64 header = bytes.ReaderAt(0);
    const std::uint32_t size = header.be32();
    // The size is big-endian, but the type is read little-endian to match the byte order FromAvi
    // takes, so that it compares equal to the codes above.
    const FourCharacterCode type = FourCharacterCode::FromAvi(header.le32());
    // An atom's size counts its own 8-byte header, so 2 to 7 cannot occur. 0 (up to the end of the
    // file) and 1 (a 64-bit size follows) are special values and pass.
    if (size >= 2 && size < 8) return ContainerKind::Unknown;
    for (const FourCharacterCode &first : kFirstAtoms) {
        if (type == first) return ContainerKind::QuickTime;
    }
    return ContainerKind::Unknown;
}

ContainerReadResult ReadContainer(ByteSpan bytes) {
    ContainerReadResult result;
    switch (DetectContainer(bytes)) {
    case ContainerKind::Empty:
        result.error = "the file is empty";
        break;
    case ContainerKind::Avi: {
        AviReadResult read = ReadAvi(bytes);
        if (!read.file) {
            result.error = read.error;
            break;
        }
        // The track must be built before the next line moves the file's contents away.
        result.track = TrackFromAvi(*read.file);
        result.avi = std::move(read.file);
        break;
    }
    case ContainerKind::QuickTime: {
        QuickTimeReadResult read = ReadQuickTime(bytes);
        if (!read.movie) {
            result.error = read.error;
            break;
        }
        result.track = TrackFromQuickTime(*read.movie);
        result.quickTime = std::move(read.movie);
        break;
    }
    case ContainerKind::Unknown:
        result.error = "neither an AVI file nor a QuickTime movie, the two containers dovuplay reads";
        break;
    }
    return result;
}

}  // namespace dovu::host
