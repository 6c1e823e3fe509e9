// Entry of every GL test binary: the tests run with one shared context.
#include "GLTestEnvironment.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TarrowTest::GLTestEnvironment());
    return RUN_ALL_TESTS();
}

// The GL driver leaves two small allocations behind after it is unloaded; its frames show as an
// unknown module, so no name suppression can match them. Leak checks stay on in every other binary.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
