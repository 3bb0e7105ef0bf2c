// Printing, string escaping, the attribute-value reader and metadata conversion of Json.
#include "writers/ipynb/json.hpp"

#include <optional>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "base/text/quote.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::ipynb {

namespace ast = brenk_ast::ast;

// Scans the members from the start, so a set costs time in the number of members and objects keep
// insertion order. Callers that write fixed, distinct names append to members directly and skip
// this scan; use set wherever a key may repeat.
void Json::set(std::string key, Json value) {
  for (auto& m : members) {
    if (m.first == key) {
      m.second = std::move(value);
      return;
    }
  }
  members.emplace_back(std::move(key), std::move(value));
}

namespace {

// Indentation is the one part of the text that can outgrow the document (deep values inside
// many members), so it is what the printer charges to the output budget.
void indent(std::string& out, unsigned n) {
  out.append(n, ' ');
  brenk_base::budget::charge(n);
}

// Writes the value at the current end of out; the caller has already indented that line, so only
// the inner lines and the closing bracket are indented here. Once the budget is exhausted the
// loops return at once, leaving the brackets open, so the text is then cut short and is not
// complete JSON.
void print(std::string& out, const Json& v, unsigned depth) {
  switch (v.kind) {
    case Json::Kind::Null: out += "null"; return;
    case Json::Kind::Bool: out += v.flag ? "true" : "false"; return;
    // The number's text goes out as it was read: 1.10 stays 1.10, and a long integer loses no
    // digits to a conversion.
    case Json::Kind::Number: out += v.text; return;
    case Json::Kind::String: escape_string(out, v.text); return;
    case Json::Kind::Array:
      if (v.items.empty()) { out += "[]"; return; }
      out += "[\n";
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (brenk_base::budget::exhausted()) return;
        indent(out, depth + 1);
        // Each level of nesting is one more call of print, hence the detour through stack::grow
        // for arrays here and for objects below.
        brenk_base::stack::grow([&] { print(out, v.items[i], depth + 1); });
        if (i + 1 < v.items.size()) out += ',';
        out += '\n';
      }
      indent(out, depth);
      out += ']';
      return;
    case Json::Kind::Lines: {
      const std::string_view text = v.text;
      if (text.empty()) { out += "[]"; return; }
      out += "[\n";
      std::size_t start = 0;
      while (start < text.size()) {
        if (brenk_base::budget::exhausted()) return;
        const std::size_t nl = text.find('\n', start);
        // The line feed belongs to the line it ends. "a\nb" gives "a\n" and "b"; "a\n" gives the
        // single entry "a\n", because start then equals the size and the loop stops without an
        // empty last entry.
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        indent(out, depth + 1);
        escape_string(out, text.substr(start, end - start));
        if (end < text.size()) out += ',';
        out += '\n';
        start = end;
      }
      indent(out, depth);
      out += ']';
      return;
    }
    case Json::Kind::Object:
      if (v.members.empty()) { out += "{}"; return; }
      out += "{\n";
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (brenk_base::budget::exhausted()) return;
        indent(out, depth + 1);
        escape_string(out, v.members[i].first);
        out += ": ";
        brenk_base::stack::grow([&] { print(out, v.members[i].second, depth + 1); });
        if (i + 1 < v.members.size()) out += ',';
        out += '\n';
      }
      indent(out, depth);
      out += '}';
      return;
  }
}

// A cursor shared by the parse functions below. They move i forward as they consume text and do
// not put it back on failure, so after a nullopt the reader is of no further use. peek needs
// at_end to be false.
struct Reader {
  std::string_view s;
  std::size_t i = 0;
  bool at_end() const { return i >= s.size(); }
  char peek() const { return s[i]; }
};

void skip_whitespace(Reader& r) {
  while (!r.at_end() && (r.peek() == ' ' || r.peek() == '\t' || r.peek() == '\n' || r.peek() == '\r')) ++r.i;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects the cursor on the opening quote and leaves it just past the closing one. A missing
// quote, an unknown escape or the end of the text inside the string gives nullopt.
std::optional<std::string> parse_json_string(Reader& r) {
  if (r.at_end() || r.peek() != '"') return std::nullopt;
  ++r.i;
  std::string out;
  while (!r.at_end()) {
    char c = r.s[r.i++];
    if (c == '"') return out;
    if (c != '\\') { out += c; continue; }
    if (r.at_end()) return std::nullopt;
    char e = r.s[r.i++];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // i is at most the size here, so the subtraction cannot wrap; the test also keeps the four
        // reads below in range.
        if (r.s.size() - r.i < 4) return std::nullopt;
        std::uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
          int h = hex_value(r.s[r.i++]);
          if (h < 0) return std::nullopt;
          cp = cp * 16 + static_cast<std::uint32_t>(h);
        }
        // A surrogate is not a character of its own and has no UTF-8 form. The refusal makes
        // parse_metadata_value keep the whole text as a string.
        if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
        brenk_base::utf8::append(out, cp);
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Compares only the letters: "trueish" matches here and leaves the cursor on "ish", which the
// caller then refuses as neither a separator nor the end.
std::optional<Json> parse_keyword(Reader& r, std::string_view letters, Json value) {
  if (r.s.substr(r.i, letters.size()) != letters) return std::nullopt;
  r.i += letters.size();
  return value;
}

// Checks the JSON number grammar by hand: "-0.5e+3" passes, while "01", "1.", ".5" and "+1" fail.
// After a leading zero no further digit is taken, so for "01" the index stops at 1 and the final
// comparison with n fails.
bool is_json_number(std::string_view t) {
  std::size_t i = 0, n = t.size();
  auto digit = [&](std::size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
  if (i < n && t[i] == '-') ++i;
  if (!digit(i)) return false;
  if (t[i] == '0') ++i;
  else while (digit(i)) ++i;
  if (i < n && t[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

// Reads one value after optional blanks and leaves the cursor right behind it; what follows is for
// the caller to judge. A failure at any depth is passed up as nullopt, so no partly read array or
// object gets out.
std::optional<Json> parse_value(Reader& r, unsigned depth) {
  skip_whitespace(r);
  if (r.at_end()) return std::nullopt;
  char c = r.peek();
  if (c == '"') {
    auto s = parse_json_string(r);
    if (!s) return std::nullopt;
    return Json::string(std::move(*s));
  }
  if (c == '[' || c == '{') {
    // depth counts the enclosing arrays and objects, starting at 0, so 512 nested brackets are
    // read and a 513th is refused. This also bounds the recursion.
    if (depth >= kMaxDepth) return std::nullopt;  // too deep: the whole text stays a string
    ++r.i;
    skip_whitespace(r);
    if (c == '[') {
      Json arr = Json::array();
      if (!r.at_end() && r.peek() == ']') { ++r.i; return arr; }
      for (;;) {
        // After a comma a value must follow: in "[1,]" this call meets "]" and fails, so a
        // trailing comma is refused. The empty array has been handled before the loop.
        auto v = parse_value(r, depth + 1);
        if (!v) return std::nullopt;
        arr.items.push_back(std::move(*v));
        skip_whitespace(r);
        if (r.at_end()) return std::nullopt;
        char d = r.s[r.i++];
        if (d == ']') return arr;
        if (d != ',') return std::nullopt;
      }
    }
    Json obj = Json::object();
    if (!r.at_end() && r.peek() == '}') { ++r.i; return obj; }
    for (;;) {
      skip_whitespace(r);
      auto key = parse_json_string(r);
      if (!key) return std::nullopt;
      skip_whitespace(r);
      if (r.at_end() || r.peek() != ':') return std::nullopt;
      ++r.i;
      auto v = parse_value(r, depth + 1);
      if (!v) return std::nullopt;
      // A repeated key keeps the last value, at the place of the first, as JSON readers do.
      obj.set(std::move(*key), std::move(*v));
      skip_whitespace(r);
      if (r.at_end()) return std::nullopt;
      char d = r.s[r.i++];
      if (d == '}') return obj;
      if (d != ',') return std::nullopt;
    }
  }
  if (c == 't') return parse_keyword(r, "true", Json::boolean(true));
  if (c == 'f') return parse_keyword(r, "false", Json::boolean(false));
  if (c == 'n') return parse_keyword(r, "null", Json::null());
  if (c == '-' || (c >= '0' && c <= '9')) {
    std::size_t start = r.i;
    // Takes the whole run of characters that can occur in a number and checks it afterwards, so
    // "1-2" is refused as one piece rather than read as 1 with a rest.
    while (!r.at_end()) {
      char d = r.peek();
      if ((d >= '0' && d <= '9') || d == '+' || d == '-' || d == '.' || d == 'e' || d == 'E') ++r.i;
      else break;
    }
    std::string_view t = r.s.substr(start, r.i - start);
    if (!is_json_number(t)) return std::nullopt;
    return Json::number(std::string(t));
  }
  return std::nullopt;
}

// Blocks of other kinds, such as lists, give an empty string rather than an error.
std::string meta_blocks_text(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return ast::to_plain_text(p->content);
  if (const auto* p = b.get_if<ast::Para>()) return ast::to_plain_text(p->content);
  if (const auto* h = b.get_if<ast::Header>()) return ast::to_plain_text(h->content);
  if (const auto* c = b.get_if<ast::CodeBlock>()) return std::string(c->text);
  if (const auto* r = b.get_if<ast::RawBlock>()) return std::string(r->text());
  return {};
}

// Converts by kind, with markup flattened to plain text. A map or list at depth 512 becomes null
// while the values around it are kept, unlike in parse_value, where excess depth fails the whole
// text.
Json meta_json(const ast::MetaValue& value, unsigned depth) {
  if (const auto* m = value.map()) {
    if (depth >= kMaxDepth) return Json::null();
    Json obj = Json::object();
    obj.members.reserve(m->size());
    for (const auto& [k, v] : *m) {
      obj.members.emplace_back(std::string(k), brenk_base::stack::grow([&] { return meta_json(v, depth + 1); }));
    }
    return obj;
  }
  if (const auto* l = value.list()) {
    if (depth >= kMaxDepth) return Json::null();
    Json arr = Json::array();
    arr.items.reserve(l->size());
    for (const auto& v : *l) arr.items.push_back(brenk_base::stack::grow([&] { return meta_json(v, depth + 1); }));
    return arr;
  }
  if (const auto* b = value.boolean_value()) return Json::boolean(*b);
  if (const auto* s = value.string_value()) return Json::string(std::string(*s));
  if (const auto* in = value.inlines()) return Json::string(ast::to_plain_text(*in));
  if (const auto* bs = value.blocks()) {
    std::string out;
    bool first = true;
    for (const auto& b : *bs) {
      // The separator is added even around a block that gives no text: "a", a list and "b" become
      // "a", four line feeds and "b".
      if (!first) out += "\n\n";
      first = false;
      out += meta_blocks_text(b);
    }
    return Json::string(std::move(out));
  }
  return Json::null();
}

}  // namespace

void Json::write_to(std::string& out, const Json& value, unsigned depth) { print(out, value, depth); }

void escape_string(std::string& out, std::string_view text) { brenk_base::quote::append_quoted(out, text, brenk_base::quote::kJson); }

// Examples: "12" becomes a number, "[1, 2]" an array and "12 px" a string, since text is left
// after the 12. The fallback copies the original text, blanks included, not what the reader had
// consumed.
Json parse_metadata_value(std::string_view text) {
  Reader r{text};
  auto v = parse_value(r, 0);
  if (v) {
    skip_whitespace(r);
    if (r.at_end()) return std::move(*v);
  }
  return Json::string(std::string(text));
}

Json meta_to_json(const ast::MetaValue& value) { return meta_json(value, 0); }

}  // namespace brenk_writers::ipynb
