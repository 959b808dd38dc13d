// The engine's one UTF-8 decoder and what reaches a terminal: invalid, overlong and surrogate forms
// draw U+FFFD, and text from files can neither move the cursor nor start a fake log line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/CheckScenes.h"
#include "engine/LineBreak.h"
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

// Lines broken for the whole paragraph at once: no lone last word where another break fits, no line
// ending on a word waiting for its noun, text that fits left whole. Every glyph here is one unit wide.
TEST(LineBreaks, NoLoneLastWordWhereABetterBreakExists) {
  struct Case {
    const char* text;
    float width;
    const char* lines;
  } cases[] = {
      {"Two of a Kind", 8, "Two of\na Kind"},  // filled line by line: "Two of a\nKind"
      {"Mind the Spikes", 10, "Mind\nthe Spikes"},
      {"A ball into one glowing ring leaves the other, turned as their arrows are.", 15,
       "A ball into\none glowing\nring leaves\nthe other,\nturned as their\narrows are."},
      {"Blue parts throw a ball back; bumpers kick harder than they are hit.", 16,
       "Blue parts throw\na ball back;\nbumpers kick\nharder than they\nare hit."},
      {"Tap to continue", 30, "Tap to continue"},           // fits: one line
      {"\n\nTwo of a Kind\n\nTap", 8, "\n\nTwo of\na Kind\n\nTap"},  // paragraphs and blank lines kept
      {"Portals", 3, "Portals"},                             // one word wider than the line: alone
      {"see https://example.org/x now", 10, "see\nhttps://example.org/x\nnow"},  // nothing better
      {"  spaced   out  ", 20, "spaced   out"},
      {"", 10, ""},
  };
  engine::text::LineBreaks breaks;
  for (const Case& c : cases) {
    std::string out;
    breaks.Text(c.text, c.width, [](std::string_view s) { return float(s.size()); }, out);
    EXPECT_EQ(out, c.lines) << c.text;
  }
}

}  // namespace vx::test
