#pragma once
// Where a text's lines break. Filling each line in turn leaves a paragraph's last word alone on its
// line whenever it just misses the one above ("Two of a / Kind"); choosing the breaks for the whole
// paragraph at once avoids that wherever another break fits.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vx::engine::text {

/// The words of `paragraph` (split at blanks) broken into lines of at most `width`, as `measure`
/// (a string_view to its width) has them. Where a break avoids it, no line is one lone word at the
/// paragraph's end, nor holds one word alone or ends on a word waiting for its noun ("a", "the");
/// then the fewest lines, then the most even. A word wider than the line stands on a line of its
/// own. Appends the lines, joined by '\n', to `out`; the vectors keep their memory between calls,
/// so a still screen laying its text out again allocates nothing.
struct LineBreaks {
  std::vector<size_t> start, end;  // of each word
  std::vector<double> cost;        // of the best breaks of the words before each word
  std::vector<size_t> from;        // where that best last line starts
  std::vector<size_t> lines;       // the chosen lines' first words, last line first

  static bool Dangling(std::string_view word) {
    static constexpr std::string_view kWords[] = {"a", "an", "the", "to", "of", "in", "on", "at", "by"};
    for (std::string_view w : kWords)
      if (word.size() == w.size() && std::equal(w.begin(), w.end(), word.begin(), [](char a, char b) {
            return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
          }))
        return true;
    return false;
  }

  template <class Measure>
  void Paragraph(std::string_view paragraph, float width, Measure&& measure, std::string& out) {
    start.clear(), end.clear();
    for (size_t i = 0; i < paragraph.size();) {
      if (paragraph[i] == ' ') {
        ++i;
        continue;
      }
      size_t j = std::min(paragraph.find(' ', i), paragraph.size());
      start.push_back(i), end.push_back(j);
      i = j;
    }
    size_t n = start.size();
    if (n == 0) return;
    // Costs in lines: each line 1, its slack up to 1.5 more, a lone or dangling end 0.6, and a lone
    // last word far more than any other choice.
    cost.assign(n + 1, -1);
    from.assign(n + 1, 0);
    cost[0] = 0;
    for (size_t j = 1; j <= n; ++j)
      for (size_t i = j; i-- > 0;) {
        float w = measure(paragraph.substr(start[i], end[j - 1] - start[i]));
        if (w > width && j > i + 1) break;  // fewer words from further back only widen it
        if (cost[i] < 0) continue;
        double c = 0;
        if (j == n) {
          if (j - i == 1 && n > 1) c = 100;
        } else {
          double slack = width > 0 ? std::max(0.0, double(width - w) / width) : 0;
          c = 1 + 1.5 * slack * slack;
          if (j - i == 1 || Dangling(paragraph.substr(start[j - 1], end[j - 1] - start[j - 1]))) c += 0.6;
        }
        if (cost[j] < 0 || cost[i] + c < cost[j]) cost[j] = cost[i] + c, from[j] = i;
      }
    lines.clear();
    for (size_t j = n; j > 0; j = from[j]) lines.push_back(from[j]);
    for (size_t k = lines.size(); k-- > 0;) {
      size_t i = lines[k], j = k == 0 ? n : lines[k - 1];
      out.append(paragraph.substr(start[i], end[j - 1] - start[i]));
      if (k > 0) out += '\n';
    }
  }

  /// Every paragraph ('\n') of `text` broken so; blank lines stay.
  template <class Measure>
  void Text(std::string_view text, float width, Measure&& measure, std::string& out) {
    for (size_t at = 0; at <= text.size();) {
      size_t nl = std::min(text.find('\n', at), text.size());
      Paragraph(text.substr(at, nl - at), width, measure, out);
      if (nl < text.size()) out += '\n';
      at = nl + 1;
    }
  }
};

}  // namespace vx::engine::text
