#pragma once
// The engine's one UTF-8 decoder. Text from scene and settings files reaches the font, the share
// panel, the link check and the log; they all read it the same strict way, so a byte sequence that
// one of them would draw as a letter can never pass another as something else.
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::engine::utf8 {

constexpr uint32_t kReplacement = 0xFFFD;

/// Decodes the code point at `i` and advances past it. Invalid input (a stray continuation byte,
/// bytes C0, C1 and F5-FF, overlong forms, surrogates, a cut-off sequence) gives U+FFFD and advances
/// past the longest prefix that could have begun a valid sequence (at least one byte).
uint32_t Next(std::string_view s, size_t& i);
/// True when `s` is entirely well-formed UTF-8.
bool Valid(std::string_view s);
/// Appends the UTF-8 form of a code point (which must be a scalar value).
void Append(std::string& out, uint32_t cp);
/// Format characters that reorder text on screen (the bidirectional embeddings, overrides and
/// isolates, and the marks), which let a string show something other than what it holds.
bool IsBidiControl(uint32_t cp);

/// `s` as it may appear inside one line of a terminal or a log: control characters (C0, DEL, C1),
/// bidirectional controls and invalid bytes become visible escapes (\n, \x1b, \u202e), so what a
/// file holds can neither move the cursor nor start a line of its own.
std::string EscapeForLog(std::string_view s);

}  // namespace vx::engine::utf8
