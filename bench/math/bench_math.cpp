// TeX math throughput: parse, parse + to_inlines, to_mathml and to_omml over real formulas (the $...$ spans of the
// TeX sources under a directory, /usr/share by default) and generated ones. A benchmark, not a
// test: it prints timings and checks nothing.
//
//   build/dev/bench/math/zurezor_math_bench [--root /usr/share] [--repeat 5] [--generated 5000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "writers/math/math.hpp"
#include "writers/math/mathml/mathml.hpp"
#include "writers/math/omml/omml.hpp"
#include "writers/math/parse/parse.hpp"

namespace {

namespace fs = std::filesystem;

// Collects two sets of formulas, one cut from TeX sources on disk and one built from fixed
// snippets, and times four conversions over each. The directory walk and span extraction finish
// before a clock starts, so disk speed does not enter the figures. Each set is then run for
// several passes, and the pass with the fastest to_inlines supplies the whole printed row.
constexpr std::size_t kMaxFileBytes = 4 << 20;
// Reach of the search for a closing $, counted from the opening one: it may stand at most 400
// bytes on, so a span holds at most 399 bytes.
constexpr std::size_t kMaxSpanBytes = 400;
constexpr std::size_t kMaxFormulas = 50000;

// Each line without its comment (an unescaped % to the end of the line).
std::string strip_comments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool comment = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') comment = false;
    if (comment) continue;
    // A backslash is copied together with the byte after it. So \% stays in the text, while in \\%
    // the two backslashes form the pair and % opens a comment.
    if (c == '\\' && i + 1 < text.size()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c == '%') {
      comment = true;
      continue;
    }
    out += c;
  }
  return out;
}

// The inline $...$ spans of a TeX source; $$ displays are skipped.
void extract(const std::string& src, std::vector<std::string>& out) {
  std::string text = strip_comments(src);
  std::size_t i = 0;
  while (i < text.size() && out.size() < kMaxFormulas) {
    char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c != '$') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '$') {
      std::size_t end = text.find("$$", i + 2);
      i = end == std::string::npos ? text.size() : end + 2;
      continue;
    }
    std::size_t j = i + 1;
    bool found = false;
    for (; j < text.size() && j - i <= kMaxSpanBytes; ++j) {
      if (text[j] == '\\') {
        ++j;
        continue;
      }
      if (text[j] == '$') {
        found = true;
        break;
      }
      // A blank line ends a TeX paragraph and inline math cannot cross it, so the opening $ is
      // treated as a stray one.
      if (text[j] == '\n' && j + 1 < text.size() && text[j + 1] == '\n') break;
    }
    if (found && j > i + 1) {
      // For $x^2$ at i = 0 the closing $ is at j = 4, so substr(1, 3) gives x^2 and the scan goes
      // on at 5.
      out.push_back(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else {
      // Only the opening $ is passed over, so a later $ can still open a span.
      i = i + 1;
    }
  }
}

std::vector<std::string> real_formulas(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  // An error while advancing ends the walk and keeps what was found so far. The cap is checked
  // here between files and in extract within a file.
  for (; !ec && it != end && out.size() < kMaxFormulas; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::error_code ec2;
    if (!e.is_regular_file(ec2) || e.is_symlink(ec2)) continue;
    std::string ext = e.path().extension().string();
    if (ext != ".tex" && ext != ".ltx" && ext != ".dtx") continue;
    // On failure file_size returns the largest value of its type and sets ec2, so the file is
    // skipped.
    if (e.file_size(ec2) > kMaxFileBytes || ec2) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    extract(ss.str(), out);
  }
  return out;
}

// Deterministic formulas of the kinds documents hold.
std::vector<std::string> generated_formulas(std::size_t n) {
  static const char* atoms[] = {"x", "y", "n", "a_i", "x^2", "\\alpha", "\\beta_k", "f(x)", "2",
                                "3.14", "\\pi", "e^{i\\theta}", "\\mathbf{v}", "\\mathbb{R}", "\\hat{x}",
                                "x'", "\\lVert u \\rVert", "\\left( a+b \\right)", "\\text{if } x>0",
                                "\\sin x", "\\log_2 n", "\\sum_i a_i", "\\frac{a}{b}", "\\sqrt{2}",
                                "\\mathcal{O}(n)", "\\{x\\}", "|x|", "\\infty", "\\nabla f", "\\partial_t u"};
  static const char* ops[] = {"+", "-", "=", "\\leq", "\\cdot", "\\times", ",", "\\to", "\\in", "<",
                              "\\approx", "\\pm", "\\subseteq", "\\mapsto", "\\equiv"};
  std::vector<std::string> out;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&](std::size_t m) {
    // A 64-bit linear congruential step, wrapping modulo 2^64. The low bits of such a generator
    // repeat with short periods, so the top 31 are used. The fixed start value gives the same
    // formulas on every run.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>((state >> 33) % m);
  };
  for (std::size_t k = 0; k < n; ++k) {
    std::string f = atoms[next(std::size(atoms))];
    std::size_t terms = 1 + next(6);
    for (std::size_t t = 0; t < terms; ++t) {
      f += ' ';
      f += ops[next(std::size(ops))];
      f += ' ';
      f += atoms[next(std::size(atoms))];
    }
    out.push_back(std::move(f));
  }
  return out;
}

struct Result {
  double parse_ms = 0;
  double inlines_ms = 0;
  double mathml_ms = 0;
  double omml_ms = 0;
  std::size_t parsed = 0;
  std::size_t rendered = 0;
};

// Gives each conversion its own loop over the whole set, so a clock reading covers many calls and
// not one short one. repeat must be at least 1, which main ensures; otherwise report would divide
// by a zero time.
Result time_set(const std::vector<std::string>& formulas, int repeat) {
  Result best;
  for (int r = 0; r < repeat; ++r) {
    Result cur;
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& f : formulas) cur.parsed += brenk_writers::math::parse::parse(f).has_value();
    auto t1 = std::chrono::steady_clock::now();
    for (const std::string& f : formulas) cur.rendered += brenk_writers::math::to_inlines(f).has_value();
    auto t2 = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    for (const std::string& f : formulas) {
      auto m = brenk_writers::math::mathml::to_mathml(f, false);
      bytes += m ? m->size() : 0;
    }
    auto t3 = std::chrono::steady_clock::now();
    cur.mathml_ms = std::chrono::duration<double, std::milli>(t3 - t2).count();
    for (const std::string& f : formulas) {
      auto m = brenk_writers::math::omml::to_omml(f, false);
      bytes += m ? m->size() : 0;
    }
    cur.omml_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t3).count();
    cur.parse_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    cur.inlines_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
    // One pass is kept whole, chosen by inlines_ms. The other three times belong to that pass and
    // are not their own minima.
    if (r == 0 || cur.inlines_ms < best.inlines_ms) best = cur;
  }
  return best;
}

void report(const char* name, const std::vector<std::string>& formulas, int repeat) {
  std::size_t bytes = 0;
  for (const auto& f : formulas) bytes += f.size();
  if (formulas.empty()) {
    std::printf("%-10s no formulas\n", name);
    return;
  }
  Result r = time_set(formulas, repeat);
  double n = static_cast<double>(formulas.size());
  // Milliseconds times 1000 over n gives microseconds per formula: 10 ms for 5000 formulas is 2
  // us. Bytes per microsecond equal MB per second, so 2,000,000 bytes in 10 ms print as 200 MB/s.
  std::printf("%-10s %6zu formulas %8zu bytes | parse %7.2f ms (%5.2f us each, %zu parse) | "
              "parse + to_inlines %7.2f ms (%5.2f us each, %6.1f MB/s, %zu render)\n",
              name, formulas.size(), bytes, r.parse_ms, 1000 * r.parse_ms / n, r.parsed, r.inlines_ms,
              1000 * r.inlines_ms / n, bytes / (r.inlines_ms * 1000), r.rendered);
  std::printf("%-10s %6s          %8s       | to_mathml %7.2f ms (%5.2f us each) | to_omml %7.2f ms (%5.2f us each)\n",
              "", "", "", r.mathml_ms, 1000 * r.mathml_ms / n, r.omml_ms, 1000 * r.omml_ms / n);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = "/usr/share";
  int repeat = 5;
  std::size_t generated = 5000;
  // Arguments are read as pairs of option and value; an unknown pair is skipped and a last option
  // without a value is ignored. A --repeat that is not a number becomes 0 in atoi and is raised to
  // 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--root")) root = argv[i + 1];
    else if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--generated")) generated = static_cast<std::size_t>(std::atoll(argv[i + 1]));
  }
  auto real = real_formulas(root);
  report("real", real, repeat);
  report("generated", generated_formulas(generated), repeat);
  return 0;
}
