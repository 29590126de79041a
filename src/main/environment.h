#pragma once
// Reading the program's environment variables: a variable that is unset, or whose value is
// not valid UTF-8, counts as unset; any other value is taken unchanged, empty included.

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::program {

std::optional<std::string> read_environment(const char* name);

}  // namespace quillbox::program
