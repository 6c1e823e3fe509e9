// Draws the engine's window icon, a lens aperture, and writes it as an RGBA PNG. The picture is
// computed, not copied from anywhere: a blue ring around six overlapping blades, 4 x 4 samples
// per pixel for smooth edges, transparent outside the ring.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// The colour at a point of the unit square (centre 0.5, 0.5), before coverage is averaged.
Rgba sample(double x, double y) {
    const double dx = x - 0.5;
    const double dy = y - 0.5;
    const double radius = std::sqrt(dx * dx + dy * dy);
    if (radius > 0.48) {
        return {};
    }
    if (radius > 0.40) {
        // The lens barrel: lighter towards the top left.
        const double light = 0.55 + 0.45 * (0.5 - (dx + dy) * 0.7);
        return {0.10 * light, 0.35 * light, 0.80 * light, 1.0};
    }
    // Six blades: a point belongs to blade k when it lies beyond that blade's straight edge,
    // which is tangent to the central opening and rotated by k * 60 degrees.
    const double opening = 0.16;
    const double angle = std::atan2(dy, dx);
    for (int k = 0; k < 6; ++k) {
        const double edgeAngle = k * pi / 3.0 + 0.35;
        const double distance = dx * std::cos(edgeAngle) + dy * std::sin(edgeAngle);
        if (distance > opening) {
            const double shade = 0.25 + 0.08 * ((k + int(std::floor((angle + pi) * 3.0 / pi))) % 3);
            return {shade, shade, shade + 0.05, 1.0};
        }
    }
    // The opening shows a soft highlight.
    const double glow = 1.0 - radius / opening;
    return {0.55 + 0.45 * glow, 0.80 + 0.20 * glow, 1.0, 1.0};
}

std::vector<uint8_t> drawIcon(int size) {
    constexpr int samples = 4;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const Rgba c = sample((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size);
                    // Colours are summed weighted by their coverage, so edges do not darken.
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            uint8_t* out = &pixels[(size_t(py) * size + px) * 4];
            const double alpha = sum.a / (samples * samples);
            const double scale = sum.a > 0 ? 1.0 / sum.a : 0.0;
            out[0] = uint8_t(std::lround(std::fmin(1.0, sum.r * scale) * 255.0));
            out[1] = uint8_t(std::lround(std::fmin(1.0, sum.g * scale) * 255.0));
            out[2] = uint8_t(std::lround(std::fmin(1.0, sum.b * scale) * 255.0));
            out[3] = uint8_t(std::lround(alpha * 255.0));
        }
    }
    return pixels;
}

void appendBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    appendBig32(out, uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(crc32(0L, &out[typeAt], uInt(4 + data.size())));
    appendBig32(out, crc);
}

// A non-interlaced 8-bit RGBA PNG; every row uses filter 0.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgba.begin() + ptrdiff_t(y) * width * 4;
        raw.insert(raw.end(), row, row + ptrdiff_t(width) * 4);
    }
    uLongf compressedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress the pixels");
    }
    compressed.resize(compressedSize);

    std::vector<uint8_t> header;
    appendBig32(header, uint32_t(width));
    appendBig32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace

int main(int argc, char** argv) {
    std::string output;
    int size = 64;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (argument == "--size" && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "iconBaker: unknown argument '%s'\n", argument.c_str());
            return 2;
        }
    }
    if (output.empty() || size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: iconBaker --output file.png [--size 8..1024]\n");
        return 2;
    }
    try {
        const std::vector<uint8_t> png = encodePng(drawIcon(size), size, size);
        std::ofstream file(output, std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (!file) {
            throw std::runtime_error("cannot write " + output);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "iconBaker: %s\n", error.what());
        return 1;
    }
    return 0;
}
