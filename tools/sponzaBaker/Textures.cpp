// Procedural textures of the atrium and its sky. All patterns tile: noise is periodic and every
// block, brick and tile layout repeats exactly across the texture's edges.
#include "Textures.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace SponzaBaker {

// FreeImage is initialised once, an 8-bit bitmap is filled row by row from the linear pixels,
// saved as PNG, and then unloaded. The run function calls this from several std::async tasks at
// once.
void Image::savePNG(const std::string& path, bool withAlpha) const {
    static std::once_flag initialised;
    // call_once makes racing first calls from different threads run FreeImage_Initialise exactly
    // once. Later calls skip it.
    std::call_once(initialised, [] { FreeImage_Initialise(); });
    const int bpp = withAlpha ? 32 : 24;
    FIBITMAP* bitmap = FreeImage_Allocate(m_width, m_height, bpp);
    if (bitmap == nullptr) {
        throw std::runtime_error("cannot allocate an image for " + path);
    }
    // Clamps, then rounds to the nearest byte. For example, 0.5 gives 127.5, which becomes 128;
    // 1.3 clamps to 255 and -0.2 to 0.
    const auto byte = [](double v) { return BYTE(std::lround(clamp01(v) * 255.0)); };
    for (int y = 0; y < m_height; ++y) {
        // FreeImage stores the bottom row first.
        BYTE* row = FreeImage_GetScanLine(bitmap, m_height - 1 - y);
        for (int x = 0; x < m_width; ++x) {
            const Colour& c = at(x, y);
            // Each pixel takes 3 bytes, or 4 with alpha. FreeImage supplies each row's start, so
            // any row padding is skipped. The FI_RGBA_* offsets place each channel where the
            // platform's byte order expects it.
            BYTE* p = row + x * (bpp / 8);
            p[FI_RGBA_RED] = byte(c.r);
            p[FI_RGBA_GREEN] = byte(c.g);
            p[FI_RGBA_BLUE] = byte(c.b);
            if (withAlpha) {
                p[FI_RGBA_ALPHA] = byte(c.a);
            }
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_DEFAULT) != 0;
    // The bitmap is freed before the result is checked, so a failed save still releases it before
    // throwing.
    FreeImage_Unload(bitmap);
    if (!saved) {
        throw std::runtime_error("cannot write " + path);
    }
}

namespace {

// Staggered block layout over the unit square: rows of `rows` blocks high, `columns` wide, every
// other row shifted by half a block. Gives the distance to the nearest joint (in texture units)
// and a per-block random value.
void blockLayout(double u, double v, int columns, int rows, double& jointDistance, double& blockRandom) {
    const double row = v * rows;
    const int r = int(std::floor(row));
    // Odd rows shift by half a block. Only even row counts are passed here (4 and 16), so the rows
    // just above and below the texture's top edge have different parity and the stagger continues
    // across it.
    const double shift = (r % 2) * 0.5;
    const double column = u * columns + shift;
    const int c = int(std::floor(column));
    const double fu = (column - c) / columns;
    const double fv = (row - r) / rows;
    // With columns 2, rows 4, u 0.1 and v 0.3: the row is 1.2, so r is 1 and the shift is 0.5. The
    // column is 0.7, so c is 0. Then fu is 0.35 and fv is 0.05, and the joint distance is
    // min(0.35, 0.15, 0.05, 0.2), which is 0.05.
    jointDistance = std::min({fu, 1.0 / columns - fu, fv, 1.0 / rows - fv});
    // Wrapping c lets a block cut by the right edge share its random value with its other half.
    // For example, with columns 2 on an odd row, u 0.9 gives c 2, which wraps to 0, the same block
    // as u 0.1.
    blockRandom = hash2(((c % columns) + columns) % columns, ((r % rows) + rows) % rows, 77);
}

Colour sandstone(double u, double v, double tint) {
    const double grain = fbm(u, v, 8, 5, 3);
    const double fine = periodicNoise(u, v, 128, 9);
    // v*24*pi spans 12 whole sine periods over v, so the strata meet at the top and bottom edges.
    const double layers = 0.5 + 0.5 * std::sin((v * 24 + grain * 3) * pi);
    const Colour base(0.72, 0.63, 0.50);
    // A tint of 0.5 adds nothing, so the jointless variant gets the plain average shade.
    const double shade = 0.78 + 0.28 * grain + 0.06 * fine + 0.05 * layers + 0.12 * (tint - 0.5);
    return Colour(base.r * shade, base.g * shade * (0.98 + 0.04 * tint), base.b * shade * (0.95 + 0.05 * grain));
}

} // namespace

Image stoneColour(int size, bool joints) {
    Image image(size, size);
    image.fill([joints](double u, double v) {
        double joint = 1, tint = 0.5;
        if (joints) {
            blockLayout(u, v, 2, 4, joint, tint);
        }
        Colour c = sandstone(u, v, tint);
        if (joints) {
            // Mortar is fully drawn within 0.002 texture units of a joint and fades out by 0.006.
            // At 1024 pixels that is about 2 and 6 pixels.
            const double mortar = 1.0 - smoothstep(0.002, 0.006, joint);
            c = mix(c, Colour(0.45, 0.41, 0.36), mortar * 0.85);
        }
        return c;
    });
    return image;
}

Image stoneHeight(int size, bool joints) {
    Image image(size, size);
    image.fill([joints](double u, double v) {
        double joint = 1, tint = 0.5;
        if (joints) {
            blockLayout(u, v, 2, 4, joint, tint);
        }
        const double surface = 0.75 + 0.2 * fbm(u, v, 16, 4, 21);
        // The surface height falls smoothly to 0 at each joint, so the joints are cut in as
        // grooves.
        const double h = joints ? surface * smoothstep(0.0, 0.008, joint) : surface;
        return Colour(h, h, h);
    });
    return image;
}

Image brickColour(int size) {
    Image image(size, size);
    image.fill([](double u, double v) {
        double joint, brick;
        blockLayout(u, v, 4, 16, joint, brick);
        const double noise = fbm(u, v, 16, 4, 5);
        // The per-block random value picks a colour between the two fired-clay colours, so every
        // brick gets one uniform hue.
        const Colour fired = mix(Colour(0.55, 0.22, 0.13), Colour(0.68, 0.35, 0.20), brick);
        Colour c = fired * (0.8 + 0.35 * noise);
        const double mortar = 1.0 - smoothstep(0.003, 0.006, joint);
        return mix(c, Colour(0.70, 0.67, 0.60) * (0.9 + 0.2 * noise), mortar);
    });
    return image;
}

Image brickHeight(int size) {
    Image image(size, size);
    image.fill([](double u, double v) {
        double joint, brick;
        blockLayout(u, v, 4, 16, joint, brick);
        const double h = (0.8 + 0.15 * fbm(u, v, 32, 3, 8)) * smoothstep(0.002, 0.008, joint);
        return Colour(h, h, h);
    });
    return image;
}

Image floorColour(int size) {
    Image image(size, size);
    image.fill([](double u, double v) {
        // Two tiles each way; grout along the tile edges.
        const int tu = int(std::floor(u * 2)), tv = int(std::floor(v * 2));
        // With u and v in [0, 1), tu and tv are each 0 or 1. The off-diagonal tiles are dark,
        // which gives a 2 x 2 checker that repeats across the edges.
        const bool dark = (tu + tv) % 2 != 0;
        const double fu = u * 2 - tu, fv = v * 2 - tv;
        const double edge = std::min({fu, 1 - fu, fv, 1 - fv});
        const double turbulence = fbm(u, v, 4, 6, dark ? 31 : 37);
        // The sine's absolute value has a period of pi, and u*3 and v*2 shift the argument by
        // whole multiples of pi across the texture, so the veins wrap. Raising to the power 12
        // keeps only thin lines where the sine is near 0.
        const double vein = std::pow(1.0 - std::fabs(std::sin((u * 3 + v * 2 + turbulence * 4) * pi)), 12);
        Colour c = dark ? Colour(0.46, 0.32, 0.25) : Colour(0.86, 0.82, 0.74);
        c = c * (0.88 + 0.2 * turbulence);
        c = mix(c, dark ? Colour(0.75, 0.68, 0.62) : Colour(0.45, 0.42, 0.40), vein * 0.5);
        const double grout = 1.0 - smoothstep(0.004, 0.009, edge);
        return mix(c, Colour(0.18, 0.17, 0.16), grout);
    });
    return image;
}

Image floorHeight(int size) {
    Image image(size, size);
    image.fill([](double u, double v) {
        // This recomputes the same tile fractions as floorColour, so the grooves line up with the
        // grout.
        const double fu = u * 2 - std::floor(u * 2), fv = v * 2 - std::floor(v * 2);
        const double edge = std::min({fu, 1 - fu, fv, 1 - fv});
        const double h = 0.9 * smoothstep(0.003, 0.012, edge) + 0.05 * periodicNoise(u, v, 64, 4);
        return Colour(h, h, h);
    });
    return image;
}

Image plasterColour(int size) {
    Image image(size, size);
    image.fill([](double u, double v) {
        const double n = fbm(u, v, 4, 6, 12);
        return Colour(0.86, 0.82, 0.74) * (0.88 + 0.16 * n);
    });
    return image;
}

Image terracottaColour(int size) {
    Image image(size, size);
    image.fill([](double u, double v) {
        const double n = fbm(u, v, 8, 4, 41);
        // v*60*pi gives 30 whole periods over the texture, so the rings tile vertically.
        const double rings = 0.5 + 0.5 * std::sin(v * 60 * pi + n * 2);
        return Colour(0.66, 0.34, 0.20) * (0.8 + 0.25 * n + 0.06 * rings);
    });
    return image;
}

Image bannerColour(int width, int height, const Colour& cloth) {
    Image image(width, height);
    const Colour gold(0.85, 0.66, 0.25);
    image.fill([&](double u, double v) {
        // Swallow tail: the bottom 12% is cut in a V.
        const double tail = 0.88 + 0.12 * std::fabs(u - 0.5) * 2;
        if (v > tail) {
            return Colour(0, 0, 0, 0);
        }
        // u*width at pixel centres is x+0.5, so each sine term alternates between +1 and -1 from
        // pixel to pixel. The weave therefore takes only the values 0.88, 0.94 and 1.0.
        const double weave = 0.94 + 0.03 * std::sin(u * width * pi) + 0.03 * std::sin(v * height * pi);
        Colour c = cloth * (weave * (0.85 + 0.2 * fbm(u, v * 2, 4, 4, 55)));
        // A gold border inset from the edges, following the tail.
        const double border = std::min({u, 1 - u, v, tail - v});
        if (border > 0.035 && border < 0.06) {
            c = gold * weave;
        }
        // An emblem: a gold ring with a star in the upper half.
        const double dx = (u - 0.5) * 1.0, dy = (v - 0.36) * double(height) / width;
        const double radius = std::sqrt(dx * dx + dy * dy);
        const double angle = std::atan2(dy, dx);
        // The star's radius swings between 0.11 and 0.23, with eight points.
        const double star = 0.17 + 0.06 * std::cos(angle * 8);
        if ((radius > 0.27 && radius < 0.31) || radius < star) {
            c = gold * (weave * (0.9 + 0.2 * (1 - radius * 2)));
        }
        return c;
    });
    return image;
}

Image leafColour(int width, int height) {
    Image image(width, height);
    image.fill([](double u, double v) {
        // v = 0 at the tip (top), 1 at the stem.
        const double along = 1.0 - v;
        // The half-width is zero at both ends. It peaks at 0.46 where along^0.8 is 0.5, which is
        // about along 0.42.
        const double halfWidth = 0.46 * std::pow(std::sin(pi * std::pow(along, 0.8)), 0.9);
        const double across = std::fabs(u - 0.5);
        if (across > halfWidth || along < 0.02) {
            // Cut-out pixels keep a leaf-green colour with alpha 0.
            return Colour(0.1, 0.3, 0.1, 0.0);
        }
        const double rib = 1.0 - smoothstep(0.0, 0.02, across);
        // The max guards against division by a half-width that is nearly zero near the ends.
        const double side = across / std::max(halfWidth, 1e-6);
        const double veins = 0.5 + 0.5 * std::sin((along * 14 - side * 4) * pi);
        Colour c = mix(Colour(0.10, 0.32, 0.08), Colour(0.22, 0.50, 0.12), along * 0.6 + 0.2 * fbm(u, v, 4, 3, 2));
        c = c * (0.9 + 0.1 * veins - 0.15 * side * side);
        c = mix(c, Colour(0.55, 0.68, 0.30), rib * 0.7);
        c.a = 1.0;
        return c;
    });
    return image;
}

// The sky's glow and sun disc use this same normalised vector.
Vec3 sunDirection() { return Vec3(-0.35, 0.82, 0.45).direction(); }

namespace {

// The sky's radiance (display-referred) in a direction, y up.
Colour skyColour(const Vec3& d) {
    const Vec3 sun = sunDirection();
    const double elevation = d.y;
    Colour c;
    if (elevation >= 0) {
        // The zenith is deep blue and the horizon is pale. For example, elevation 0.5 gives t
        // 0.125, which is mostly blue.
        const double t = std::pow(1.0 - elevation, 3);
        c = mix(Colour(0.20, 0.38, 0.78), Colour(0.70, 0.80, 0.92), t);
        // Clouds on a plane overhead, fading towards the horizon.
        const double scale = 1.0 / std::max(elevation, 0.06);
        const double cu = d.x * scale * 0.12, cv = d.z * scale * 0.12;
        // Taking the fractional part wraps the plane coordinates into [0, 1), where the periodic
        // fbm continues without seams.
        const double cloud = smoothstep(0.52, 0.75, fbm(cu - std::floor(cu), cv - std::floor(cv), 4, 5, 91));
        c = mix(c, Colour(0.95, 0.95, 0.97), cloud * smoothstep(0.02, 0.25, elevation) * 0.85);
    } else {
        // Below the horizon: a warm, hazy ground.
        c = mix(Colour(0.62, 0.66, 0.70), Colour(0.36, 0.33, 0.29), smoothstep(0.0, 0.3, -elevation));
    }
    const double cosSun = d.dot(sun);
    // Two lobes make the sun's glow: a tight one with power 64 and a broad one with power 8.
    const double glow = std::pow(std::max(cosSun, 0.0), 64) * 0.5 + std::pow(std::max(cosSun, 0.0), 8) * 0.15;
    c = c + Colour(1.0, 0.9, 0.7) * glow;
    // The cosine 0.9995 is a cone of about 1.8 degrees, drawn as a solid sun disc.
    if (cosSun > 0.9995) {
        c = Colour(1, 0.98, 0.9);
    }
    return c;
}

} // namespace

Image skyFace(int face, int size) {
    Image image(size, size);
    image.fill([face](double u, double v) {
        // The loader mirrors each face left to right, then the rows run down the face: s and t of
        // the graphics library's cube-map face layout.
        const double sc = 2 * (1 - u) - 1;
        const double tc = 2 * v - 1;
        Vec3 d;
        switch (face) {
        case 0: d = Vec3(1, -tc, -sc); break;
        case 1: d = Vec3(-1, -tc, sc); break;
        // On the +Y face, u and v of 0.5 give (0, 1, 0), straight up.
        case 2: d = Vec3(sc, 1, tc); break;
        case 3: d = Vec3(sc, -1, -tc); break;
        case 4: d = Vec3(sc, -tc, 1); break;
        default: d = Vec3(-sc, -tc, -1); break;
        }
        // The direction is normalised so that d.y is the sine of the elevation that skyColour
        // expects.
        return skyColour(d.direction());
    });
    return image;
}

} // namespace SponzaBaker

namespace SponzaBaker {

Image woodColour(int size) {
    Image image(size, size);
    image.fill([](double u, double v) {
        // There are six planks, numbered 0 to 5. Each has its own grain offset and noise seed, so
        // neighbouring planks do not match.
        const int plank = int(std::floor(u * 6));
        const double fu = u * 6 - plank;
        const double grain = fbm(u * 0.25 + plank * 0.37, v, 4, 5, 61 + plank);
        const double streaks = 0.5 + 0.5 * std::sin((fu * 3 + grain * 6 + v * 2) * pi * 2);
        Colour c = Colour(0.36, 0.22, 0.12) * (0.75 + 0.3 * grain + 0.08 * streaks + 0.1 * hash2(plank, 0, 5));
        // The outer 3% of each plank's width is darkened to mark the seams between planks.
        if (fu < 0.03 || fu > 0.97) {
            c = c * 0.45;
        }
        // Two iron bands.
        const double band = std::min(std::fabs(v - 0.25), std::fabs(v - 0.75));
        if (band < 0.03) {
            c = Colour(0.16, 0.16, 0.17) * (0.9 + 0.2 * periodicNoise(u, v, 64, 3));
        }
        return c;
    });
    return image;
}

} // namespace SponzaBaker
