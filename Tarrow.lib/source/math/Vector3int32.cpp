// Reading integer triples from binary data: the reader lives in core, the type here.
#include <Tarrow/math/Vector3int32.h>

#include <Tarrow/core/BinaryInput.h>

namespace Tarrow {

Vector3int32 BinaryInput::readVector3int32() {
    // Named steps: the order of function arguments is unspecified, the order in the file is not.
    const int32_t x = readInt32();
    const int32_t y = readInt32();
    const int32_t z = readInt32();
    return Vector3int32(x, y, z);
}

} // namespace Tarrow
