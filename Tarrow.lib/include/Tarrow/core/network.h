// Starting and stopping the networking library for the whole run.
#pragma once

namespace Tarrow {

/**
 Starts ENet with the engine's allocator. A failure is a failed always-assertion, which ends the
 process. Called once by initTarrow; calling it again while started does nothing.
*/
void initNetwork();

/** Stops ENet; the engine's exit hook calls it. Does nothing when the network is not started. */
void cleanupNetwork();

/** Whether initNetwork has run and cleanupNetwork has not since. */
bool networkStarted();

} // namespace Tarrow
