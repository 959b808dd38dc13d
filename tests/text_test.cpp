// The engine's one UTF-8 decoder and what reaches a terminal: invalid, overlong and surrogate forms
// draw U+FFFD, and text from files can neither move the cursor nor start a fake log line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/CheckScenes.h"
#include "engine/Trace.h"
#include "engine/Utf8.h"
#include "support/Harness.h"

namespace vx::test {

namespace {
std::vector<uint32_t> Decode(std::string_view s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) out.push_back(engine::utf8::Next(s, i));
  return out;
}
constexpr uint32_t R = 0xFFFD;
}  // namespace

TEST(Utf8, DecodesStrictlyWithOneReplacementPerBrokenSequence) {
  const std::pair<std::string, std::vector<uint32_t>> cases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},
      {"\xE2\x82\xAC\xF0\x9F\x8E\x89", {0x20AC, 0x1F389}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"\xC0\xAF", {R, R}},              // overlong "/"
      {"\xE0\x80\xAF", {R, R, R}},       // overlong, three bytes
      {"\xF0\x80\x80\xAF", {R, R, R, R}},  // overlong, four bytes
      {"\xED\xA0\x80", {R, R, R}},       // a surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
      {"\xFF\xFEx", {R, R, 'x'}},
      {"\x80x", {R, 'x'}},
      {"\xE2\x82x", {R, 'x'}},  // cut short: one replacement, the next letter kept
      {"\xE2\x82", {R}},
  };
  for (auto& [bytes, cps] : cases) EXPECT_EQ(Decode(bytes), cps) << testing::PrintToString(bytes);
  EXPECT_TRUE(engine::utf8::Valid("plain \xC3\xA9 \xEF\xBF\xBD"));
  EXPECT_FALSE(engine::utf8::Valid("\xC0\xAF"));
}

TEST(Utf8, LogLinesShowControlCharactersEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"key \x1b[31mred\x1b[0m", "key \\x1b[31mred\\x1b[0m"},
      {"one\nerror: forged", "one\\nerror: forged"},
      {"tab\tcr\r del\x7f", "tab\\tcr\\r del\\x7f"},
      {"csi \xC2\x9B" "31m", "csi \\u009b31m"},
      {"rtl \xE2\x80\xAE" "cod.exe", "rtl \\u202ecod.exe"},
      {"raw \x9b byte", "raw \\x9b byte"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(engine::utf8::EscapeForLog(in), out);

  // Standard error and the trace both carry it escaped; the trace still parses to the same text.
  TempDir dir;
  std::string err = dir.File("stderr"), trace = dir.File("trace.jsonl");
  {
    engine::Trace t;
    ASSERT_TRUE(t.OpenFile(trace));
    std::fflush(stderr);
    int saved = ::dup(2);
    FILE* f = std::fopen(err.c_str(), "w");
    ::dup2(::fileno(f), 2);
    t.Error("scene: key \"\x1b[31m\nerror: fake\xC2\x9B\": unknown key");
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(f);
  }
  EXPECT_EQ(ReadAll(err), "error: scene: key \"\\x1b[31m\\nerror: fake\\u009b\": unknown key\n");
  std::string line = ReadAll(trace);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos);
  EXPECT_EQ(Json::parse(line)["text"], "scene: key \"\x1b[31m\nerror: fake\xC2\x9B\": unknown key");
}

// The scene lint prints names and errors from the files it reads: escaped as well.
TEST(Utf8, SceneLintShowsWhatTheFilesHoldEscaped) {
  TempDir dir;
  dir.Write("menu.json", R"({"name": "Menu\u001b[2J", "objects": []})");
  dir.Write("level.json", R"({"name": "L", "objects": [{"name": "A\u001b]0;pwned\u0007\nok: fine", "bogus": 1}]})");
  std::string roster = dir.Write("roster.json", R"({"scenes": ["menu.json", "level.json"]})");
  std::string report = dir.File("report.txt");
  FILE* f = std::fopen(report.c_str(), "w");
  app::CheckScenes(roster, f);
  std::fclose(f);
  std::string text = ReadAll(report);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
  EXPECT_NE(text.find("Menu\\x1b[2J"), std::string::npos) << text;
  EXPECT_NE(text.find("A\\x1b]0;pwned\\x07\\nok: fine"), std::string::npos) << text;
}

}  // namespace vx::test
