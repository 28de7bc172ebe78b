#pragma once

namespace tilora {

// Metafiles draw text, and Qt's fonts need its GUI application object. The programs create
// one at start; tools and tests without a window call this first. It creates one on Qt's
// offscreen platform (unless another platform is asked for) if none exists yet; that object
// lives until the process ends.
void EnsureMetafileSupport();

}  // namespace tilora
