// A program that starts the framework's application (which loads the GUI theme and its fonts) and
// ends through exit() while the application is still alive, as the benchmarks do: the framework's
// exit hook then runs before the application is destroyed, after the statics made since its
// registration. Run by the exit test under the sanitizers.
#include <GLTarrow/app/TApp.h>

#include <cstdlib>
#include <memory>

int main() {
    // Made before the application, so destroyed after the exit hooks, like a benchmark's.
    static std::unique_ptr<Tarrow::TApp> app;
    Tarrow::TApp::Settings settings;
    settings.dataDir = TARROW_DATA_FILES_DIR "/";
    settings.writeLicenseNotice = false;
    settings.window.visible = false;
    settings.window.asynchronous = true;
    app = std::make_unique<Tarrow::TApp>(settings);
    std::exit(0);
}
