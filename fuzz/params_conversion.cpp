// Any arguments object converts into every tool's parameter record or gives an error text.
#include "json/parse.h"
#include "params/param_records.h"
#include "params/parse_params.h"

#include <cstdint>
#include <string_view>

namespace {

// Calls parse_params once per record type, left to right, and discards each result; an error text
// is a pass, and only a crash or sanitizer report fails the run.
template <class... P> void convert_all(const quillbox::json::Value& arguments) {
  (..., (void)quillbox::params::parse_params<P>(arguments));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillbox;
  auto arguments = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  // Bytes that are not JSON are not arguments, so the case ends before any conversion.
  if (!arguments) return 0;
  convert_all<params::IngestParams, params::RecallParams, params::PreflightParams,
              params::GraphParams, params::GraphEntryPointsParams, params::SkillUpsertParams,
              params::SkillGetParams, params::SkillListParams, params::SkillDeleteParams,
              params::ForgetParams, params::HydrateParams, params::PkxExportParams,
              params::StatusParams>(*arguments);
  return 0;
}
