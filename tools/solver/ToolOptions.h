#pragma once
// The level tools' command lines: their own usage text and messages, parsed by CLI11 as the game's.
// A value option takes its last occurrence; a missing value or a number that is none ends the run
// with exit code 2, as the usage does.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vx::tools {

class ToolOptions {
 public:
  ToolOptions(std::string tool, const char* usage) : tool_(std::move(tool)), usage_(usage) {
    cli_.set_help_flag();
    cli_.allow_extras();
    cli_.add_flag("-h,--help", help_);
  }

  void Text(const std::string& name, std::string& into) {
    Value(name, [&into](const std::string& v) { into = v; });
  }
  /// A number, whole for an integer field; `min` clamps it from below.
  template <class T>
  void Number(const std::string& name, T& into, T min = std::numeric_limits<T>::lowest()) {
    Value(name, [this, name, &into, min](const std::string& v) {
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      bool whole = std::is_integral_v<T>;
      if (*end || !std::isfinite(d) || (whole && (d != std::floor(d) || std::abs(d) > 2e9)))
        throw Refused(tool_ + ": " + name + " takes a number");
      into = std::max(min, T(d));
    });
  }
  void Flag(const std::string& name, bool& into) { cli_.add_flag(name, into); }

  /// Parses the line and the one word that is no option (the level). Returns -1 when the run goes
  /// on, else the exit code, the usage or the message already printed.
  int Parse(int argc, char** argv, std::string& word) {
    try {
      cli_.parse(argc, argv);
    } catch (const Refused& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return needsUsage_ ? Usage() : 2;
    } catch (const CLI::ParseError&) {
      return Usage();
    }
    if (help_) return Usage();
    for (const std::string& extra : cli_.remaining()) {
      if (!word.empty() || extra.empty() || extra[0] == '-') return Usage();
      word = extra;
    }
    return word.empty() ? Usage() : -1;
  }

  int Usage() const {
    std::fputs(usage_, stderr);
    return 2;
  }

 private:
  struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  template <class F>
  void Value(const std::string& name, F set) {
    // A value left out (the end of the line, or another option next) reaches the callback empty.
    cli_.add_option_function<std::string>(name,
                                          [this, name, set](const std::string& v) {
                                            if (v.empty()) {
                                              needsUsage_ = true;
                                              throw Refused(tool_ + ": " + name + " needs a value");
                                            }
                                            set(v);
                                          })
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }

  std::string tool_;
  const char* usage_;
  CLI::App cli_;
  bool help_ = false;
  bool needsUsage_ = false;
};

}  // namespace vx::tools
