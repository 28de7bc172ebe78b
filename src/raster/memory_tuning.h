#pragma once

namespace tilora {

// A build allocates and frees one full-size bitmap per photo (36 MB for 12 megapixels).
// glibc serves such blocks with fresh mmaps, so every photo paid for page faults and
// zeroing again: half of a quick strip's time. Called once at start-up by the programs,
// this keeps freed memory in the heap for the next picture. Peak memory is unchanged.
void KeepLargeBlocksForReuse();

}  // namespace tilora
