// The last system error is errno; the message comes from the C library's table, which also tells
// codes it does not know (instead of inventing "Unknown error N").
#include <Tarrow/platform/systemError.h>

#include <cerrno>
#include <cstring>

namespace Tarrow::platform {

int lastSystemError() {
    return errno;
}

void setLastSystemError(int code) {
    errno = code;
}

bool systemErrorMessage(int code, std::string& message) {
    const char* description = strerrordesc_np(code);
    if (description == nullptr) {
        return false;
    }
    message = description;
    return true;
}

} // namespace Tarrow::platform
