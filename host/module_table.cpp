#include "host/module_table.h"

#include <array>

#include "host/four_cc.h"

namespace dovu::host {

namespace {

struct TableRow {
    std::uint32_t code;
    const char *moduleName;
    const char *procedureName;
};

constexpr std::array<TableRow, 7> kBuiltInTable{{
    {FourCc("DIB "), "DOVURGB", "dovuRGBEntry"},
    {FourCc("CVID"), "DOVUCVID", "dovuCVIDEntry"},
    {FourCc("CRAM"), "DOVUCRAM", "dovuCRAMEntry"},
    {FourCc("MSVC"), "DOVUCRAM", "dovuCRAMEntry"},
    {FourCc("WHAM"), "DOVUCRAM", "dovuCRAMEntry"},
    {FourCc("RLE8"), "DOVURLE", "dovuRLEEntry"},
    {FourCc("MRLE"), "DOVURLE", "dovuRLEEntry"},
}};

}  // namespace

std::optional<CodecModuleChoice> FindCodecModule(std::uint32_t /*fourcc*/, std::uint32_t compression) {
    // The compression names the coding of the frames; the handler code names
    // the program that wrote them and is often 0 or a stranger's code, so the
    // built-in table goes by the compression alone.  The bitmap formats'
    // numbers stand for their codes.
    std::uint32_t code = compression;
    if (compression == 0) code = FourCc("DIB ");
    if (compression == 1) code = FourCc("RLE8");
    for (const TableRow &row : kBuiltInTable) {
        if (SameFourCcIgnoringCase(row.code, code)) return CodecModuleChoice{row.moduleName, row.procedureName};
    }
    return std::nullopt;
}

}  // namespace dovu::host
