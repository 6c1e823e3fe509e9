// Normal maps from height images: flat input, the default depth scale, wrap-around and the options.
#include <Tarrow/image/normalMap.h>

#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/ImageFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Tarrow;

namespace {

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

Pixel pixelAt(const std::shared_ptr<CPUPixelTransferBuffer>& buffer, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(buffer->row(y)) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The channel value for v in [-1, 1] mapped to 0 ... 255 (or for alpha, v itself).
int channel(double v) {
    return int(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

// Height images of one byte per pixel.
struct Heights {
    int width, height;
    std::vector<uint8_t> bytes;
    Heights(int width, int height, uint8_t value = 0)
        : width(width), height(height), bytes(size_t(width) * size_t(height), value) {}
    uint8_t& at(int x, int y) { return bytes[size_t(y) * size_t(width) + size_t(x)]; }
    std::shared_ptr<CPUPixelTransferBuffer> normalMap(const BumpMapPreprocess& preprocess = BumpMapPreprocess()) const {
        return computeNormalMap(width, height, 1, bytes.data(), preprocess);
    }
};

} // namespace

TEST(computeNormalMap, constantHeightPointsStraightUpWithThatHeight) {
    const uint8_t values[] = {0, 77, 255};
    const int bytesPerPixel[] = {1, 3, 4};
    for (const uint8_t v : values) {
        for (const int bpp : bytesPerPixel) {
            const int width = 5, height = 3;
            // Only each pixel's first byte is a height; the others must be ignored.
            std::vector<uint8_t> pixels(size_t(width * height * bpp), uint8_t(200));
            for (int i = 0; i < width * height; ++i) {
                pixels[size_t(i * bpp)] = v;
            }
            const auto buffer = computeNormalMap(width, height, bpp, pixels.data(), BumpMapPreprocess());
            ASSERT_EQ(buffer->width(), width);
            ASSERT_EQ(buffer->height(), height);
            EXPECT_EQ(buffer->format(), ImageFormat::RGBA8());
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    EXPECT_EQ(pixelAt(buffer, x, y), (Pixel{128, 128, 255, v})) << int(v) << " " << bpp;
                }
            }
        }
    }
}

TEST(computeNormalMap, depthScaleComesFromTheLargerSide) {
    // A step in x: every pixel of column 1 has its left neighbour at 10 and the rest at 0, so
    // dx = 2*10 + 10 + 10 = 40 and dy = 0. The default depth is 2% of the larger side: 10.24 pixels
    // for 512 x 256 and 256 x 512, giving z = 255 / 10.24 * 8 = 199.21875; a positive extent is
    // taken as it is.
    struct Case {
        int width, height;
        float zExtentPixels;
        double z;
    };
    const Case cases[] = {{512, 256, -0.02f, 199.21875}, {256, 512, -0.02f, 199.21875}, {16, 8, 4.0f, 510.0}};
    for (const Case& c : cases) {
        Heights image(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            image.at(0, y) = 10;
        }
        BumpMapPreprocess preprocess;
        preprocess.zExtentPixels = c.zExtentPixels;
        const auto buffer = image.normalMap(preprocess);
        const double length = std::sqrt(40.0 * 40.0 + c.z * c.z);
        const Pixel expected{channel(0.5 * 40.0 / length + 0.5), 128, channel(0.5 * c.z / length + 0.5), 0};
        EXPECT_EQ(pixelAt(buffer, 1, c.height / 2), expected) << c.width << " x " << c.height;
        // Column 0 itself has equal neighbours on both sides (the last column and column 1): flat.
        EXPECT_EQ(pixelAt(buffer, 0, 0), (Pixel{128, 128, 255, 10}));
    }
}

TEST(computeNormalMap, neighboursWrapAroundTheEdges) {
    Heights image(6, 5);
    image.at(0, 0) = 255;
    const auto buffer = image.normalMap();
    // (5, 0) sees the bright pixel as its right-hand neighbour: the normal leans to -x.
    const Pixel leftOfIt = pixelAt(buffer, 5, 0);
    EXPECT_LT(leftOfIt.r, 128);
    EXPECT_EQ(leftOfIt.g, 128);
    // (0, 4) sees it below: dy > 0.
    const Pixel aboveIt = pixelAt(buffer, 0, 4);
    EXPECT_EQ(aboveIt.r, 128);
    EXPECT_GT(aboveIt.g, 128);
    // (5, 4) sees it diagonally, through both wraps.
    const Pixel diagonal = pixelAt(buffer, 5, 4);
    EXPECT_LT(diagonal.r, 128);
    EXPECT_GT(diagonal.g, 128);
    // Out of its reach nothing tilts.
    EXPECT_EQ(pixelAt(buffer, 3, 2), (Pixel{128, 128, 255, 0}));
    EXPECT_EQ(pixelAt(buffer, 0, 0), (Pixel{128, 128, 255, 255}));
}

TEST(computeNormalMap, lowPassFilterStoresTheMeanOfNineHeights) {
    Heights image(3, 3);
    image.at(1, 1) = 255;
    BumpMapPreprocess preprocess;
    preprocess.lowPassFilter = true;
    const auto buffer = image.normalMap(preprocess);
    // 255 / 2295 of full height everywhere: every pixel's 3 x 3 block holds the one bright pixel.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(pixelAt(buffer, x, y).a, channel(255.0 / 2295.0)) << x << ", " << y;
        }
    }
}

TEST(computeNormalMap, scaleZByNzMultipliesTheHeightByTheNormalsZ) {
    Heights image(4, 4, 200);
    image.at(0, 1) = 100;
    BumpMapPreprocess preprocess;
    preprocess.scaleZByNz = true;
    preprocess.zExtentPixels = 4.0f;
    const auto buffer = image.normalMap(preprocess);
    // (1, 1): left neighbour 100 instead of 200, so dx = -200 and z = 510.
    const double nz = 510.0 / std::sqrt(200.0 * 200.0 + 510.0 * 510.0);
    EXPECT_EQ(pixelAt(buffer, 1, 1).a, channel(200.0 / 255.0 * nz));
    // Flat pixels keep their height.
    EXPECT_EQ(pixelAt(buffer, 3, 3).a, 200);
}
