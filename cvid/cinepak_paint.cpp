#include "cvid/cinepak_paint.h"

namespace dovu {

void CinepakPaintClipped(const CinepakPicture &picture, std::uint64_t x, std::uint64_t y,
                         const CinepakBlockSources &sources) {
    for (std::uint64_t row = 0; row < 4 && y + row < picture.height; ++row) {
        for (std::uint64_t column = 0; column < 4 && x + column < picture.width; ++column) {
            std::memcpy(picture.At(x + column, y + row), sources[row][column], 3);
        }
    }
}

}  // namespace dovu
