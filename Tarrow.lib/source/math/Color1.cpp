// Conversions between the float and 8-bit grey forms.
#include <Tarrow/math/Color1.h>

#include <Tarrow/math/Color1uint8.h>

namespace Tarrow {

Color1::Color1(const Color1uint8& color) : value(byteToUnitFloat(color.value)) {}

Color1uint8::Color1uint8(const Color1& color) : value(quantizeUnitToByte(color.value)) {}

} // namespace Tarrow
