// The core start-up, the exit hook it registers, and the notice text.
#include <Tarrow/core/initTarrow.h>

#include <Tarrow/core/System.h>
#include <Tarrow/core/network.h>

#include <cstdlib>

namespace Tarrow {

namespace {

// Set by the first initTarrow call and never cleared, so every later call returns at once, even
// after cleanupTarrow has run at exit.
bool s_started = false;

// Made on first use, so its destructor sits in the exit list just before the hook registered next.
TarrowSpecification& keptSpecification() {
    static TarrowSpecification specification;
    return specification;
}

// Registered with atexit by initTarrow. It shuts the network down before the system layer, which
// is the reverse of the start-up order in initTarrow.
void cleanupTarrow() {
    cleanupNetwork();
    System::cleanup();
}

// Format text for license(). The %s takes a string placed right after the engine's name, and the
// %d takes the linked version number.
const char* const NOTICE =
    "This program uses the Tarrow engine%s, which includes software from these projects:\n"
    "\n"
    "  - libpng, the PNG reference library, and zlib, through the image library.\n"
    "  - The Independent JPEG Group's JPEG library, through the image library.\n"
    "  - The FFmpeg libraries (libavformat, libavcodec, libavutil, libswscale) for video files,\n"
    "    under the GNU Lesser General Public License.\n"
    "\n"
    "Tarrow is distributed under this licence:\n"
    "\n"
    "Redistribution and use in source and binary forms, with or without modification, are\n"
    "permitted provided that the following conditions are met:\n"
    "\n"
    "  1. Redistributions of source code must retain the above copyright notice, this list of\n"
    "     conditions and the following disclaimer.\n"
    "  2. Redistributions in binary form must reproduce the above copyright notice, this list of\n"
    "     conditions and the following disclaimer in the documentation and/or other materials\n"
    "     provided with the distribution.\n"
    "  3. Neither the name of the copyright holder nor the names of its contributors may be used\n"
    "     to endorse or promote products derived from this software without specific prior\n"
    "     written permission.\n"
    "\n"
    "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS\n"
    "OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF\n"
    "MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE\n"
    "COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL,\n"
    "EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE\n"
    "GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND\n"
    "ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING\n"
    "NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED\n"
    "OF THE POSSIBILITY OF SUCH DAMAGE.\n"
    "\n"
    "Tarrow version %d\n";

} // namespace

// Only the first call has any effect. The reserved field is copied into the kept specification, so
// the caller's object need not outlive the call.
void initTarrow(const TarrowSpecification& specification) {
    if (s_started) {
        return;
    }
    s_started = true;

    // The kept specification is constructed here, before atexit registers cleanupTarrow. Exit
    // therefore runs cleanupTarrow first, while the specification still exists.
    keptSpecification().reserved = specification.reserved;
    std::atexit(&cleanupTarrow);

    // Describe the machine and take the time base now, on the main thread, before other threads.
    System::cpuVendor();
    System::time();

    // The network starts last, and cleanupTarrow stops it first.
    initNetwork();
}

const TarrowSpecification& tarrowSpecification() {
    return keptSpecification();
}

// An empty string fills the %s, so the engine's name is followed directly by ", which includes
// software...".
String license() {
    return format(NOTICE, "", System::linkVersion());
}

} // namespace Tarrow
