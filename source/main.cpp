// Palvane's entry: the C run-time hands over argc/argv already split.
#include <GLTarrow/GLTarrow.h>

#include <Tarrow/Tarrow.h>

int main(int /*argc*/, char** /*argv*/) {
    Tarrow::initTarrow(Tarrow::TarrowSpecification());

    // The machine and network descriptions open the log, as every run's first entries.
    Tarrow::TextOutput::Settings settings;
    settings.lineEnds = Tarrow::TextOutput::Settings::LF;
    Tarrow::TextOutput description(settings);
    Tarrow::System::describeSystem(description);
    if (const Tarrow::NetworkDevice* network = Tarrow::NetworkDevice::instance()) {
        network->describeSystem(description);
    }
    Tarrow::Log::common()->print(description.commitString());
    Tarrow::NetworkDevice::cleanup();
    return 0;
}
