/*
 * Turns a language name, alias or file name into a syntax definition, using definitions supplied
 * by the caller and a built-in table. A request passes from answer, which remembers results, to
 * answer_new, which tries full names, then short names, then globs; at each stage caller-supplied
 * definitions come before built-in rows. A caller's file is first searched for its header alone
 * and parsed in full once it is picked. Built-in text is inflated and parsed once per process
 * under a mutex, then copied into each registry that asks. The maps and flags inside a registry
 * have no lock, and even lookups write to them, so one registry must not serve two threads at
 * once.
 */
#include "highlight/registry.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <array>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "base/files/read.hpp"
#include "highlight/builtin_themes.hpp"
#include "highlight/firstbytes.hpp"
#include "highlight/parse.hpp"
#include "highlight/text.hpp"
#include "base/text/utf8.hpp"

namespace brenk_highlight::registry {

namespace detail_registry {

// A row's index is also its key for builtin_definition_data and load, so adding, removing or
// moving a row needs the same change in the embedded data. Order matters for file names too: among
// equal priorities the later row wins. Short names are compared without lowering, so they must be
// written in lower case here.
constexpr std::array<BuiltinDefinition, kBuiltinCount> kBuiltins{{
    {"Alerts", "alert", "", 0, true},
    {"ChangeLog", "changelog", "ChangeLog", 0, false},
    {"CoffeeScript", "coffee", "Cakefile;*.coffee;*.coco;*.cson", 0, false},
    {"Comments", "comments", "", 0, true},
    {"Common Lisp", "commonlisp", "*.lisp;*.cl;*.lsp;*.el", 0, false},
    {"Dart", "dart", "*.dart", 1, false},
    {"Default", "default", "*.txt", 0, true},
    {"Dockerfile", "dockerfile", "Dockerfile;Containerfile", 0, false},
    {"Doxygen", "doxygen", "*.dox;*.doxygen", 9, false},
    {"Elm", "elm", "*.elm", 0, false},
    {"Email", "email", "*.eml;*.email;*.emlx;*.mbox;*.mbx", 0, false},
    {"Fortran (Fixed Format)", "fortranfixed", "*.f;*.F;*.for;*.FOR;*.fpp;*.FPP", 9, false},
    {"Fortran (Free Format)", "fortranfree", "*.f90;*.F90;*.f95;*.F95;*.f03;*.F03;*.f08;*.F08", 10, false},
    {"Gleam", "gleam", "*.gleam", 1, false},
    {"GPRBuild", "gpr", "*.gpr", 0, false},
    {"GraphQL", "graphql", "*.graphql", 0, false},
    {"Haxe", "haxe", "*.hx;*.Hx;*.hX;*.HX", 0, false},
    {"JavaScript React (JSX)", "javascriptreact", "*.jsx", 9, false},
    {"Julia", "julia", "*.jl", 5, false},
    {"LLVM", "llvm", "*.ll", 0, false},
    {"GNU M4", "m4", "*.m4", 0, false},
    {"Markdown", "markdown", "*.md;*.mmd;*.markdown;*.md.html", 15, false},
    {"MIPS Assembler", "mips", "*.s", -1, false},
    {"Modelines", "modelines", "", 6, true},
    {"Modula-2", "modula2", "*.mod;*.def", 5, false},
    {"Mustache/Handlebars (HTML)", "mustache",
     "*.mustache;*.handlebars;*.hbs;*.ractive;*.hogan;*.hulk;*.html.mst;*.html.mu;*.html.rac", 1, false},
    {"Nim", "nim", "*.nim;*.nims;*.nimble", 0, false},
    {"Nix", "nix", "*.nix", 1, false},
    {"Odin", "odin", "*.odin", 1, false},
    {"Org Mode", "orgmode", "*.org", 15, false},
    {"PowerShell", "powershell", "*.ps1;*.psm1;*.psd1", 0, false},
    {"PureScript", "purescript", "*.purs", 0, false},
    {"QML", "qml", "*.qml;*.qmltypes", 0, false},
    {"Racket", "racket", "*.rkt;*.scrbl", 9, false},
    {"Raku", "raku", "*.raku;*.rakumod;*.rakudoc;*.rakutest;*.pl6;*.PL6;*.p6;*.pm6;*.pod6", 6, false},
    {"Rust", "rust", "*.rs", 15, false},
    {"SASS", "sass", "*.sass", 5, false},
    {"Scheme", "scheme", "*.scm;*.ss;*.scheme;*.guile;*.chicken;*.meta", 9, false},
    {"SML", "sml", "*.sml;*.ml", 0, false},
    {"SPDX-Comments", "spdxcomments", "", 0, true},
    {"Stan", "stan", "*.stan;*.stanfunctions", 0, false},
    {"Swift", "swift", "*.swift", 0, false},
    {"Tcl/Tk", "tcl", "*.tcl;*.tk", 0, false},
    {"Terraform", "terraform", "*.tf;*.tfvars", 1, false},
    {"TypeScript", "typescript", "*.ts;*.mts;*.cts", 9, false},
    {"Typst", "typst", "*.typ", 1, false},
    {"Zig", "zig", "*.zig", 1, false},
    {"Zsh", "zsh", "*.sh;*.zsh;.zshrc;.zprofile;.zlogin;.zlogout;.profile", 0, false},
}};

bool any_glob_matches(std::string_view globs, std::string_view name) {
  std::size_t start = 0;
  while (start < globs.size()) {
    std::size_t end = globs.find(';', start);
    if (end == std::string_view::npos) end = globs.size();
    // An empty piece, as in "a;;b", is skipped because an empty glob would match an empty name.
    if (end > start && match_glob(globs.substr(start, end - start), name)) return true;
    // After the last piece this lands one past the end of the list, which ends the loop.
    start = end + 1;
  }
  return false;
}

// Raw DEFLATE data does not state its inflated size, so the buffer starts from a guess and doubles
// until the output fits. For 100 input bytes the first try has 1824 bytes of room and the second
// 3648; each try decompresses from the beginning.
std::optional<std::string> inflate_raw(std::span<const std::uint8_t> in) {
  if (in.empty()) return std::nullopt;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) return std::nullopt;
  std::string out;
  std::size_t cap = in.size() * 8 + 1024;
  for (;;) {
    out.resize(cap);
    std::size_t actual = 0;
    libdeflate_result r = libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), cap, &actual);
    if (r == LIBDEFLATE_SUCCESS) {
      out.resize(actual);
      libdeflate_free_decompressor(d);
      return out;
    }
    // Only a lack of room is worth another try; with any other result a larger buffer would fail
    // the same way.
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) {
      libdeflate_free_decompressor(d);
      return std::nullopt;
    }
    cap *= 2;
  }
}

constexpr std::size_t kHeaderBytes = 16 * 1024;             // a definition's header is near its start
constexpr std::size_t kMaxDefinitionFileBytes = 32u << 20;   // definition files are a few hundred KiB

// A regular file's first `limit` bytes, or (with `whole`) all of a file of at most `limit`.
std::optional<std::string> read_file_prefix(const std::string& path, std::size_t limit, bool whole) {
  return whole ? brenk_base::files::read_regular_file(path, limit)
               : brenk_base::files::read_regular_file_prefix(path, limit);
}

// A prefix cut at a fixed byte count can end in the middle of a character, so bytes that do not
// decode become U+FFFD instead of failing the whole text. The loop relies on decode_at giving a
// length of at least 1.
std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    text::Decoded d = text::decode_at(s, i);
    // A valid one-byte character is below 0x80, so length 1 on a higher byte marks a byte that
    // could not be decoded.
    if (d.len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

}  // namespace detail_registry

// Finds the first "<language" and works on the text up to the next ">". The result is nullopt when
// either is not in the text, which read_headers takes as a sign that the prefix was too short.
std::optional<Metadata> language_metadata(std::string_view text) {
  std::size_t start = text.find("<language");
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t end = text.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view tag = text.substr(start, end - start);
  std::optional<std::string> name, priority, hidden, extensions;
  std::size_t i = 0;
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (true) {
    // Works outwards from each "=": back over blanks and then over the attribute name, forward
    // over blanks to the opening quote. In name="C" priority="5" the first round yields name and
    // C, and the scan resumes after the closing quote, so an "=" inside a value is never taken for
    // a new attribute.
    std::size_t eq = tag.find('=', i);
    if (eq == std::string_view::npos) break;
    std::size_t ne = eq;
    while (ne > 0 && is_ws(tag[ne - 1])) --ne;
    std::size_t ns = ne;
    while (ns > 0 && !is_ws(tag[ns - 1])) --ns;
    std::string_view attr = tag.substr(ns, ne - ns);
    std::size_t v = eq + 1;
    while (v < tag.size() && is_ws(tag[v])) ++v;
    if (v >= tag.size() || (tag[v] != '"' && tag[v] != '\'')) {
      i = eq + 1;
      continue;
    }
    std::size_t close = tag.find(tag[v], v + 1);
    if (close == std::string_view::npos) break;
    std::string value(tag.substr(v + 1, close - v - 1));
    if (value.find('&') != std::string::npos) {
      // "&amp;" comes last so that nothing is unescaped twice: "&amp;lt;" ends as "&lt;", whereas
      // replacing "&amp;" first would turn it into "<".
      const std::pair<std::string_view, std::string_view> refs[] = {
          {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
      for (const auto& [from, to] : refs) {
        std::string next;
        std::size_t p = 0;
        for (std::size_t q; (q = value.find(from, p)) != std::string::npos; p = q + from.size()) {
          next.append(value, p, q - p);
          next.append(to);
        }
        next.append(value, p, std::string::npos);
        value = std::move(next);
      }
    }
    if (attr == "name") name = value;
    else if (attr == "priority") priority = value;
    else if (attr == "hidden") hidden = value;
    else if (attr == "extensions") extensions = value;
    i = close + 1;
  }
  Metadata m;
  m.name = name.value_or(std::string());
  if (priority) {
    std::string_view p = *priority;
    bool neg = false;
    // std::from_chars accepts a leading minus but no plus, so the sign is taken off and only a
    // minus is put back: "+5" is read as "5" and "-3" as "-3".
    if (!p.empty() && (p[0] == '+' || p[0] == '-')) {
      neg = p[0] == '-';
      p.remove_prefix(1);
    }
    // std::from_chars would stop at the first non-digit and read "5x" as 5. Requiring digits
    // throughout leaves the priority at 0 for such text, as it does for an empty value or one too
    // large for 64 bits.
    bool digits = !p.empty() && p.find_first_not_of("0123456789") == std::string_view::npos;
    std::int64_t v = 0;
    std::string num = (neg ? "-" : "") + std::string(p);
    if (digits && std::from_chars(num.data(), num.data() + num.size(), v).ec == std::errc{}) m.priority = v;
  }
  m.hidden = hidden && (*hidden == "true" || *hidden == "True" || *hidden == "TRUE" || *hidden == "1");
  if (extensions) m.extensions = parse::split_list(*extensions, ';');
  return m;
}

// Gives every definition that is not already parsed some metadata, at the cost of at most one
// round of file reads per registry. Metadata that is already there, from the caller or from
// user_grammar, is kept.
void Registry::read_headers() {
  if (headers_read_) return;
  headers_read_ = true;
  for (UserDefinition& d : user_) {
    if (d.loaded || d.metadata) continue;
    std::optional<Metadata> m;
    if (auto head = detail_registry::read_file_prefix(d.path, detail_registry::kHeaderBytes, false))
      m = language_metadata(detail_registry::lossy_utf8(*head));
    // Reached when the prefix could not be read or did not hold the complete tag. The whole file
    // must be valid UTF-8, since nothing has been cut off here.
    if (!m) {
      auto whole = detail_registry::read_file_prefix(d.path, detail_registry::kMaxDefinitionFileBytes, true);
      if (whole && brenk_base::utf8::is_valid(*whole)) m = language_metadata(*whole);
    }
    // A file that gave no header gets empty metadata, which has no globs, so by_extension passes
    // it over.
    d.metadata = m ? std::move(*m) : Metadata{};
  }
}

// The cache has two levels: an empty optional means the file was not tried yet, a null pointer
// inside means it was tried and failed. A broken file is therefore read once and not again on each
// lookup.
grammar::GrammarPtr Registry::user_grammar(UserDefinition& d) {
  if (d.loaded) return d.loaded;
  if (!d.grammar_cache) {
    grammar::GrammarPtr g;
    auto whole = detail_registry::read_file_prefix(d.path, detail_registry::kMaxDefinitionFileBytes, true);
    if (whole && brenk_base::utf8::is_valid(*whole)) {
      auto parsed = parse::parse_grammar(*whole);
      if (auto* gr = std::get_if<grammar::Grammar>(&parsed)) g = std::make_shared<grammar::Grammar>(std::move(*gr));
    }
    // If the full parse comes before read_headers, its fields serve as the header and the file
    // need not be opened again for it.
    if (g && !d.metadata) d.metadata = Metadata{g->name, g->extensions, g->priority, g->hidden};
    d.grammar_cache = g;
  }
  return *d.grammar_cache;
}

// Collects the visible definitions with a matching glob by their headers alone, then parses them
// in order of preference until one succeeds.
grammar::GrammarPtr Registry::by_extension(std::string_view lowered) {
  read_headers();
  std::vector<std::size_t> candidates;
  auto priority_of = [&](const UserDefinition& d) {
    return d.loaded ? d.loaded->priority : (d.metadata ? d.metadata->priority : 0);
  };
  for (std::size_t i = 0; i < user_.size(); ++i) {
    const UserDefinition& d = user_[i];
    bool hidden = d.loaded ? d.loaded->hidden : (d.metadata && d.metadata->hidden);
    if (hidden) continue;
    const std::vector<std::string>* globs = d.loaded ? &d.loaded->extensions : (d.metadata ? &d.metadata->extensions : nullptr);
    if (!globs) continue;
    bool hit = false;
    for (const std::string& gl : *globs) hit = hit || match_glob(gl, lowered);
    if (hit) candidates.push_back(i);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    std::int64_t pa = priority_of(user_[a]), pb = priority_of(user_[b]);
    // Higher priority first, then the later definition: priorities 0, 5, 5 at indexes 0, 1, 2 give
    // the order 2, 1, 0.
    return pa != pb ? pa > pb : a > b;
  });
  for (std::size_t i : candidates)
    if (auto g = user_grammar(user_[i])) return g;
  return nullptr;
}

std::span<const BuiltinDefinition> builtin_definitions() { return detail_registry::kBuiltins; }

// The comparison is case-sensitive; callers here pass the name already lowered.
bool match_glob(std::string_view glob, std::string_view name) {
  // Iterative wildcard match with single-star backtracking: linear in practice.
  std::size_t g = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // The star is tested before the literal comparison, so a "*" that also occurs in the name
    // still acts as a wildcard.
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      mark = n;
    } else if (g < glob.size() && glob[g] == name[n]) {
      ++g;
      ++n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star swallows one more character and the rest of the glob starts
      // over. With "*.md" and "a.md.md", the first ".md" uses up the glob too early, so the star
      // grows until it covers "a.md" and the second ".md" matches.
      g = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  // The name is used up here, so the glob must be too: "*.md" against "a.m" still has "d" left and
  // fails.
  return g == glob.size();
}

namespace detail_registry {

// What the tokenizer would work out on first use of each rule and depends on the rule alone:
// worked out once, in the shared form, so that every copy starts with it.
void fill_rule_caches(const grammar::Rule& r, const grammar::Grammar& g) {
  if (r.matcher.kind != grammar::MatcherKind::IncludeRules)
    r.first_bytes_cache = firstbytes::of_matcher(r.matcher, g.keyword_settings, r.dynamic);
  if (r.matcher.kind == grammar::MatcherKind::RegExpr && !r.dynamic)
    r.prefix_cache = firstbytes::prefix_of_pattern(r.matcher.text, r.matcher.case_insensitive);
  // Children get the same grammar because the keyword settings belong to the grammar, not to the
  // parent rule.
  for (const grammar::Rule& child : r.children) fill_rule_caches(child, g);
}

// The built-in definition at `index` as read from its embedded text, shared by every registry
// of the process and never handed to a tokenizer itself: a registry works on its own copy, which
// costs far less than inflating and reading the text again for every conversion. The text is
// fixed, so the copy is the same whichever conversion read it first.
std::shared_ptr<const grammar::Grammar> shared_builtin(std::size_t index) {
  static std::mutex mutex;
  static std::array<std::shared_ptr<const grammar::Grammar>, kBuiltinCount> read;
  // Held through inflating and parsing, so two threads asking for the same row do not both read
  // it.
  std::lock_guard<std::mutex> lock(mutex);
  if (read[index]) return read[index];
  auto g = std::make_shared<grammar::Grammar>();
  // If any step fails, the grammar stays empty and is stored as such, so the result is never null
  // and the failure is not repeated.
  if (auto xml = inflate_raw(builtin_definition_data(index)); xml && brenk_base::utf8::is_valid(*xml)) {
    auto parsed = parse::parse_grammar(*xml);
    if (auto* gr = std::get_if<grammar::Grammar>(&parsed)) *g = std::move(*gr);
  }
  // Must be finished before the pointer is handed out: other threads then copy the grammar without
  // holding the lock, so nothing may write to it afterwards.
  for (const grammar::Context& c : g->contexts)
    for (const grammar::Rule& r : c.rules) fill_rule_caches(r, *g);
  read[index] = g;
  return g;
}

}  // namespace detail_registry

grammar::GrammarPtr Registry::load(std::size_t index) {
  if (auto it = loaded_.find(index); it != loaded_.end()) return it->second;
  std::shared_ptr<grammar::Grammar> g;
  // shared_builtin indexes its array unchecked, so this test keeps the index in range. An index
  // beyond the table gets an empty grammar, also remembered.
  if (index < kBuiltinCount) {
    ++reads_;
    g = std::make_shared<grammar::Grammar>(*detail_registry::shared_builtin(index));
  }
  if (!g) g = std::make_shared<grammar::Grammar>();
  loaded_.emplace(index, g);
  return g;
}

grammar::GrammarPtr Registry::by_full_name(std::string_view lowered) {
  read_headers();
  for (UserDefinition& d : user_) {
    std::string name = d.loaded ? d.loaded->name : (d.metadata ? d.metadata->name : std::string());
    if (text::lower(name) != lowered) continue;
    // A matching file that fails to parse does not end the search; later definitions and then the
    // built-in rows get their turn.
    if (auto g = user_grammar(d)) return g;
  }
  for (std::size_t i = 0; i < kBuiltinCount; ++i)
    if (text::lower(detail_registry::kBuiltins[i].full_name) == lowered) return load(i);
  return nullptr;
}

grammar::GrammarPtr Registry::by_short_name(std::string_view lowered) {
  // Short names are known without opening a file, so they are tried before read_headers. This also
  // lets a short name win over another definition's full name.
  for (UserDefinition& d : user_)
    if (d.short_name == lowered)
      if (auto g = user_grammar(d)) return g;
  read_headers();
  for (UserDefinition& d : user_) {
    std::string name = d.loaded ? d.loaded->name : (d.metadata ? d.metadata->name : std::string());
    if (d.short_name != lowered && text::lower(name) != lowered) continue;
    if (auto g = user_grammar(d)) return g;
  }
  for (std::size_t i = 0; i < kBuiltinCount; ++i)
    if (detail_registry::kBuiltins[i].short_name == lowered) return load(i);
  return nullptr;
}

// The returned reference is to last_answer_, which the next question overwrites, so callers must
// copy it before asking again. Keys are names as asked: "Rust" and "rust" get separate entries but
// share one grammar.
const grammar::GrammarPtr& Registry::answer(std::string_view name) {
  if (has_last_ && last_name_ == name) return last_answer_;
  auto it = resolved_.find(name);
  if (it == resolved_.end()) return answer_new(name);
  last_name_ = it->first;
  last_answer_ = it->second;
  has_last_ = true;
  return last_answer_;
}

const grammar::GrammarPtr& Registry::answer_new(std::string_view name) {
  std::string lowered = text::lower(name);
  grammar::GrammarPtr found;
  if (lowered == "csharp") {
    // Goes back through answer, which stores "cs" as an entry of its own and overwrites the last_
    // fields; that is why they are set at the end of this method. The target is not itself an
    // alias, so the recursion stops there.
    found = resolve("cs");
  } else if (lowered == "fortran") {
    found = resolve("for");
  } else {
    found = by_full_name(lowered);
    if (!found) found = by_short_name(lowered);
    if (!found) found = by_extension(lowered);
    if (!found) {
      // By file name: the highest priority wins, the later row among equals.
      std::optional<std::size_t> best;
      for (std::size_t i = 0; i < kBuiltinCount; ++i) {
        const BuiltinDefinition& row = detail_registry::kBuiltins[i];
        // Hidden rows are left out for file names only; "default" is still found by name although
        // "*.txt" does not lead to it.
        if (row.hidden || !detail_registry::any_glob_matches(row.globs, lowered)) continue;
        if (!best || row.priority >= detail_registry::kBuiltins[*best].priority) best = i;
      }
      if (best) found = load(*best);
    }
  }
  // A null answer is stored as well, so an unknown name is searched for once and not each time it
  // turns up.
  auto [it, added] = resolved_.insert_or_assign(std::string(name), std::move(found));
  last_name_ = it->first;
  last_answer_ = it->second;
  has_last_ = true;
  return last_answer_;
}

void Registry::forget_names(std::size_t keep) {
  // With a keep of 100, 100 entries stay and 101 are all dropped. The last answer has to go with
  // them: left marked as present while null, it would report a known language as unknown.
  if (resolved_.size() > keep) {
    resolved_.clear();
    has_last_ = false;
    last_answer_ = nullptr;
  }
  if (references_.size() > keep) references_.clear();
}

// Knows no aliases and tries no globs: "main.rs" finds Rust through resolve but nothing here.
// Because the same name can have two answers, these are kept apart from resolved_.
grammar::GrammarPtr Registry::resolve_reference(std::string_view name) {
  if (auto it = references_.find(name); it != references_.end()) return it->second;
  std::string lowered = text::lower(name);
  grammar::GrammarPtr found = by_full_name(lowered);
  if (!found) found = by_short_name(lowered);
  references_.insert_or_assign(std::string(name), found);
  return found;
}

std::optional<style::Theme> builtin_style(std::string_view name) {
  std::string lowered = text::lower(name);
  for (const BuiltinTheme& t : builtin_themes())
    if (t.name == lowered) return style::Theme::from_json(t.json);
  return std::nullopt;
}

}  // namespace brenk_highlight::registry
