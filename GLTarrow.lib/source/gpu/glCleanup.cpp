// The list behind cleanupGLTarrow.
#include <GLTarrow/gpu/glCleanup.h>

#include <vector>

namespace Tarrow {

namespace {

// Never destroyed, so registrations from other statics' destructors at exit stay safe.
std::vector<GLCleanupFunction>& registered() {
    static auto* functions = new std::vector<GLCleanupFunction>();
    return *functions;
}

} // namespace

void registerGLCleanup(GLCleanupFunction function) {
    auto& functions = registered();
    for (GLCleanupFunction existing : functions) {
        if (existing == function) {
            return;
        }
    }
    functions.push_back(function);
}

void cleanupGLTarrow() {
    auto& functions = registered();
    while (!functions.empty()) {
        const GLCleanupFunction function = functions.back();
        functions.pop_back();
        function();
    }
}

} // namespace Tarrow
