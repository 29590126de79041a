/*
 * Each thread owns a map from a record name to a schema generated on the first request for it.
 * Later requests on that thread get the same shared pointer back, and no map is shared between
 * threads.
 */
#include "params/schema_cache.h"

namespace quillbox::params {

ParameterSchemaCache& ParameterSchemaCache::current() {
  thread_local ParameterSchemaCache cache;
  return cache;
}

SharedSchema ParameterSchemaCache::find_or_generate(std::string_view record,
                                                    json::Value (*generate)()) {
  if (const auto it = schemas_.find(record); it != schemas_.end()) return it->second;
  auto schema = std::make_shared<const json::Value>(generate());
  schemas_.emplace(record, schema);
  return schema;
}

}  // namespace quillbox::params
