// The metafile decoder draws text, which needs Qt's application object: make it once.
#include "picture/decoders/metafile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::EnsureMetafileSupport();
  return 0;
}

// Fontconfig and Qt's font database cache every face they are asked for, for the life of the
// process; each new face name in an input would otherwise count as a leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libfreetype.so\n";
}
