// Private to the decoders: a malformed stream is reported by throwing Error
// deep inside a decoder; each entry function catches it and returns false.
#pragma once

#include <string>

namespace gc::decomp {

class Error {
 public:
  explicit Error(const char* message) : message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Runs `body`; turns a thrown Error into false plus the message.
template <typename Body>
bool run_decoder(std::string* error, Body&& body) {
  try {
    body();
    return true;
  } catch (const Error& e) {
    if (error) *error = e.message();
    return false;
  }
}

}  // namespace gc::decomp
