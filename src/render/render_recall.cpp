/*
 * Turns the gateway's answers to recall and preflight requests into Markdown. Both renderers start
 * with read_answer, which returns either the parsed JSON or the final text, so an error status or
 * a body that is not JSON ends the call before any key is read. Recall shows the brief with a
 * footer that counts the hits. Preflight adds the direct and neighbouring section counts and, when
 * entities matched, their labels from entity_labels.
 */
#include "render/render_recall.h"

#include "errors/result.h"
#include "json/dispose.h"
#include "json/typed_read.h"
#include "render/gateway_messages.h"
#include "render/status_window.h"

#include <fmt/compile.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <iterator>

namespace quillbox::render {
namespace {

constexpr std::string_view nothing_found = "No relevant context found.";
// Room for what the recall text adds to the brief, a count of up to twenty digits included.
constexpr std::size_t recall_footer_size = 56;

// This window is wider than the 2xx window that tool handlers use, so a 3xx answer is still parsed
// and rendered.
bool in_success_window(std::uint16_t status) { return status_within(status, 200, 399); }

// The answer's JSON value, or the finished text when there is nothing to render: the error
// text outside the window, the body itself when it is not JSON.
Result<json::Value> read_answer(std::uint16_t status, std::string_view body) {
  if (!in_success_window(status)) return fail(gateway_error_message(status, body));
  auto reply = json::parse(body);
  // A status inside the window with a body that is not JSON is shown as it came, not as an error.
  if (!reply) return fail(std::string(body));
  return std::move(*reply);
}

std::size_t array_length(const json::Value& v) {
  const auto* elements = json::as_array(v);
  // A missing member or a value that is not an array counts as zero, so an absent section renders
  // as 0 hits.
  return elements ? elements->size() : 0;
}

}  // namespace

std::string render_recall(std::uint16_t status, std::string_view body) {
  auto reply = read_answer(status, body);
  if (!reply) return reply.error();
  const json::DisposeAtExit disposal(*reply);

  // Without a text "brief", the raw body stands in for it.
  const std::string_view brief = json::as_text(json::member(*reply, "brief")).value_or(body);
  const auto hits = json::as_i64(json::member(*reply, "hits"));
  // A reply without an integer "hits" shows the brief alone, with no footer.
  if (!hits) return std::string(brief);
  if (*hits == 0) return std::string(nothing_found);
  // Compiled, and into one buffer of its final size, as every recall ends here.
  std::string text;
  text.reserve(brief.size() + recall_footer_size);
  fmt::format_to(std::back_inserter(text), FMT_COMPILE("{}\n\n---\n_Recall returned {} hits._"),
                 brief, *hits);
  return text;
}

std::string render_preflight(std::uint16_t status, std::string_view body) {
  auto reply = read_answer(status, body);
  if (!reply) return reply.error();
  const json::DisposeAtExit disposal(*reply);

  // Unlike recall, a "hits" that is missing or not unsigned is treated like zero and gives the
  // nothing-found text. The brief here falls back to empty rather than to the body.
  const auto hits = json::as_u64(json::member(*reply, "hits"));
  if (!hits || *hits == 0) return std::string(nothing_found);

  const std::string_view brief = json::as_text(json::member(*reply, "brief")).value_or("");
  const auto& sections = json::member(*reply, "sections");
  const std::size_t direct = array_length(json::member(sections, "direct"));
  const std::size_t neighbouring = array_length(json::member(sections, "neighboring"));
  const auto* entities =
      json::as_array(json::member(json::member(*reply, "graph_context"), "entities_matched"));
  const std::size_t count = entities ? entities->size() : 0;

  std::string text =
      fmt::format("{}\n\n---\n_Direct: {} hits. Neighbouring: {} hits via {} entities._", brief,
                  direct, neighbouring, count);
  // The graph line is added only when "entities_matched" is a non-empty array. For example, two
  // entities give "**Graph neighbours from:** a (File), b (Function)".
  if (count > 0) {
    fmt::format_to(std::back_inserter(text), "\n\n**Graph neighbours from:** {}",
                   fmt::join(entity_labels(*entities), ", "));
  }
  return text;
}

std::vector<std::string> entity_labels(std::span<const json::Value> entities) {
  std::vector<std::string> labels;
  labels.reserve(entities.size());
  for (const auto& entity : entities) {
    // Each part falls back to "?" on its own, so an entity with only a name "x" gives "x (?)".
    labels.push_back(fmt::format("{} ({})",
                                 json::as_text(json::member(entity, "name")).value_or("?"),
                                 json::as_text(json::member(entity, "kind")).value_or("?")));
  }
  return labels;
}

}  // namespace quillbox::render
