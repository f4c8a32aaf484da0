// SPDX-License-Identifier: GPL-2.0-or-later
// The JSON the program writes is valid UTF-8 whatever it is given, and a line another process
// wrote is taken as an object only when it is one.
#include <gtest/gtest.h>

#include <string>

#include "stationctl/json.h"
#include "tests/support/json_schema.h"

namespace stationctl {
namespace {

TEST(json, a_string_is_valid_utf8_whatever_bytes_it_is_made_of) {
  const struct {
    const char* what;
    std::string bytes, json;
  } cases[] = {
      {"ASCII", "COM1", "\"COM1\""},
      {"Cyrillic", "Пароль", "\"Пароль\""},
      {"quote, backslash, control", "a\"b\\c\td", "\"a\\\"b\\\\c\\u0009d\""},
      {"a byte of code page 866", "f\x8f.profile", "\"f\\ufffd.profile\""},
      {"a sequence cut short", "\xd0", "\"\\ufffd\""},
      {"an overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
      {"a surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"a four-byte character", "\xf0\x9f\x93\xa1", "\"\xf0\x9f\x93\xa1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(json_string(c.bytes), c.json);
    // A validator nobody here wrote takes it.
    std::string object = error_json(1, c.bytes);
    EXPECT_TRUE(test::matches_schema(object, "error"));
  }
}

TEST(json, only_one_whole_object_is_well_formed) {
  const struct {
    const char* text;
    bool object;
  } cases[] = {
      {"{\"schema\":1,\"status\":0,\"changed\":[\"tx_level\"],\"sent\":[],\"failed\":[]}", true},
      {" {\"a\":{\"b\":[1,-2.5e3,true,false,null,\"\\u00e9\\n\"]}} ", true},
      {"{}", true},
      {"{\"a\":1", false},
      {"{\"a\":1}}", false},
      {"{\"a\":1} {\"b\":2}", false},
      {"{\"a\":1,}", false},
      {"{a:1}", false},
      {"{\"a\":01}", false},
      {"{\"a\":1.}", false},
      {"{\"a\":tru}", false},
      {"{\"a\":\"\t\"}", false},
      {"{\"a\":\"\\x\"}", false},
      {"{\"a\":\"\\u12\"}", false},
      {"{\"a\":\"\xff\"}", false},
      {"{\"a\":\"", false},
      {"[1]", false},
      {"\"text\"", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(json_object_well_formed(c.text), c.object) << c.text;
  // Nesting without end is refused, not followed.
  EXPECT_FALSE(json_object_well_formed("{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}"));
}

}  // namespace
}  // namespace stationctl
