// Gives a test process an X display: the one in DISPLAY, or a private Xvfb started for it.
#pragma once

namespace TarrowTest {

/**
 Makes sure DISPLAY names a running X server. When it is unset, starts Xvfb on a free display
 number, sets DISPLAY and asks Mesa for its software rasteriser; the server is stopped when the
 process that started it exits (not in forked children), also when it dies without running its exit
 handlers. The server's output goes nowhere, so it never holds the test's own output open. Returns
 false when no server could be had.
*/
bool ensureDisplay();

} // namespace TarrowTest
