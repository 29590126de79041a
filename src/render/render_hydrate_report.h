#pragma once
// Markdown for the gateway's hydration report: the counts it gives, then the connections made
// (or, in a dry run, to be made) and the nodes that stayed unresolved, each list cut short
// with a line that counts the rest. The report ends with a line feed.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox::render {

// The report of a successful answer's body; the mode and verb follow `dry_run`, which is what
// the request asked for. A body that is not JSON gives "could not parse hydration report: "
// and the body unchanged.
std::string render_hydrate_report(std::string_view body, bool dry_run);

// "- … and {count} more\n": the line that stands for the items left out of a long list.
std::string more_items_line(std::uint64_t count);

}  // namespace quillbox::render
