#include "module_rows.h"

namespace dovu::test {

const std::vector<ModuleRow> &ModuleRows() {
    static const std::vector<ModuleRow> rows = {
        {"DOVURGB", "dovuRGBEntry", "dovuCODEC/2 (rgb)", 8, true, {0, 4, 16, 24}, false, false},
#ifdef DOVU_HAVE_DOVUCVID
        {"DOVUCVID", "dovuCVIDEntry", "dovuCODEC/2 (cvid)", 24, false, {8, 16, 32}, false, false},
#endif
#ifdef DOVU_HAVE_DOVUCRAM
        {"DOVUCRAM", "dovuCRAMEntry", "dovuCODEC/2 (cram)", 16, false, {0, 15, 24}, false, false},
        {"DOVUCRAM", "dovuCRAMEntry", "dovuCODEC/2 (cram)", 8, true, {4, 32}, false, false},
#endif
#ifdef DOVU_HAVE_DOVURLE
        {"DOVURLE", "dovuRLEEntry", "dovuCODEC/2 (rle)", 8, true, {4, 24}, true, true},
#endif
    };
    return rows;
}

}  // namespace dovu::test
