/*
 * Each of the four skill handlers ignores its server and parameters and answers at once with one
 * fixed text; none of them checks arguments or sends anything to the gateway.
 */
#include "server/skill_tools.h"

// Placeholder answers until the handlers are built.
namespace quillbox {

boost::asio::awaitable<std::string> handle_skill_upsert(const ToolServer&, SkillUpsertParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_skill_get(const ToolServer&, SkillGetParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_skill_list(const ToolServer&, SkillListParams) { co_return "not built yet"; }
boost::asio::awaitable<std::string> handle_skill_delete(const ToolServer&, SkillDeleteParams) { co_return "not built yet"; }

}  // namespace quillbox
