/*
 * Decodes, checks and encodes UTF-8, and escapes text for the log. Valid and EscapeForLog walk a
 * string through Next, which moves their index and returns kReplacement for a malformed sequence.
 * A genuine U+FFFD in the text decodes to that same value, so both compare the bytes consumed to
 * tell the two apart.
 */
#include "engine/Utf8.h"

#include <cstdio>

namespace vx::engine::utf8 {

// Needs i < s.size(). It consumes at least one byte even on failure, so callers' loops end.
uint32_t Next(std::string_view s, size_t& i) {
  auto at = [&](size_t k) { return uint32_t(uint8_t(s[k])); };
  uint32_t c = at(i++);
  if (c < 0x80) return c;
  int extra;
  uint32_t lo = 0x80, hi = 0xBF;  // the range allowed for the second byte (Unicode table 3-7)
  // The narrowed second-byte ranges reject overlong forms (E0, F0), surrogates (ED) and values
  // above U+10FFFF (F4).
  if (c >= 0xC2 && c <= 0xDF) extra = 1;
  else if (c >= 0xE0 && c <= 0xEF) extra = 2, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4) extra = 3, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return kReplacement;
  // Keeps the lead byte's payload: mask 0x1F, 0x0F or 0x07 for one, two or three extra bytes.
  uint32_t cp = c & (0x3Fu >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return kReplacement;
    uint32_t b = at(i);
    // The offending byte is not consumed, so in E2 82 41 the "A" is still decoded by the next
    // call.
    if (k == 0 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

bool Valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    if (Next(s, i) == kReplacement && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

void Append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool IsBidiControl(uint32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

std::string EscapeForLog(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    uint32_t cp = Next(s, i);
    bool invalid = cp == kReplacement && s.substr(start, i - start) != "\xEF\xBF\xBD";
    if (invalid) {
      // Each consumed byte is shown by itself, so the log keeps the exact malformed input.
      for (size_t k = start; k < i; ++k) {
        std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(uint8_t(s[k])));
        out += buf;
      }
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(cp));
      out += buf;
    } else if ((cp >= 0x80 && cp <= 0x9F) || IsBidiControl(cp)) {
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
      out += buf;
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace vx::engine::utf8
