#pragma once

#include "strip/strip_settings.h"

namespace tilora {

// The desktop colour scheme as Qt's application palette gives it: 3D light is Midlight,
// 3D dark shadow is Shadow. Linux desktops have no "desktop background" colour role, so
// that one is fixed (SystemColors' default). Both the window and the command line use this,
// so they draw the same strip from the same settings.
SystemColors DesktopSystemColors();

}  // namespace tilora
