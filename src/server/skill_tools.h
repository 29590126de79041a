#pragma once
// The skills registry: save, get, list and delete named skills.
// Each handler checks its arguments, calls the gateway through send_with_retry and answers
// with one text; it never fails.

#include "params/param_records.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quillbox {

class ToolServer;

boost::asio::awaitable<std::string> handle_skill_upsert(const ToolServer& server, SkillUpsertParams params);
boost::asio::awaitable<std::string> handle_skill_get(const ToolServer& server, SkillGetParams params);
boost::asio::awaitable<std::string> handle_skill_list(const ToolServer& server, SkillListParams params);
boost::asio::awaitable<std::string> handle_skill_delete(const ToolServer& server, SkillDeleteParams params);

}  // namespace quillbox
