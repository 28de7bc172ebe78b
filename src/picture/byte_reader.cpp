/*
 * Builds the two CorruptError messages that decoders throw for bad and short files, and lets a
 * ByteReader throw either under its own format name.
 */
#include "picture/byte_reader.h"

namespace tilora {

void ThrowInvalidImage(const std::string& format) {
  throw CorruptError("Cannot load image. Invalid or unexpected " + format + " image format.");
}

void ThrowTruncatedImage(const std::string& format) {
  throw CorruptError("Cannot load image. " + format + " file is truncated.");
}

void ByteReader::Invalid() const {
  ThrowInvalidImage(format_);
}
// Need and Seek call this when a read or seek would pass the end of the data.
void ByteReader::Truncated() const {
  ThrowTruncatedImage(format_);
}

}  // namespace tilora
