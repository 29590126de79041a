#include "server/tool_catalog.h"

namespace quillbox {

ToolCatalog build_tool_catalog() { return {}; }

}  // namespace quillbox
