// A one-channel float image: heightfields and grey maps, loadable from any image file.
#pragma once

#include <Tarrow/image/Map2D.h>
#include <Tarrow/math/Color1.h>
#include <Tarrow/math/Color1uint8.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color3uint8.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Color4uint8.h>

#include <memory>
#include <string>

namespace Tarrow {

class Image1 : public Map2D<Color1, Color1> {
public:
    /** Every value 0. */
    static std::shared_ptr<Image1> create(int width, int height, WrapMode wrapMode = WrapMode::ERROR);
    /** An empty 0 x 0 map. */
    static std::shared_ptr<Image1> create(WrapMode wrapMode = WrapMode::ERROR);
    /** Throws what Image::fromFile throws. */
    static std::shared_ptr<Image1> fromFile(const std::string& filename, WrapMode wrapMode = WrapMode::ERROR);

    /**
     Replaces size and values with those of an image file. Float files keep their values (the mean
     of red, green and blue for colour); every other file goes through the image library's 8-bit
     grey conversion first. Throws what Image::fromFile throws, leaving the map unchanged.
    */
    void load(const std::string& filename);

    // Replace size and values from width x height packed pixels, top row first. Colour pixels
    // give the mean of red, green and blue; alpha is ignored; bytes count 255 as 1.
    void copyArray(const Color1* source, int width, int height);
    void copyArray(const Color1uint8* source, int width, int height);
    void copyArray(const Color3* source, int width, int height);
    void copyArray(const Color3uint8* source, int width, int height);
    void copyArray(const Color4* source, int width, int height);
    void copyArray(const Color4uint8* source, int width, int height);

protected:
    Image1(int width, int height, WrapMode wrapMode);
};

} // namespace Tarrow
