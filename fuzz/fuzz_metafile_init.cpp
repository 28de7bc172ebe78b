// The metafile decoder draws text, which needs Qt's application object: make it once.
#include "picture/decoders/metafile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::EnsureMetafileSupport();
  return 0;
}
