#pragma once
// Markdown for the gateway's health answer: the overall status and one row per dependency
// check that the gateway reports.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox::render {

// Renders any status from 200 to 599; other statuses and bodies that are not JSON give the
// gateway error text.
std::string render_status(std::uint16_t status, std::string_view body);

}  // namespace quillbox::render
