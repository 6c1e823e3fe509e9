// Thread names on Linux through pthread_setname_np, which holds 15 characters and a terminator.
#include <Tarrow/platform/threadName.h>

#include <pthread.h>

namespace Tarrow::platform {

namespace {

constexpr size_t MAX_NAME_LENGTH = 15;

} // namespace

void setCurrentThreadName(const std::string& name) {
    const std::string shortened = name.substr(0, MAX_NAME_LENGTH);
    pthread_setname_np(pthread_self(), shortened.c_str());
}

std::string currentThreadName() {
    char buffer[MAX_NAME_LENGTH + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) != 0) {
        return {};
    }
    return buffer;
}

} // namespace Tarrow::platform
