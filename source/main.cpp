// Palvane's entry: the C run-time hands over argc/argv already split.
#include <GLTarrow/GLTarrow.h>

int main(int /*argc*/, char** /*argv*/) {
    return 0;
}
