#pragma once
// The report written on standard error for an error that ends the program.

#include "errors/error.h"

#include <string>

namespace quillbox::program {

// "Error: " and the message, then, when there are causes, a blank line, "Caused by:" and one
// cause per line (indented by 4, or numbered from 0 in 5 columns when there are several).
std::string format_error_report(const Error& error);

}  // namespace quillbox::program
