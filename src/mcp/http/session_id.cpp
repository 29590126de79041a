#include "mcp/http/session_id.h"

#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace quillbox::mcp {

std::string new_session_id() {
  // The generator holds no state worth sharing and is not safe to share between threads.
  boost::uuids::random_generator generate;
  return boost::uuids::to_string(generate());
}

}  // namespace quillbox::mcp
