// Palvane's entry: the C run-time hands over argc/argv already split.
#include "App.h"

#include <GLTarrow/GLTarrow.h>

#include <Tarrow/Tarrow.h>

int main(int argc, char** argv) {
    Tarrow::initGLTarrow(Tarrow::TarrowSpecification());
    const Tarrow::TApp::Settings settings = App::startupSettings(argc, const_cast<const char**>(argv));
    App::enterDataFiles();
    App app(settings);
    return app.run();
}
