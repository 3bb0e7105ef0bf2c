/*
 * Turns the XML text of a syntax definition into a grammar::Grammar, or into a ParseError when
 * that fails. parse_grammar drives the work: it collects the entity declarations by a plain text
 * scan, substitutes them, rewrites the result so that expat decodes no reference itself, and lets
 * expat's callbacks build a tree of Node values in a TreeBuilder. It then reads the grammar out of
 * the tree, with build_rule turning each rule element, and the rules nested in it, into a
 * grammar::Rule. The order of these steps matters: substitution needs the references still
 * unescaped, and the grammar's name must be set before its lists are read, because includes of
 * local lists record it.
 */
#include "highlight/parse.hpp"

#include <expat.h>

#include <charconv>
#include <limits>

#include "highlight/text.hpp"
#include "base/text/entities.hpp"

namespace brenk_highlight::parse {

namespace detail_parse {

constexpr int kMaxEntitySweeps = 16;                  // entities may nest this many levels
constexpr std::size_t kMaxExpandedBytes = 32u << 20;  // an entity bomb stops here
// This also bounds the recursion of build_rule, which goes one call deeper for each level of
// nested rules.
constexpr int kMaxElementDepth = 256;                 // real definitions nest a dozen levels

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, and is empty when there is nothing but whitespace.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

// Accepts one optional sign followed by decimal digits and nothing else: surrounding spaces, an
// empty string, a lone sign or a value out of range all give nullopt. The sign is taken off by
// hand because from_chars does not accept a leading '+'.
std::optional<std::int64_t> read_i64(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  // The minus goes back on before the conversion, so that the smallest value,
  // -9223372036854775808, is read. Its magnitude alone would not fit in an int64.
  std::string digits = neg ? "-" + std::string(s) : std::string(s);
  std::int64_t v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec != std::errc{} || r.ptr != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Works like read_i64 without negative numbers: a '-' fails the digit test, and 4294967296 is
// refused by from_chars as out of range.
std::optional<std::uint32_t> read_u32(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Rewrites the document so that expat hands back every attribute value and every run of
// character data exactly as written: references are decoded afterwards by unescape_xml, which
// knows the definitions' own rules (an undeclared name stays as text). The document type
// declaration is dropped, since its entities have already been substituted.
std::string protect_for_expat(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  // Copies from `i` through the terminator and moves `i` past it. Without a terminator the rest of
  // the document is copied, which also ends the outer loop and leaves expat to report the error.
  auto copy_until = [&](std::size_t& i, std::string_view end) {
    std::size_t e = s.find(end, i);
    std::size_t stop = e == std::string_view::npos ? s.size() : e + end.size();
    out.append(s.substr(i, stop - i));
    i = stop;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    // Text up to the next markup or ampersand goes over in one piece.
    std::size_t stop = i;
    while (stop < s.size() && s[stop] != '&' && s[stop] != '<') ++stop;
    out.append(s.substr(i, stop - i));
    i = stop;
    if (i >= s.size()) break;
    char c = s[i];
    if (c == '&') {
      // Expat undoes just this one layer. "a &lt; b" is written as "a &amp;lt; b", comes back from
      // expat as "a &lt; b", and becomes "a < b" in unescape_xml.
      out += "&amp;";
      ++i;
      continue;
    }
    // Comments, CDATA sections and processing instructions go over untouched: expat decodes no
    // references inside them, so an escaped ampersand would stay escaped.
    std::string_view rest = s.substr(i);
    if (rest.starts_with("<!--")) {
      copy_until(i, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      copy_until(i, "]]>");
    } else if (rest.starts_with("<?")) {
      copy_until(i, "?>");
    } else if (rest.starts_with("<!DOCTYPE")) {
      // Skip it: quotes, the internal subset's brackets and its comments.
      std::size_t j = i + 9;
      // Bracket depth, so that the '>' closing an <!ENTITY ...> inside the internal subset does
      // not end the whole declaration. A '>' inside quotes is passed over as well.
      int depth = 0;
      char quote = 0;
      while (j < s.size()) {
        char d = s[j];
        if (quote) {
          if (d == quote) quote = 0;
          ++j;
        } else if (d == '"' || d == '\'') {
          quote = d;
          ++j;
        } else if (s.compare(j, 4, "<!--") == 0) {
          // A comment is skipped whole, since an apostrophe in it would otherwise be taken for an
          // opening quote and hide the end of the declaration.
          std::size_t e = s.find("-->", j + 4);
          j = e == std::string_view::npos ? s.size() : e + 3;
        } else if (d == '[') {
          ++depth;
          ++j;
        } else if (d == ']') {
          if (depth > 0) --depth;
          ++j;
        } else if (d == '>' && depth == 0) {
          ++j;
          break;
        } else {
          ++j;
        }
      }
      i = j;
    } else {
      // A tag: protect the inside of quoted attribute values. Runs of ordinary bytes go over
      // in one piece.
      char quote = 0;
      // Outside quotes the tag is copied as it stands, and only a quote or the closing '>'
      // matters. A '>' inside a quoted value does not end the tag.
      out += '<';
      ++i;
      while (i < s.size()) {
        std::size_t run = i;
        if (quote) {
          while (run < s.size() && s[run] != quote && s[run] != '&' && s[run] != '<' && s[run] != '\t' &&
                 s[run] != '\n' && s[run] != '\r')
            ++run;
        } else {
          while (run < s.size() && s[run] != '"' && s[run] != '\'' && s[run] != '>') ++run;
        }
        out.append(s.substr(i, run - i));
        i = run;
        if (i >= s.size()) break;
        char d = s[i];
        ++i;
        if (quote) {
          if (d == quote) {
            quote = 0;
            out += d;
          } else if (d == '&') {
            out += "&amp;";
          } else if (d == '<') {
            // XML forbids a bare '<' in an attribute value, though substituted entity text may
            // bring one in. Expat turns this reference back into '<'.
            out += "&lt;";
          } else if (d == '\t') {
            // A literal tab or line break in an attribute value would be normalised to a space by
            // expat, while one written as a character reference survives.
            out += "&#9;";
          } else if (d == '\n') {
            out += "&#10;";
          } else {
            // Only a carriage return is left here: the run above stops at the quote, '&', '<',
            // tab, newline and carriage return, and the others are handled already.
            out += "&#13;";
          }
          continue;
        }
        out += d;
        if (d == '"' || d == '\'') quote = d;
        else break;  // '>'
      }
    }
  }
  return out;
}

// The state that expat's callbacks share through the user pointer. The stack holds the elements
// still open, each owned there until its end tag moves it into its parent. The root is put in
// before parsing and never popped, so stack.back() is valid in every callback.
struct TreeBuilder {
  std::vector<Node> stack;  // stack[0] is the root
  std::string pending;      // raw character data not yet decoded
  bool in_cdata = false;
  bool too_deep = false;
  XML_Parser parser = nullptr;

  // Expat may hand over one run of text in several calls, which can split a reference such as
  // "&lt;" between them, so decoding waits until a tag or a CDATA section ends the run. Call it
  // before the stack changes, as the text belongs to the element on top.
  void flush() {
    if (pending.empty()) return;
    stack.back().text += unescape_xml(pending);
    pending.clear();
  }
};

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* b = static_cast<TreeBuilder*>(user);
  b->flush();
  // The size counts the root too: with 256 elements open it is 257, so 256 nested levels pass and
  // the next one stops the parse.
  if (static_cast<int>(b->stack.size()) > kMaxElementDepth) {
    b->too_deep = true;
    XML_StopParser(b->parser, XML_FALSE);
    return;
  }
  Node n;
  n.name = name;
  // Expat passes names and values alternately and ends the array with a null pointer, hence the
  // step of two.
  for (int k = 0; atts[k]; k += 2) n.attributes.emplace(atts[k], unescape_xml(atts[k + 1]));
  b->stack.push_back(std::move(n));
}

// Pending text is flushed first, while the closing element is still on top. The node is then moved
// out before the pop, so that stack.back() is its parent, and children keep document order.
void XMLCALL on_end(void* user, const XML_Char*) {
  auto* b = static_cast<TreeBuilder*>(user);
  b->flush();
  if (b->stack.size() < 2) return;
  Node n = std::move(b->stack.back());
  b->stack.pop_back();
  b->stack.back().children.push_back(std::move(n));
}

// The text is not NUL-terminated, so only `len` bounds it. CDATA content bypasses `pending`
// because it must not be decoded: "&lt;" written there stays four characters.
void XMLCALL on_text(void* user, const XML_Char* s, int len) {
  auto* b = static_cast<TreeBuilder*>(user);
  if (b->in_cdata)
    b->stack.back().text.append(s, static_cast<std::size_t>(len));
  else
    b->pending.append(s, static_cast<std::size_t>(len));
}

void XMLCALL on_cdata_start(void* user) {
  auto* b = static_cast<TreeBuilder*>(user);
  // Text before the section is decoded and appended now. Left pending, it would end up behind the
  // CDATA content.
  b->flush();
  b->in_cdata = true;
}

void XMLCALL on_cdata_end(void* user) { static_cast<TreeBuilder*>(user)->in_cdata = false; }

// Gives the first code point rather than the first byte, so a character of several bytes counts as
// one. A null or empty string gives 0.
char32_t first_char(const std::string* s) {
  if (!s || s->empty()) return 0;
  return text::decode_at(*s, 0).cp;
}

std::string attr_or_empty(const Node& n, std::string_view key) {
  const std::string* v = n.attr(key);
  return v ? *v : std::string();
}

// Takes the first "itemDatas" and the first "contexts" element and ignores later ones, but reads
// every "list", where a repeated name replaces the earlier words. Includes between lists are only
// recorded by name here, so a list may include one that comes later.
void read_lists_and_styles(const Node& highlighting, grammar::Grammar& g) {
  bool item_datas_seen = false;
  bool contexts_seen = false;
  for (const Node& child : highlighting.children) {
    if (child.name == "list") {
      std::string list_name = attr_or_empty(child, "name");
      std::vector<std::string> words;
      for (const Node& item : child.children) {
        if (item.name == "item") {
          words.emplace_back(trim(item.text));
        } else if (item.name == "include") {
          grammar::ContextTarget t = grammar::ContextTarget::parse(trim(item.text));
          grammar::KeywordInclude inc;
          inc.list = list_name;
          // A foreign target names a list in another definition, and its context part is the
          // list's name. A local one is recorded under this grammar's own name, which the caller
          // must have set already.
          if (t.foreign) {
            inc.included_list = t.context.value_or(std::string());
            inc.definition = t.definition;
          } else {
            inc.included_list = t.name;
            inc.definition = g.name;
          }
          g.keyword_includes.push_back(std::move(inc));
        }
      }
      g.keyword_lists.insert_or_assign(list_name, std::move(words));
    } else if (child.name == "itemDatas" && !item_datas_seen) {
      item_datas_seen = true;
      for (const Node& d : child.children) {
        if (d.name != "itemData") continue;
        g.item_data.insert_or_assign(attr_or_empty(d, "name"),
                                     token::from_default_style(attr_or_empty(d, "defStyleNum")));
      }
    } else if (child.name == "contexts" && !contexts_seen) {
      contexts_seen = true;
      for (const Node& c : child.children) {
        if (c.name != "context") continue;
        grammar::Context ctx;
        ctx.name = attr_or_empty(c, "name");
        ctx.attribute = attr_or_empty(c, "attribute");
        // A missing attribute is read as "#stay".
        auto sw = [&](std::string_view key) {
          const std::string* v = c.attr(key);
          return grammar::ContextSwitch::parse(v ? std::string_view(*v) : std::string_view("#stay"));
        };
        ctx.line_end_context = sw("lineEndContext");
        ctx.line_begin_context = sw("lineBeginContext");
        // Unlike the other switches, this one is assigned only when the attribute is present, so
        // its absence does not turn into "#stay".
        if (const std::string* v = c.attr("lineEmptyContext"))
          ctx.line_empty_context = grammar::ContextSwitch::parse(*v);
        ctx.fallthrough_context = sw("fallthroughContext");
        const std::string* ft = c.attr("fallthrough");
        // A fallthroughContext that leads anywhere is enough to turn fallthrough on, even without
        // the attribute or with it set to "false".
        ctx.fallthrough = (ft && is_truthy(*ft)) || !ctx.fallthrough_context.stays();
        const std::string* dyn = c.attr("dynamic");
        ctx.dynamic = dyn && is_truthy(*dyn);
        // Elements that build_rule cannot use are left out, and the remaining rules keep their
        // order.
        for (const Node& r : c.children)
          if (auto rule = build_rule(r)) ctx.rules.push_back(std::move(*rule));
        g.contexts.push_back(std::move(ctx));
      }
    }
  }
}

}  // namespace detail_parse

std::string unescape_xml(std::string_view s) {
  // A definition's "&#0;" is kept as a NUL: a pattern may name it.
  return brenk_base::entities::decode_xml(s, brenk_base::entities::ZeroReference::Nul);
}

// Only these spellings count, after trimming. Anything else, including an empty value or "tRUE",
// is false.
bool is_truthy(std::string_view t) {
  t = detail_parse::trim(t);
  return t == "true" || t == "TRUE" || t == "True" || t == "1";
}

std::vector<std::string> split_list(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The comparison includes equality so that the empty piece after a final separator still ends
  // the loop normally. For "a;b" the pieces end at 1 and 3, and `start` goes 0, 2, 4, which is
  // past the size of 3. Empty pieces are dropped, so "a;;b" gives two entries.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = detail_parse::trim(text.substr(start, end - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

// The element's name selects the matcher and the attributes it needs, and the attributes common to
// all rules are read afterwards. An unknown element or a missing required character gives nullopt,
// which drops the rule together with its nested rules.
std::optional<grammar::Rule> build_rule(const Node& node) {
  using grammar::MatcherKind;
  auto flag = [&](std::string_view key) {
    const std::string* v = node.attr(key);
    return v && is_truthy(*v);
  };
  grammar::Matcher m;
  bool insensitive = flag("insensitive");
  const std::string* ch = node.attr("char");
  const std::string* ch1 = node.attr("char1");
  auto has_char = [](const std::string* s) { return s && !s->empty(); };
  const std::string& name = node.name;
  if (name == "DetectChar") {
    if (!has_char(ch)) return std::nullopt;
    m.kind = MatcherKind::DetectChar;
    m.char0 = detail_parse::first_char(ch);
  } else if (name == "Detect2Chars" || name == "RangeDetect") {
    if (!has_char(ch) || !has_char(ch1)) return std::nullopt;
    m.kind = name == "Detect2Chars" ? MatcherKind::Detect2Chars : MatcherKind::RangeDetect;
    m.char0 = detail_parse::first_char(ch);
    m.char1 = detail_parse::first_char(ch1);
  } else if (name == "AnyChar") {
    m.kind = MatcherKind::AnyChar;
    m.text = detail_parse::attr_or_empty(node, "String");
  } else if (name == "StringDetect" || name == "WordDetect") {
    m.kind = name == "StringDetect" ? MatcherKind::StringDetect : MatcherKind::WordDetect;
    m.text = detail_parse::attr_or_empty(node, "String");
    m.case_insensitive = insensitive;
  } else if (name == "RegExpr") {
    m.kind = MatcherKind::RegExpr;
    m.text = detail_parse::attr_or_empty(node, "String");
    m.case_insensitive = insensitive;
    m.minimal = flag("minimal");
  } else if (name == "keyword") {
    // "insensitive" is not read for this kind: the case setting for keywords belongs to the whole
    // grammar and is filled in by parse_grammar.
    m.kind = MatcherKind::Keyword;
    m.text = detail_parse::attr_or_empty(node, "String");
  } else if (name == "Int") {
    m.kind = MatcherKind::Int;
  } else if (name == "Float") {
    m.kind = MatcherKind::Float;
  } else if (name == "HlCOct") {
    m.kind = MatcherKind::HlCOct;
  } else if (name == "HlCHex") {
    m.kind = MatcherKind::HlCHex;
  } else if (name == "HlCStringChar") {
    m.kind = MatcherKind::HlCStringChar;
  } else if (name == "HlCChar") {
    m.kind = MatcherKind::HlCChar;
  } else if (name == "DetectSpaces") {
    m.kind = MatcherKind::DetectSpaces;
  } else if (name == "DetectIdentifier") {
    m.kind = MatcherKind::DetectIdentifier;
  } else if (name == "LineContinue") {
    m.kind = MatcherKind::LineContinue;
    // Without a usable "char" attribute the continuation character is a backslash.
    m.char0 = has_char(ch) ? detail_parse::first_char(ch) : U'\\';
  } else if (name == "IncludeRules") {
    m.kind = MatcherKind::IncludeRules;
    const std::string* ctx = node.attr("context");
    // For this element the "context" attribute names what to include. The code below reads the
    // same attribute again as a switch.
    m.include = ctx ? grammar::ContextTarget::parse(*ctx) : grammar::ContextTarget::local("");
    m.include_attrib = flag("includeAttrib");
  } else {
    return std::nullopt;
  }
  grammar::Rule r;
  r.matcher = std::move(m);
  if (const std::string* a = node.attr("attribute")) r.attribute = *a;
  const std::string* ctx = node.attr("context");
  r.context = grammar::ContextSwitch::parse(ctx ? std::string_view(*ctx) : std::string_view("#stay"));
  r.look_ahead = flag("lookAhead");
  r.first_non_space = flag("firstNonSpace");
  r.dynamic = flag("dynamic");
  // A column that is not a plain number in range leaves the field empty and does not reject the
  // rule.
  if (const std::string* col = node.attr("column")) r.column = detail_parse::read_u32(*col);
  for (const Node& child : node.children)
    if (auto c = build_rule(child)) r.children.push_back(std::move(*c));
  return r;
}

// Finds declarations of the form <!ENTITY name "value"> and keeps the values undecoded. Parameter
// and external entities fall out by themselves: in `<!ENTITY % x "y">` the name read is "%", and
// the next character is not a quote.
std::map<std::string, std::string, std::less<>> entity_declarations(std::string_view s) {
  std::map<std::string, std::string, std::less<>> out;
  constexpr std::string_view kDecl = "<!ENTITY";
  std::size_t pos = 0;
  while ((pos = s.find(kDecl, pos)) != std::string_view::npos) {
    std::size_t i = pos + kDecl.size();
    // Moved past the keyword before anything can fail, so that each `continue` below resumes the
    // search further on and the loop ends.
    pos = i;
    while (i < s.size() && detail_parse::is_ws(s[i])) ++i;
    std::size_t name_start = i;
    while (i < s.size() && !detail_parse::is_ws(s[i])) ++i;
    if (i == name_start) continue;
    std::string name(s.substr(name_start, i - name_start));
    while (i < s.size() && detail_parse::is_ws(s[i])) ++i;
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) continue;
    char q = s[i];
    std::size_t end = s.find(q, i + 1);
    if (end == std::string_view::npos) continue;
    out.insert_or_assign(std::move(name), std::string(s.substr(i + 1, end - i - 1)));
  }
  return out;
}

// Each sweep replaces one level of nesting, since inserted text is not looked at again until the
// next sweep. With a = "&b;" and b = "x", "&a;" becomes "&b;", then "x", and a third sweep finds
// nothing and stops. Undeclared names, such as "lt", stay for unescape_xml.
std::optional<std::string> substitute_entities(
    std::string_view text, const std::map<std::string, std::string, std::less<>>& entities) {
  std::string cur(text);
  for (int sweep = 0; sweep < detail_parse::kMaxEntitySweeps; ++sweep) {
    std::string next;
    next.reserve(cur.size());
    bool replaced = false;
    std::size_t i = 0;
    while (i < cur.size()) {
      std::size_t amp = cur.find('&', i);
      if (amp == std::string::npos) {
        next.append(cur, i, std::string::npos);
        break;
      }
      next.append(cur, i, amp - i);
      std::size_t semi = cur.find(';', amp + 1);
      // With no ';' left, no further reference can be complete, so the rest is copied as it is.
      if (semi == std::string::npos) {
        next.append(cur, amp, std::string::npos);
        break;
      }
      auto it = entities.find(std::string_view(cur).substr(amp + 1, semi - amp - 1));
      if (it != entities.end()) {
        next += it->second;
        replaced = true;
        i = semi + 1;
      } else {
        next += '&';
        // Only the ampersand is passed over, not the text up to the ';'. In "a & b &x;" the first
        // lookup is for " b &x" and fails, and going on right after the '&' still finds "&x;".
        i = amp + 1;
      }
      // Checked after each reference, so that a sweep stops while it is growing and not only once
      // it has finished.
      if (next.size() > detail_parse::kMaxExpandedBytes) return std::nullopt;
    }
    cur = std::move(next);
    // An entity that refers to itself is replaced in every sweep, so it runs to the sweep limit
    // and then leaves its last reference in the text.
    if (!replaced) break;
  }
  return cur;
}

std::variant<grammar::Grammar, ParseError> parse_grammar(std::string_view input) {
  std::string substituted;
  // Views either the input or `substituted`, which is declared outside the block below so that it
  // outlives this view.
  std::string_view doc = input;
  auto entities = entity_declarations(input);
  if (!entities.empty()) {
    auto s = substitute_entities(input, entities);
    if (!s) return ParseError{"entity expansion too large"};
    substituted = std::move(*s);
    doc = substituted;
  }
  // Must follow the substitution: it escapes the ampersands that substitute_entities looks for and
  // drops the declarations.
  std::string protected_doc = detail_parse::protect_for_expat(doc);

  detail_parse::TreeBuilder b;
  b.stack.emplace_back();
  // Naming the encoding here makes expat ignore the one in the document's XML declaration.
  XML_Parser p = XML_ParserCreate("UTF-8");
  if (!p) return ParseError{"out of memory"};
  b.parser = p;
  XML_SetUserData(p, &b);
  XML_SetElementHandler(p, detail_parse::on_start, detail_parse::on_end);
  XML_SetCharacterDataHandler(p, detail_parse::on_text);
  XML_SetCdataSectionHandler(p, detail_parse::on_cdata_start, detail_parse::on_cdata_end);
  XML_Status st = XML_Parse(p, protected_doc.data(), static_cast<int>(protected_doc.size()), XML_TRUE);
  std::optional<ParseError> err;
  // Tested before the status, because stopping the parser also makes XML_Parse fail, with a
  // message that says nothing about depth.
  if (b.too_deep) err = ParseError{"elements nested too deeply"};
  else if (st != XML_STATUS_OK) err = ParseError{XML_ErrorString(XML_GetErrorCode(p))};
  // The error code above has to be read before this call, which destroys the parser.
  XML_ParserFree(p);
  if (err) return *err;

  // Points into the tree held by `b`, which must stay unchanged while the grammar is read.
  const Node* language = nullptr;
  for (const Node& n : b.stack.front().children) {
    if (n.name == "language") {
      language = &n;
      break;
    }
  }
  if (!language) return ParseError{"no language element"};

  grammar::Grammar g;
  g.name = detail_parse::attr_or_empty(*language, "name");
  g.section = detail_parse::attr_or_empty(*language, "section");
  g.extensions = split_list(detail_parse::attr_or_empty(*language, "extensions"), ';');
  if (const std::string* pr = language->attr("priority"))
    g.priority = detail_parse::read_i64(*pr).value_or(0);
  if (const std::string* h = language->attr("hidden")) g.hidden = is_truthy(*h);

  // Only the first "highlighting" element is read. "general" has a loop of its own, so the two may
  // come in either order.
  for (const Node& child : language->children) {
    if (child.name == "highlighting") {
      detail_parse::read_lists_and_styles(child, g);
      break;
    }
  }
  // Only the first "keywords" of the first "general" counts. A missing "casesensitive" keeps the
  // default, while missing delimiter attributes give empty strings.
  for (const Node& child : language->children) {
    if (child.name != "general") continue;
    for (const Node& k : child.children) {
      if (k.name != "keywords") continue;
      if (const std::string* cs = k.attr("casesensitive")) g.keyword_settings.case_sensitive = is_truthy(*cs);
      g.keyword_settings.weak_delimiters = detail_parse::attr_or_empty(k, "weakDeliminator");
      g.keyword_settings.additional_delimiters = detail_parse::attr_or_empty(k, "additionalDeliminator");
      break;
    }
    break;
  }
  return g;
}

}  // namespace brenk_highlight::parse
