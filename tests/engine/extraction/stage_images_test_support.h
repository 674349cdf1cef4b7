// Helpers for the tests of the later extraction stages: the shared stage test image, random
// fixtures and parameter guard, plus drawn skeletons and these stages' own fixture sizes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/extraction/stage_test_support.h"

namespace lorix::stagetest {

using Image = test::TestImage;
using test::ParamsGuard;
using test::randomImage;

// A white skeleton image with black pixels where the picture has '#'; rows of equal length.
inline Image fromPicture(const std::vector<std::string>& picture) {
    Image image(static_cast<int>(picture[0].size()), static_cast<int>(picture.size()), 255);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (picture[y][x] == '#') image.at(x, y) = 0;
    return image;
}

// Black pixels along the engine's line walk, end point included.
inline void drawLine(Image& image, int x1, int y1, int x2, int y2) {
    walkLine(x1, y1, x2, y2, [&](int x, int y) { image.at(x, y) = 0; });
    image.at(x2, y2) = 0;
}

// Sizes from 1 x 1 up, thin, square and odd shapes.
inline const std::vector<std::pair<int, int>>& fixtureSizes() {
    static const std::vector<std::pair<int, int>> sizes = {
        {1, 1}, {1, 2},   {2, 1},   {2, 2},  {3, 3},   {1, 9},   {9, 1},  {4, 7},   {7, 4},
        {5, 5}, {12, 13}, {13, 12}, {14, 6}, {16, 16}, {17, 23}, {31, 9}, {40, 33},
    };
    return sizes;
}

}  // namespace lorix::stagetest
