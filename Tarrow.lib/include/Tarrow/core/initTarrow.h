// The core runtime's one-time start-up and its exit hook, and the engine's notice text.
#pragma once

#include <Tarrow/core/TarrowSpecification.h>
#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/**
 Starts the core once: registers the exit hook, describes the machine, takes the time base and
 starts the network. Later calls do nothing, whatever their specification. At exit the hook stops
 the network and then empties the data-file search; hooks and statics registered after this call
 run before it, those registered before run after it.
*/
void initTarrow(const TarrowSpecification& specification = TarrowSpecification());

/** The specification the first initTarrow kept (a default one before any call). */
const TarrowSpecification& tarrowSpecification();

/** The engine's notice text: credits for the libraries it uses, its licence and its version. */
String license();

} // namespace Tarrow
