// SPDX-License-Identifier: BSD-2-Clause
// The two parts of reading a movie off a Mac disc: finding the forks in
// MacBinary, AppleSingle and AppleDouble files, and finding the first
// resource of a type in a resource fork; each damaged form gives its one
// reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/quicktime_builder.h"
#include "media/quicktime/mac_forks.h"
#include "media/quicktime/resource_fork.h"
#include "platform/four_character_code.h"

namespace dovu::test {
namespace {

using host::ByteSpan;
using qt::Be16;
using qt::Be32;

// The length comes from the string's size and not from a terminator, so the zero bytes that fill
// these headers count as part of the span.
ByteSpan SpanOf(const std::string &bytes) {
    return ByteSpan(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

// One resource to be laid down by ResourceFork. The type must be exactly four characters, since it
// is written as it stands into an 8-byte type entry.
struct Resource {
    std::string type;
    std::int16_t id;
    std::string bytes;
};

// A resource fork: its data from byte 256, its map after the data, one
// reference list a type in the order the resources come.
struct Fork {
    std::string bytes;
    // Both places count from the fork's first byte, so that a test can overwrite one field of a
    // whole fork and leave the rest intact.
    std::size_t mapAt;
    std::size_t typeListAt;  // in the fork
};

// Builds the data first, then the type and reference lists, and last the header, whose lengths
// depend on both. With the one resource "the movie", the data takes 4 + 9 = 13 bytes, the map
// starts at 256 + 13 = 269, the type list at 297, and the map is 28 + 10 + 12 = 50 bytes long.
Fork ResourceFork(const std::vector<Resource> &resources) {
    std::string data;
    std::vector<std::uint32_t> offsets;
    for (const Resource &resource : resources) {
        // Taken before the append, so it points at the resource's length word, counted from the
        // start of the data. "v1.0", "strings" and "the movie" land at 0, 8 and 19.
        offsets.push_back(std::uint32_t(data.size()));
        data += Be32(std::uint32_t(resource.bytes.size())) + resource.bytes;
    }
    std::vector<std::string> types;
    for (const Resource &resource : resources) {
        // A type gets one entry at its first appearance; later resources of that type only
        // lengthen its reference list.
        if (std::find(types.begin(), types.end(), resource.type) == types.end()) types.push_back(resource.type);
    }
    // Counts in the map are stored less one, here and for each type's references. An empty list of
    // types would wrap to 0xFFFF, the mark for none.
    std::string typeList = Be16(std::uint16_t(types.size() - 1));
    std::string references;
    // Reference lists are placed from the start of the type list: past the 2-byte count and 8
    // bytes a type. Three types put the first list at 26, and each reference before a list moves
    // it on by 12.
    const std::size_t referencesAt = 2 + 8 * types.size();
    for (const std::string &type : types) {
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < resources.size(); ++i) {
            if (resources[i].type == type) mine.push_back(i);
        }
        typeList += type + Be16(std::uint16_t(mine.size() - 1)) + Be16(std::uint16_t(referencesAt + references.size()));
        for (std::size_t i : mine) {
            // A reference starts with the id, a name offset of 0xFFFF for no name, and one
            // attribute byte.
            references += Be16(std::uint16_t(resources[i].id)) + Be16(0xFFFF) + std::string(1, '\0');
            // The data offset has only three bytes, so the top byte of the four is dropped; the
            // data must stay under 16 MB. Four reserved bytes bring the reference to 12.
            references += Be32(offsets[i]).substr(1) + std::string(4, '\0');
        }
    }
    const std::uint32_t mapAt = 256 + std::uint32_t(data.size());
    const std::uint32_t mapLength = std::uint32_t(28 + typeList.size() + references.size());
    const std::string header = Be32(256) + Be32(mapAt) + Be32(std::uint32_t(data.size())) + Be32(mapLength);
    // The map repeats the 16-byte header, then has 8 zero bytes, so the type list's offset stands
    // at byte 24 of the map. The name list's offset is the map's length: there are no names.
    const std::string map =
        header + std::string(8, '\0') + Be16(28) + Be16(std::uint16_t(mapLength)) + typeList + references;
    return {header + std::string(256 - 16, '\0') + data + map, mapAt, mapAt + 28};
}

TEST(ResourceFork, FindsTheFirstResourceOfItsType) {
    // The lookup takes the type as a little-endian number, while the fork holds its four
    // characters in reading order.
    const std::uint32_t moov = FourCharacterCode("moov").littleEndian();
    struct Case {
        const char *name;
        std::string fork;
        std::int16_t id;    // of the resource found
        std::string bytes;  // its bytes
        const char *error;  // or a part of the reason there is none
    };
    const Fork plain = ResourceFork({{"moov", 128, "the movie"}});
    const Fork second = ResourceFork({{"vers", 1, "v1.0"}, {"STR#", 128, "strings"}, {"moov", 128, "the movie"}});
    const Fork twoMovies = ResourceFork({{"moov", 129, "first"}, {"moov", 128, "second"}});
    const Fork other = ResourceFork({{"vers", 1, "v1.0"}});
    std::string noTypes = plain.bytes;
    // Writes four bytes, so the first two characters of the type are cleared along with the count.
    qt::PutBe32(noTypes, plain.typeListAt, 0xFFFF0000u);  // a count of 0xFFFF + 1: none
    std::string typeListOutside = plain.bytes;
    // Byte 24 of the map holds the type list's offset; 0x7000 is the 28672 in the expected
    // message.
    typeListOutside.replace(plain.mapAt + 24, 2, Be16(0x7000));
    std::string manyTypes = plain.bytes;
    // 40 stands for 41 types, which need 2 + 41 * 8 = 330 bytes where the map has 22 left after
    // its first 28.
    manyTypes.replace(plain.typeListAt, 2, Be16(40));
    std::string referencesOutside = plain.bytes;
    // Skips the 2-byte count, then the type and its own count (4 + 2 bytes), to reach the offset
    // of its references.
    referencesOutside.replace(plain.typeListAt + 2 + 6, 2, Be16(0x7000));
    std::string dataPastEnd = plain.bytes;
    // Byte 256 is the length word of the first resource, so only the resource's claimed size
    // changes.
    qt::PutBe32(dataPastEnd, 256, 5000);
    std::string smallMap = plain.bytes;
    // Byte 12 of the fork's header is the map's length; 20 is less than the 28 bytes that come
    // before the type list.
    qt::PutBe32(smallMap, 12, 20);
    const std::vector<Case> cases = {
        {"one 'moov' resource", plain.bytes, 128, "the movie", ""},
        {"'moov' the third type", second.bytes, 128, "the movie", ""},
        {"two: the first in the reference list", twoMovies.bytes, 129, "first", ""},
        {"none of the type", other.bytes, 0, "", "the resource fork holds no 'moov' resource"},
        {"no types at all", noTypes, 0, "", "the resource fork holds no 'moov' resource"},
        {"cut inside its header", plain.bytes.substr(0, 10), 0, "", "the resource fork is cut short (10 bytes)"},
        {"cut inside its map", plain.bytes.substr(0, plain.bytes.size() - 3), 0, "",
         "the resource fork is cut short: it has"},
        {"a map shorter than its header", smallMap, 0, "", "the resource fork's map is damaged (a map of 20 bytes)"},
        {"the type list outside the map", typeListOutside, 0, "",
         "the resource fork's map is damaged (its type list at 28672 lies outside its"},
        {"more types than the map holds", manyTypes, 0, "",
         "the resource fork's map is damaged (its 41 types run past"},
        {"the references outside the map", referencesOutside, 0, "",
         "the resource fork's map is damaged (the references of 'moov' at"},
        {"the resource's data past the resource data", dataPastEnd, 0, "",
         "the resource fork is damaged: the 'moov' resource 128 (5000 bytes at 0 in the resource data) runs past"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ByteSpan fork = SpanOf(c.fork);
        const host::ResourceLookup lookup = host::FindFirstResource(fork, moov);
        // A case with an error text expects no resource, and its id and bytes are never compared.
        // The text need only occur somewhere in the reason.
        if (*c.error != '\0') {
            EXPECT_FALSE(lookup.resource);
            EXPECT_NE(lookup.error.find(c.error), std::string::npos) << lookup.error;
            continue;
        }
        ASSERT_TRUE(lookup.resource) << lookup.error;
        EXPECT_EQ(lookup.resource->id, c.id);
        // The offset counts from the start of the fork and lies past the length word: 256 + 4 =
        // 260 for the plain fork, with length 9.
        EXPECT_EQ(c.fork.substr(lookup.resource->offset, lookup.resource->length), c.bytes);
    }
}

// A MacBinary header for a data fork and a resource fork of these lengths.
std::string MacBinaryHeader(std::uint32_t dataLength, std::uint32_t resourceLength, std::uint8_t version = 129,
                            std::uint16_t secondary = 0) {
    // Fields that are not set below stay zero, and each replacement has the length of what it
    // replaces, so the header keeps its 128 bytes.
    std::string header(128, '\0');
    // The length of the file name that follows, which is "clip.mov".
    header[1] = 8;
    header.replace(2, 8, "clip.mov");
    header.replace(65, 8, "MooVTVOD");
    header.replace(83, 8, Be32(dataLength) + Be32(resourceLength));
    header.replace(120, 2, Be16(secondary));
    // The version picks the name a reader reports: 129 for MacBinary II, 130 for III. The next
    // byte is the lowest version a reader must know, and stays 129 for both.
    header[122] = char(version);
    header[123] = char(129);
    // Covers bytes 0 to 123, so it must come after every other field is set; the result goes into
    // the two bytes that follow.
    const std::uint16_t crc = host::MacBinaryCrc(reinterpret_cast<const std::uint8_t *>(header.data()), 124);
    header.replace(124, 2, Be16(crc));
    return header;
}

// Fills up to a multiple of 128 with zeros: 15 bytes gain 113. The outer remainder keeps a string
// that already fits, or an empty one, from gaining a whole block.
std::string Padded(std::string bytes) { return bytes + std::string((128 - bytes.size() % 128) % 128, '\0'); }

// Writes a 26-byte head, 12 bytes an entry, then the entries' bytes with no gaps. AppleSingle and
// AppleDouble differ here only in the magic number and in which entries are passed.
std::string AppleFile(std::uint32_t magic, const std::vector<std::pair<std::uint32_t, std::string>> &entries) {
    std::string head = Be32(magic) + Be32(0x00020000) + std::string(16, '\0') + Be16(std::uint16_t(entries.size()));
    std::uint32_t at = std::uint32_t(head.size() + 12 * entries.size());
    std::string table;
    std::string body;
    for (const auto &[id, bytes] : entries) {
        // Offsets count from the start of the file, so the body's size is read before the entry is
        // appended. With two entries the body starts at 26 + 24 = 50, and an entry after 32 bytes
        // lies at 82.
        table += Be32(id) + Be32(at + std::uint32_t(body.size())) + Be32(std::uint32_t(bytes.size()));
        body += bytes;
    }
    return head + table + body;
}

TEST(MacForks, FoundInEachWrapperAndTheirFaultsNamed) {
    // The CRC MacBinary II names: CRC-16/XMODEM, whose check value this is.
    EXPECT_EQ(host::MacBinaryCrc(reinterpret_cast<const std::uint8_t *>("123456789"), 9), 0x31C3);

    struct Case {
        const char *name;
        std::string file;
        const char *wrapper;   // the name found, or empty when there is an error
        std::string data;      // the data fork's bytes, "-" for none
        std::string resource;  // the resource fork's bytes, "-" for none
        const char *error;
    };
    const std::string data = "data fork bytes";
    const std::string resource = "resource fork";
    // The lengths 15 and 13 are those of the two strings. Each part fills one block of 128, so the
    // data fork starts at 128 and the resource fork at 256.
    const std::string macBinary = MacBinaryHeader(15, 13) + Padded(data) + Padded(resource);
    std::string wrongCrc = macBinary;
    // Changes a letter of the file name after the CRC was computed, so nothing but the CRC
    // disagrees.
    wrongCrc[3] = 'L';
    std::string three = MacBinaryHeader(15, 13, 130) + Padded(data) + Padded(resource);
    // The 40-byte secondary header is padded to a block of its own between the header and the data
    // fork, which moves the fork to 256.
    const std::string secondary = MacBinaryHeader(15, 0, 129, 40) + Padded(std::string(40, 'x')) + Padded(data);
    const std::vector<Case> cases = {
        {"MacBinary II", macBinary, "MacBinary II", data, resource, ""},
        {"MacBinary III", three, "MacBinary III", data, resource, ""},
        {"MacBinary II without padding after the last fork", macBinary.substr(0, 128 + 128 + 13), "MacBinary II", data,
         resource, ""},
        {"a secondary header and no resource fork", secondary, "MacBinary II", data, "-", ""},
        {"MacBinary cut inside a fork", macBinary.substr(0, 128 + 10), "", "", "",
         "the MacBinary II file is cut "
         "short: its forks need 269 bytes, "
         "it has 138"},
        {"MacBinary with a wrong CRC", wrongCrc, "", "", "", "not a whole MacBinary file: its header's CRC is 0x"},
        {"AppleSingle", AppleFile(0x00051600, {{3, "clip.mov"}, {1, data}, {2, resource}}), "AppleSingle", data,
         resource, ""},
        {"AppleDouble", AppleFile(0x00051607, {{9, std::string(32, 'f')}, {2, resource}}), "AppleDouble", "-", resource,
         ""},
        {"AppleDouble cut inside its resource fork",
         AppleFile(0x00051607, {{9, std::string(32, 'f')}, {2, resource}}).substr(0, 80), "", "", "",
         "the AppleDouble file is cut short: its entry 2 (13 bytes at byte 82) runs past its 80 bytes"},
        {"AppleSingle cut inside its entries", AppleFile(0x00051600, {{1, data}}).substr(0, 30), "", "", "",
         "the AppleSingle file is cut short in its list of 1 entries"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ByteSpan bytes = SpanOf(c.file);
        // Damaged files must be recognized too, or the read could not name what is wrong with
        // them.
        EXPECT_NE(host::ProbeMacWrapper(bytes, false), host::MacWrapper::None);
        const host::MacForksResult read = host::ReadMacForks(bytes);
        if (*c.error != '\0') {
            EXPECT_FALSE(read.forks);
            EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
            continue;
        }
        ASSERT_TRUE(read.forks) << read.error;
        EXPECT_EQ(read.forks->wrapperName, c.wrapper);
        // A missing fork becomes "-", which keeps it apart from a fork that is there but empty.
        const auto forkBytes = [&](const std::optional<host::ForkPlace> &place) {
            return place ? c.file.substr(place->offset, place->length) : std::string("-");
        };
        EXPECT_EQ(forkBytes(read.forks->data), c.data);
        EXPECT_EQ(forkBytes(read.forks->resource), c.resource);
    }
    // A header whose CRC is wrong is MacBinary only where no atom could begin.
    EXPECT_EQ(host::ProbeMacWrapper(SpanOf(wrongCrc), true), host::MacWrapper::None);
    // A header whose CRC is right is accepted under either value of the flag.
    EXPECT_EQ(host::ProbeMacWrapper(SpanOf(macBinary), true), host::MacWrapper::MacBinary);
    // A small atom's size also starts with a zero byte, as a MacBinary header does, and must not
    // be taken for one even with the flag off.
    EXPECT_EQ(host::ProbeMacWrapper(SpanOf(qt::Atom("mdat", std::string(200, '\0'))), false), host::MacWrapper::None);
}

}  // namespace
}  // namespace dovu::test
