// The desktop front-end of `tinto play`: one resizable window on SDL2 that shows the software
// renderer's frames and feeds the engine real time and one pointer. The engine stays on virtual
// time; this is the only place that reads the clock. Only this target sees SDL: the game and its
// headless runner build without it.
#pragma once

#include <iosfwd>

#include "game/runner/front_end.h"

namespace tinto {

/// Plays in a window until it is closed, SIGTERM/SIGINT arrives or the X display goes away (the
/// process ends there and then, the log saying why): 0 then, 2 on bad data,
/// kNoWindow when no window can open here (no DISPLAY or WAYLAND_DISPLAY, or the display does not
/// open). A WindowFrontEnd.
int runDesktop(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tinto
