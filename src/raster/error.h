#pragma once

#include <stdexcept>
#include <string>

namespace tilora {

// Every failure the program reports derives from Error; what() is the text the user sees.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// "Stream write error": a write failed after the file was created (a full disk, say).
class WriteError : public Error {
 public:
  WriteError() : Error("Stream write error") {}
};

// The message as shown to the user: a full stop is added when the last character's code
// lies above that of the full stop ("Stream write error" gains one, "...(.png)" does not).
std::string MessageForUser(const std::string& message);

// printf-style formatting for messages, so the texts read exactly as written.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tilora
