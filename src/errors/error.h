#pragma once
// An error that ends the program, with its chain of causes. The entry point writes its report;
// the parts that can fail at start-up (the listener's bind, the stdio handshake) return it.

#include <string>
#include <vector>

namespace quillbox {

struct Error {
  std::string message;
  std::vector<std::string> causes;  // the direct cause first
};

}  // namespace quillbox
