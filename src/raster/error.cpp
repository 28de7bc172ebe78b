/*
 * Adds a closing full stop to user messages where needed, and formats printf-style text into an
 * exactly sized string.
 */
#include "raster/error.h"

#include <cstdarg>
#include <cstdio>

namespace tilora {

std::string MessageForUser(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // Measuring consumes a va_list, hence the copy; a negative count yields an empty string.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), size_t(n) + 1, fmt, args);
  va_end(args);
  return out;
}

}  // namespace tilora
