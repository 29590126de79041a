/*
 * Formats an Error's message and causes into the exit report, one cause per line. Further lines of
 * a cause are indented to line up after that cause's lead.
 */
#include "main/error_report.h"

#include <fmt/format.h>

namespace quillbox::program {
namespace {

// Each further line of a cause is indented like the text after its lead.
void append_indented(std::string& out, const std::string& text, std::size_t indent) {
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    // For example, "a\nb" with indent 4 becomes "a", a line feed, four spaces and "b".
    out.append(text, start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    out += '\n';
    out.append(indent, ' ');
    start = end + 1;
  }
}

}  // namespace

std::string format_error_report(const Error& error) {
  std::string out = "Error: " + error.message;
  if (!error.causes.empty()) {
    out += "\n\nCaused by:";
    const bool numbered = error.causes.size() > 1;
    for (std::size_t i = 0; i < error.causes.size(); ++i) {
      out += '\n';
      if (numbered) {
        // The lead is seven characters wide, such as "    0: ", which matches the indent of 7
        // passed below.
        out += fmt::format("{:>5}: ", i);
        append_indented(out, error.causes[i], 7);
      } else {
        out += "    ";
        append_indented(out, error.causes[i], 4);
      }
    }
  }
  out += '\n';
  return out;
}

}  // namespace quillbox::program
