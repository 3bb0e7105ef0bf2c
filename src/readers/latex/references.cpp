// Labels, cross-references, citations, links, images.
#include <algorithm>
#include <array>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "readers/latex/tables.hpp"

namespace brenk_readers::latex {

namespace {

// in_list searches by halves, so a new name must go in its sorted place; the assertions below stop
// the build otherwise.
constexpr std::array<std::string_view, 11> kCiteCommands{
    "autocite", "cite",     "citealp",   "citealt",  "citeauthor", "citep",
    "citet",    "citeyear", "footcite", "parencite", "textcite",
};
// Order is by byte value, so the capital in "Cref" puts it before the small letters.
constexpr std::array<std::string_view, 5> kRefCommands{"Cref", "autoref", "cref", "eqref", "ref"};

constexpr bool sorted_names(const auto& xs) {
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (!(xs[i - 1] < xs[i])) return false;
  return true;
}
static_assert(sorted_names(kCiteCommands), "citation commands must stay sorted");
static_assert(sorted_names(kRefCommands), "reference commands must stay sorted");

bool in_list(const auto& xs, std::string_view name) {
  return std::binary_search(xs.begin(), xs.end(), name);
}

}  // namespace

namespace support {

// The link keeps the kind of reference in an attribute: \cref gives "ref+label", \Cref
// "ref+Label", and \eqref stays "eqref". The label in brackets is the shown text, and the target
// is the id that \label sets on its span.
ast::Inline reference_link(std::string_view name, const std::string& label) {
  std::string type = name == "cref" || name == "autoref" ? "ref+label"
                     : name == "Cref"                     ? "ref+Label"
                                                          : std::string(name);
  ast::Attr attr;
  attr.attrs.emplace_back("reference-type", std::move(type));
  attr.attrs.emplace_back("reference", label);
  ast::Inlines content;
  content.push_back(ast::Str{"[" + label + "]"});
  return ast::Link(std::move(attr), std::move(content), ast::Target{"#" + label, ""});
}

std::string unescape_url(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() &&
        std::string_view("#$%&_{}~").find(raw[i + 1]) != std::string_view::npos) {
      // Drops only the backslash; the next round copies the character itself. "a\%20b" becomes
      // "a%20b", while a backslash before any other character stays.
      continue;
    }
    out.push_back(raw[i]);
  }
  return out;
}

}  // namespace support

// Returns true when the command belongs to this group, even if its argument is missing and nothing
// is emitted. On false nothing has been read, so the command can still be tried elsewhere.
bool Parser::exec_reference(const std::string& name, ast::Inlines& out, std::string& pending) {
  if (name == "label") {
    if (auto raw = read_group_raw()) {
      ast::Attr attr;
      attr.id = *raw;
      // An empty span with this attribute is what is_label_span looks for when a heading or
      // caption takes over its label.
      attr.attrs.emplace_back("label", *raw);
      support::emit(out, pending, ast::Span{std::move(attr), {}});
    }
    return true;
  }
  if (in_list(kRefCommands, name)) {
    if (auto raw = read_group_raw()) support::emit(out, pending, support::reference_link(name, *raw));
    return true;
  }
  if (in_list(kCiteCommands, name)) {
    // The Cite is pushed straight onto out at the end, so the text collected before it has to go
    // first.
    support::flush_buf(pending, out);
    std::optional<std::string> first = read_optional_raw();
    std::optional<std::string> second;
    if (first) second = read_optional_raw();
    std::string keys = read_group_raw().value_or(std::string());
    ast::Inlines prefix, suffix;
    // With two optional arguments the first is the prefix and the second the suffix; a single one
    // is the suffix. So "[see][p. 4]" gives both, and "[p. 4]" only a suffix.
    if (first && second) {
      prefix = parse_cell_inlines(*first);
      suffix = parse_cell_inlines(*second);
    } else if (first) {
      suffix = parse_cell_inlines(*first);
    }
    const auto mode = name == "citet" || name == "textcite" || name == "citeauthor"
                          ? ast::CitationMode::AuthorInText
                          : ast::CitationMode::NormalCitation;
    std::vector<ast::Citation> citations;
    std::size_t from = 0;
    for (;;) {
      // Keys are trimmed and empty ones dropped, so "a, b,,c" gives a, b and c.
      std::size_t comma = keys.find(',', from);
      std::string key = support::trim(std::string_view(keys).substr(
          from, comma == std::string::npos ? std::string::npos : comma - from));
      if (!key.empty()) {
        ast::Citation c;
        c.id = std::move(key);
        c.mode = mode;
        citations.push_back(std::move(c));
      }
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    // Without a key there is nothing to cite, and front() and back() below need at least one
    // citation.
    if (citations.empty()) return true;
    // For the keys a and b, the prefix goes to a and the suffix to b; a single key gets both.
    citations.front().prefix = std::move(prefix);
    citations.back().suffix = std::move(suffix);
    // The command is rebuilt from the arguments as they were read and kept as the citation's
    // content.
    std::string raw = "\\" + name;
    if (first) raw += "[" + *first + "]";
    if (second) raw += "[" + *second + "]";
    raw += "{" + keys + "}";
    ast::Inlines content;
    content.push_back(ast::RawInline("latex", std::move(raw)));
    out.push_back(ast::Cite(std::move(citations), std::move(content)));
    return true;
  }
  if (name == "url" || name == "nolinkurl") {
    if (auto raw = read_group_raw()) {
      std::string url = support::unescape_url(*raw);
      ast::Attr attr;
      attr.classes.push_back("uri");
      ast::Inlines content;
      content.push_back(ast::Str{url});
      support::emit(out, pending, ast::Link(std::move(attr), std::move(content), ast::Target{url, ""}));
    }
    return true;
  }
  if (name == "href") {
    // The address is read before the text because both come from the same stream in that order.
    std::string url = support::unescape_url(read_group_raw().value_or(std::string()));
    ast::Inlines text = parse_group_inlines();
    support::emit(out, pending, ast::Link(ast::Attr{}, std::move(text), ast::Target{url, ""}));
    return true;
  }
  if (name == "includegraphics") {
    // The starred form (clipping) includes the image like the plain one.
    if (peek() == U'*') bump();
    std::string options = read_optional_raw().value_or(std::string());
    std::string path = read_group_raw().value_or(std::string());
    ast::Attr attr;
    for (auto& kv : tables::image_attributes(options)) attr.attrs.push_back(std::move(kv));
    ast::Inlines alt;
    if (!in_figure) alt.push_back(ast::Str{"image"});
    support::emit(out, pending, ast::Image(std::move(attr), std::move(alt), ast::Target{path, ""}));
    return true;
  }
  return false;
}

}  // namespace brenk_readers::latex
