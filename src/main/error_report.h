#pragma once
// An error that ends the program, with its chain of causes, and the report written for it.

#include <string>
#include <vector>

namespace quillbox {

struct Error {
  std::string message;
  std::vector<std::string> causes;  // the direct cause first
};

// "Error: " and the message, then, when there are causes, a blank line, "Caused by:" and one
// cause per line (indented by 4, or numbered from 0 in 5 columns when there are several).
std::string format_error_report(const Error& error);

}  // namespace quillbox
