#pragma once
// Input schemas generated at most once per record on each thread, so that every catalogue
// built on a thread shares the same immutable schema objects.

#include "json/parse.h"
#include "params/input_schema.h"

#include <memory>
#include <string_view>
#include <unordered_map>

namespace quillbox::params {

using SharedSchema = std::shared_ptr<const json::Value>;

class ParameterSchemaCache {
 public:
  // The calling thread's cache; it lives until the thread ends.
  static ParameterSchemaCache& current();

  template <class P> SharedSchema input_schema_for() {
    return find_or_generate(ParamsTable<P>::name, &generate_input_schema<P>);
  }

 private:
  ParameterSchemaCache() = default;

  SharedSchema find_or_generate(std::string_view record, json::Value (*generate)());

  // Keyed by the record's name, which is static text and unique among the records.
  std::unordered_map<std::string_view, SharedSchema> schemas_;
};

template <class P> SharedSchema input_schema_for() {
  return ParameterSchemaCache::current().input_schema_for<P>();
}

}  // namespace quillbox::params
