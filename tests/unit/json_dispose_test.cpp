/*
 * Tests json::dispose, which empties a Value so that any array or object ends up null and any
 * scalar is left unchanged, even for nesting far deeper than recursion could handle. It also tests
 * DisposeAtExit, which disposes the value it was given when its scope ends, whatever was moved out
 * of it before then.
 */
#include "json/dispose.h"

#include "json/parse.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::json {
namespace {

// For depth 3 this gives "[[[]]]".
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Arrays nested `depth` deep, built in code past any depth the reader allows.
Value built_nested(int depth) {
  // The innermost array already counts as one level, so the loop starts at 1: depth 200 gives
  // exactly 200 nested arrays.
  Value value = Value::array();
  for (int i = 1; i < depth; ++i) {
    Value outer = Value::array();
    // Moved rather than copied; copying would walk the whole nested value once per level.
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

Value wide_object(int members) {
  Value value = Value::object();
  for (int i = 0; i < members; ++i) {
    // Each member holds a string and a three-element array, so 2'000 members give several thousand
    // small values to dispose.
    value["key " + std::to_string(i)] = {{"text", std::string(40, 'x')}, {"list", {i, i, i}}};
  }
  return value;
}

TEST(Dispose, LeavesEveryContainerNullAndEveryScalarAsItWas) {
  // Made afresh for each case: a copy of the deepest would recurse once per level.
  struct Case {
    const char* name;
    Value (*make)();
  };
  const Case cases[] = {
      {"null", [] { return Value(); }},
      {"integer", [] { return Value(42); }},
      {"long text", [] { return Value(std::string(100, 't')); }},
      {"empty object", [] { return Value::object(); }},
      {"empty array", [] { return Value::array(); }},
      {"message",
       [] {
         return *parse(R"({"jsonrpc":"2.0","id":1,"params":{"arguments":{"query":"q",)"
                       R"("tags":["a",{}]}}})");
       }},
      {"deepest read", [] { return *parse("{\"a\":" + nested_arrays(126) + "}"); }},
      {"wide", [] { return wide_object(2'000); }},
      {"just past the reader's depth", [] { return built_nested(200); }},
      {"deeper than a call stack holds", [] { return built_nested(200'000); }},
  };
  for (const auto& c : cases) {
    Value value = c.make();
    // Taken before dispose, because afterwards a container is null and could no longer be told
    // from a null case.
    const bool is_scalar = !value.is_structured();
    dispose(value);
    if (is_scalar) {
      // Compared with a fresh value, since the original was disposed in place and a kept copy of a
      // deep case would recurse.
      EXPECT_EQ(value, c.make()) << c.name;
    } else {
      EXPECT_TRUE(value.is_null()) << c.name;
    }
  }
}

TEST(Dispose, AtExitDisposesWhateverTheScopeLeft) {
  Value value = *parse(R"({"name":"recall","arguments":{"query":"q"}})");
  Value taken;
  {
    const DisposeAtExit disposal(value);
    // The arguments object moved out survives intact; the disposal clears only what is left in
    // value.
    taken = std::move(value["arguments"]);
  }
  EXPECT_TRUE(value.is_null());
  EXPECT_EQ(taken, Value({{"query", "q"}}));
}

}  // namespace
}  // namespace quillbox::json
