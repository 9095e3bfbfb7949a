/*
 * Defines the one display record; reset overwrites it with defaults.
 */
#include "core/display/display_state.h"

namespace KXL {

DisplayState Display;

void DisplayStateReset() { Display = DisplayState{}; }

}  // namespace KXL
