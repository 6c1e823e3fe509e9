// The size an uncompressed BMP, TGA or binary PBM/PGM/PPM file must have, from its own header.
// The image library decodes a truncated file of these kinds as a full image of whatever lies past
// the end, so the loader compares this size with the bytes it was given.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>

namespace Tarrow {

/**
 The bytes through the end of the pixel data that the header declares, or -1 when the file is of
 another kind, compressed, or its header is not one this check reads (the library then decides).
*/
int64_t declaredUncompressedFileSize(FREE_IMAGE_FORMAT fileType, const uint8_t* bytes, size_t size);

} // namespace Tarrow
