#pragma once
// The luminance histogram of a set of cells: 256 bins, each counting the alpha of the cells
// whose luminance falls in it. The colour adjustment pivots its contrast on the mean; the frame
// pipeline draws it over the canvas while the View menu's histogram flag is on.

#include <vector>

class Zonel;

class Histogram {
public:
    static constexpr int kBins = 256;

    // Fills every field from the cells' colours (composited over the canvas colour on a Color
    // canvas). A null list counts as empty.
    void fromData(std::vector<Zonel*>* cells);
    // Draws the plot at the bottom right of the canvas view.
    void draw();

    // Mean luminance, or 0.5 for an empty set.
    float mean() const { return count > 0 ? sum / static_cast<float>(count) : 0.5f; }

    float bins[kBins] = {};
    float levels[kBins] = {};  // every entry holds sum after a fill
    int count = 0;
    float maxBin = -9999.0f;
    float sum = 0.0f;
};
