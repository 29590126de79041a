#pragma once
// The skills registry: save, get, list and delete named skills, tenant-global or scoped to a
// project. Each handler checks its arguments (name first, then project, then for a save the
// content), calls the gateway and answers with one text; a failed check sends nothing. The
// handlers never fail: every outcome is a text.

#include "params/param_records.h"
#include "tools/tool_result.h"

#include <boost/asio/awaitable.hpp>

namespace quillbox::tools {

class Gateway;

// PUT /api/v1/skills/<name> with {"content", "project" (null when not given)}.
boost::asio::awaitable<ToolText> handle_skill_upsert(const Gateway& gateway,
                                                     params::SkillUpsertParams params);
// GET /api/v1/skills/<name>, with ?project= when given.
boost::asio::awaitable<ToolText> handle_skill_get(const Gateway& gateway,
                                                  params::SkillGetParams params);
// GET /api/v1/skills, with ?project= when given.
boost::asio::awaitable<ToolText> handle_skill_list(const Gateway& gateway,
                                                   params::SkillListParams params);
// DELETE /api/v1/skills/<name> on a client of its own per attempt, with ?project= when given.
boost::asio::awaitable<ToolText> handle_skill_delete(const Gateway& gateway,
                                                     params::SkillDeleteParams params);

}  // namespace quillbox::tools
