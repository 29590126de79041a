/*
 * Renders the gateway's health answer as a headline with the overall status and, when the answer
 * holds a "checks" array, a table of the dependency checks. Parsing happens for every status from
 * 200 to 599, so a 503 readiness answer with a JSON body is still shown as a table. Any other
 * status, or a body that is not JSON, gives the gateway error text.
 */
#include "render/render_status.h"

#include "json/dispose.h"
#include "json/typed_read.h"
#include "render/gateway_messages.h"
#include "render/status_window.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace quillbox::render {
namespace {

constexpr std::string_view check_mark = "\u2713";
constexpr std::string_view ballot_x = "\u2717";
constexpr std::string_view table_head = "| Component | Status |";
constexpr std::string_view table_rule = "|-----------|--------|";
constexpr std::string_view no_checks = "  No dependency checks reported.";

bool in_render_window(std::uint16_t status) { return status_within(status, 200, 599); }

std::string_view glyph(bool good) { return good ? check_mark : ballot_x; }

std::string check_row(const json::Value& check) {
  const std::string_view name = json::as_text(json::member(check, "name")).value_or("?");
  const std::string_view state = json::as_text(json::member(check, "status")).value_or("?");
  const auto error = json::as_text(json::member(check, "error"));
  // A check counts as good only when its status is exactly "up". The error suffix appears only
  // when "error" is a text, giving for example "| db | ✗ down (timeout) |".
  return fmt::format("| {} | {} {}{} |", name, glyph(state == "up"), state,
                     error ? fmt::format(" ({})", *error) : std::string());
}

}  // namespace

std::string render_status(std::uint16_t status, std::string_view body) {
  if (!in_render_window(status)) return gateway_error_message(status, body);
  auto reply = json::parse(body);
  if (!reply) return gateway_error_message(status, body);
  const json::DisposeAtExit disposal(*reply);

  const std::string_view overall =
      json::as_text(json::member(*reply, "status")).value_or("unknown");
  std::vector<std::string> lines;
  // Only an overall "ready" gets the good glyph; a missing status reads "unknown".
  lines.push_back(fmt::format("{} Gateway status: **{}**", glyph(overall == "ready"), overall));
  // Without a "checks" array the answer is the headline alone. An empty array adds the indented
  // no-checks line and no table.
  if (const auto* checks = json::as_array(json::member(*reply, "checks"))) {
    if (checks->empty()) {
      lines.emplace_back(no_checks);
    } else {
      lines.emplace_back();
      lines.emplace_back(table_head);
      lines.emplace_back(table_rule);
      for (const auto& check : *checks)
        lines.push_back(check_row(check));
    }
  }
  return fmt::to_string(fmt::join(lines, "\n"));
}

}  // namespace quillbox::render
