#pragma once
// The picture the editing and drawing benchmarks edit part of: 166 x 144 cells, the left 112
// columns grey with a little noise (16 128 cells one fill with tolerance takes), the rest blue.

#include "core/ZonelApp.h"

#include <random>

namespace bench {

constexpr int kPictureWidth = 166;
constexpr int kPictureHeight = 144;
constexpr int kGreyColumns = 112;  // 112 x 144 = 16 128 grey cells

// Paints the picture into the canvas's cells, the same every run.
inline void paintEditPicture(ZonelApp& app) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int row = 0; row < kPictureHeight; ++row)
        for (int col = 0; col < kPictureWidth; ++col) {
            Zonel& z = app.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            const bool grey = col < kGreyColumns;
            z.color[0] = static_cast<unsigned char>(grey ? 128 + noise(random) : 20);
            z.color[1] = static_cast<unsigned char>(grey ? 128 + noise(random) : 30);
            z.color[2] = static_cast<unsigned char>(grey ? 128 + noise(random) : 90);
            z.color[3] = 255;
        }
}

}  // namespace bench
