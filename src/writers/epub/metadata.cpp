// BookMeta from the document metadata and from the metadata XML.
#include "writers/epub/metadata.hpp"

#include <array>
#include <algorithm>

#include "core/media/sha1.hpp"
#include "base/stack/segment.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::epub::metadata {

namespace ast = brenk_ast::ast;

namespace metadata_detail {

// The result points into the map and is null for an absent key, so callers test for the key and
// bind its value in one `if`. It stays usable only while the map entry does.
const ast::MetaValue* lookup(const ast::MetaMap& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

// A value that is not a list counts as a list of one, so a single author and several go through
// the same loop. An empty list gives no items. The pointers refer into `v`, which must outlive
// them.
std::vector<const ast::MetaValue*> meta_items(const ast::MetaValue& v) {
  std::vector<const ast::MetaValue*> out;
  if (const auto* list = v.list()) {
    for (const auto& item : *list) out.push_back(&item);
  } else {
    out.push_back(&v);
  }
  return out;
}

// Flattens a value by appending to `out`. List items follow each other with no separator, so the
// list "a", "b" reads "ab"; callers that need the items apart go through meta_items first. A map
// adds nothing. Of blocks, only top-level Plain and Para give their inlines, and other kinds are
// passed over.
void push_meta_inlines(const ast::MetaValue& v, ast::Inlines& out) {
  brenk_base::stack::grow([&] {
    switch (v.kind()) {
      case ast::MetaValue::kMap: break;
      case ast::MetaValue::kList:
        for (const auto& item : *v.list()) push_meta_inlines(item, out);
        break;
      case ast::MetaValue::kBool: out.emplace_back(ast::Str{*v.boolean_value() ? "true" : "false"}); break;
      case ast::MetaValue::kString: out.emplace_back(ast::Str{*v.string_value()}); break;
      case ast::MetaValue::kInlines: out.insert(out.end(), v.inlines()->begin(), v.inlines()->end()); break;
      case ast::MetaValue::kBlocks:
        for (const auto& b : *v.blocks()) {
          if (const auto* p = b.get_if<ast::Plain>()) out.insert(out.end(), p->content.begin(), p->content.end());
          else if (const auto* q = b.get_if<ast::Para>()) out.insert(out.end(), q->content.begin(), q->content.end());
        }
        break;
    }
  });
}

// Callers use an empty result as the sign that a value says nothing. Inlines made up only of notes
// or raw markup come out empty too, even though the list itself is not.
std::string plain(const ast::Inlines& inlines) {
  std::string out;
  push_meta_plain_text(inlines, out);
  return out;
}

// Reads one creator or contributor, either a map with "text", "role" and "file-as" or a bare value
// that is the name itself. A name without plain text gives nullopt, and the caller drops the
// entry.
std::optional<Creator> agent_from_value(const ast::MetaValue& v, std::optional<std::string> default_role) {
  Creator c;
  if (const auto* map = v.map()) {
    if (const auto* text = lookup(*map, "text")) c.name = meta_inlines(*text);
    c.name_text = plain(c.name);
    if (c.name_text.empty()) return std::nullopt;
    c.role = std::move(default_role);
    if (const auto* role = lookup(*map, "role")) {
      // An empty role leaves the default in place: with the default "aut", a role of "edt"
      // replaces it, while an empty one keeps "aut".
      std::string r = meta_text(*role);
      if (!r.empty()) c.role = std::move(r);
    }
    if (const auto* fa = lookup(*map, "file-as")) {
      std::string f = meta_text(*fa);
      if (!f.empty()) c.file_as = std::move(f);
    }
    return c;
  }
  c.name = meta_inlines(v);
  c.name_text = plain(c.name);
  if (c.name_text.empty()) return std::nullopt;
  c.role = std::move(default_role);
  return c;
}

// Only the map form can carry a scheme; a bare value becomes the text alone. Without text there is
// no identifier, whatever scheme is given, and an empty scheme counts as none.
std::optional<Identifier> identifier_from_value(const ast::MetaValue& v) {
  if (const auto* map = v.map()) {
    const auto* text = lookup(*map, "text");
    if (!text) return std::nullopt;
    Identifier id{meta_text(*text), std::nullopt};
    if (id.text.empty()) return std::nullopt;
    if (const auto* scheme = lookup(*map, "scheme")) {
      std::string s = meta_text(*scheme);
      if (!s.empty()) id.scheme = std::move(s);
    }
    return id;
  }
  Identifier id{meta_text(v), std::nullopt};
  if (id.text.empty()) return std::nullopt;
  return id;
}

using brenk_base::utf8::is_white_space;

// One element per decoded character, so the scanner can index and compare whole characters. The
// byte count is enough room, as a character takes at least one byte. `n` is set by decode_at in
// the body before the loop's step reads it.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0, n; i < s.size(); i += n) out.push_back(brenk_base::utf8::decode_at(s, i, &n));
  return out;
}

std::string encode(std::u32string_view s) { return brenk_base::utf8::from_chars(s); }

// Leaves `p` on the character that ended the name: white space, '/', '=', '>' or the end of the
// input. The name is empty when `p` already stands on one of these, and then `p` has not moved, so
// a looping caller has to advance it itself.
std::u32string take_name(const std::u32string& s, std::size_t& p) {
  std::size_t start = p;
  while (p < s.size() && !is_white_space(s[p]) && s[p] != U'/' && s[p] != U'=' && s[p] != U'>') ++p;
  return s.substr(start, p - start);
}

// May stop at the end of the input, so `p` has to be tested again before `s[p]` is read.
void skip_ws(const std::u32string& s, std::size_t& p) {
  while (p < s.size() && is_white_space(s[p])) ++p;
}

// No default role is supplied here, unlike for the creators of the document metadata. The first
// attribute of a name decides: if its value is empty the field stays unset, even when a later
// repeat has one.
Creator creator_from_element(const XmlElement& e) {
  Creator c;
  c.name.emplace_back(ast::Str{e.text});
  c.name_text = e.text;
  auto first = [&](std::string_view name) -> const std::string* {
    for (const auto& [k, v] : e.attributes)
      if (k == name) return &v;
    return nullptr;
  };
  if (const auto* r = first("opf:role"); r && !r->empty()) c.role = *r;
  if (const auto* f = first("opf:file-as"); f && !f->empty()) c.file_as = *f;
  return c;
}

// The characters XML allows at the start of a name, without the colon, which is_package_name
// handles as the prefix separator. The gaps are deliberate limits of the ranges: 0xD7 and 0xF7,
// for instance, are the multiplication and division signs.
bool name_start(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Adds what may follow the first character but not be it: "a-1" is a name, "1a" and "-a" are not.
bool name_char(char32_t c) {
  return name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The empty check must come first, since both front() and begin() + 1 need at least one character.
bool is_ncname(std::u32string_view s) {
  if (s.empty() || !name_start(s.front())) return false;
  return std::all_of(s.begin() + 1, s.end(), name_char);
}

}  // namespace metadata_detail

using namespace metadata_detail;

// No scheme gives no code, and a scheme outside the table gives "01". Names are compared exactly,
// case included: "ISBN-13" gives "15", "isbn-13" gives "01".
std::optional<std::string> Identifier::onix_code() const {
  if (!scheme) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCodes{{
      {"DOI", "06"}, {"GTIN-13", "03"}, {"GTIN-14", "14"}, {"ISBN-10", "02"}, {"ISBN-13", "15"},
      {"ISBN-A", "26"}, {"ISMN-10", "05"}, {"ISMN-13", "25"}, {"LCCN", "13"}, {"UPC", "04"}, {"URN", "22"},
  }};
  // The binary search below depends on this order; a row added out of place stops the build
  // instead of being missed at run time.
  static_assert(std::is_sorted(kCodes.begin(), kCodes.end()));
  auto it = std::lower_bound(kCodes.begin(), kCodes.end(), std::string_view(*scheme),
                             [](const auto& row, std::string_view k) { return row.first < k; });
  // lower_bound returns the first row not below the key, which may be a different name: "ISBN"
  // lands on "ISBN-10". The equality test turns such near hits into the fallback.
  if (it != kCodes.end() && it->first == *scheme) return std::string(it->second);
  return std::string("01");
}

ast::Inlines meta_inlines(const ast::MetaValue& value) {
  ast::Inlines out;
  push_meta_inlines(value, out);
  return out;
}

// A map yields empty text, so callers that ignore empty text treat it as if the key were absent.
std::string meta_text(const ast::MetaValue& value) { return plain(meta_inlines(value)); }

// Appends to `out` without clearing it, which lets the recursion share one string. Each kind of
// space or break becomes one blank, raw markup and notes vanish, and quoted text gets its curly
// marks back because the node stores only the quote type. The last lambda takes every other kind
// through its `content`, so a new node without that member needs a case of its own.
void push_meta_plain_text(const ast::Inlines& inlines, std::string& out) {
  brenk_base::stack::grow([&] {
    for (const auto& il : inlines) {
      std::visit(ast::overloaded{
                     [&](const ast::Str& x) { out += x.text; },
                     [&](const ast::Math& x) { out += x.text(); },
                     [&](const ast::Code& x) { out += x.text(); },
                     [&](const ast::Space&) { out += ' '; },
                     [&](const ast::SoftBreak&) { out += ' '; },
                     [&](const ast::LineBreak&) { out += ' '; },
                     [&](const ast::RawInline&) {},
                     [&](const ast::Note&) {},
                     [&](const ast::Quoted& x) {
                       bool single = x.quote_type == ast::QuoteType::SingleQuote;
                       out += single ? "\u2018" : "\u201C";
                       push_meta_plain_text(x.content, out);
                       out += single ? "\u2019" : "\u201D";
                     },
                     [&](const auto& x) { push_meta_plain_text(x.content, out); },
                 },
                 il.v);
    }
  });
}

// Cuts the encoding and modifier, then turns underscores into hyphens: "de_DE.UTF-8" becomes
// "de_DE", then "de-DE". With neither '.' nor '@' the search returns npos and substr keeps the
// whole string.
std::string language_from_locale(const std::optional<std::string>& locale) {
  if (!locale) return "en-US";
  std::string s = locale->substr(0, locale->find_first_of(".@"));
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// Text fields such as date or publisher are set only when their text is not empty, so an empty
// entry reads as unset. `digest` comes by value and is finished only when the metadata names no
// identifier.
BookMeta BookMeta::from_meta(const ast::MetaMap& meta, brenk_core::media::sha1::Hasher digest,
                             const std::string& default_language) {
  BookMeta b;
  if (const auto* v = lookup(meta, "title")) {
    b.title = meta_inlines(*v);
    b.title_text = plain(b.title);
  }
  if (const auto* v = lookup(meta, "author")) {
    for (const auto* item : meta_items(*v)) {
      Creator c;
      c.name = meta_inlines(*item);
      c.name_text = plain(c.name);
      // An author given as a map ends here, since maps flatten to nothing; the "text", "role" and
      // "file-as" form is read under "creator" only.
      if (c.name_text.empty()) continue;
      c.role = "aut";
      b.creators.push_back(std::move(c));
    }
  }
  // Appends to the same list, so creators follow the authors.
  if (const auto* v = lookup(meta, "creator"))
    for (const auto* item : meta_items(*v))
      if (auto c = agent_from_value(*item, std::string("aut"))) b.creators.push_back(std::move(*c));
  if (const auto* v = lookup(meta, "contributor"))
    for (const auto* item : meta_items(*v))
      if (auto c = agent_from_value(*item, std::nullopt)) b.contributors.push_back(std::move(*c));
  // Set first, so that a missing or empty "lang" leaves the default.
  b.language = default_language;
  if (const auto* v = lookup(meta, "lang")) {
    std::string l = meta_text(*v);
    if (!l.empty()) b.language = std::move(l);
  }
  if (const auto* v = lookup(meta, "identifier"))
    for (const auto* item : meta_items(*v))
      if (auto id = identifier_from_value(*item)) b.identifiers.push_back(std::move(*id));
  if (const auto* v = lookup(meta, "rights")) {
    b.rights = meta_inlines(*v);
    b.rights_text = plain(*b.rights);
  }
  if (const auto* v = lookup(meta, "subtitle")) b.subtitle = meta_inlines(*v);
  if (const auto* v = lookup(meta, "date")) {
    std::string d = meta_text(*v);
    if (!d.empty()) b.date = std::move(d);
  }
  if (const auto* v = lookup(meta, "subject"))
    for (const auto* item : meta_items(*v)) b.subjects.push_back(meta_text(*item));
  if (const auto* v = lookup(meta, "description")) {
    std::string d = meta_text(*v);
    if (!d.empty()) b.description = std::move(d);
  }
  if (const auto* v = lookup(meta, "publisher")) {
    std::string d = meta_text(*v);
    if (!d.empty()) b.publisher = std::move(d);
  }
  // Builds an identifier from the digest, so equal digests give equal identifiers. The first 32 of
  // the 40 hex digits are grouped 8-4-4-4-12: a hash starting 0123456789abcdef0123456789abcdef
  // becomes urn:uuid:01234567-89ab-cdef-0123-456789abcdef.
  if (b.identifiers.empty()) {
    std::string h = brenk_core::media::sha1::hex(digest.finish());
    std::string text = "urn:uuid:";
    text.append(h, 0, 8).append("-").append(h, 8, 4).append("-").append(h, 12, 4).append("-");
    text.append(h, 16, 4).append("-").append(h, 20, 12);
    b.identifiers.push_back(Identifier{std::move(text), std::nullopt});
  }
  return b;
}

// A single pass that never rereads its output, so "&amp;lt;" becomes "&lt;" and not "<". Anything
// other than these five entities, numeric references included, stays as written.
std::string unescape(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{{
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      bool done = false;
      for (const auto& [e, c] : kEntities) {
        if (text.substr(i).starts_with(e)) {
          out.push_back(c);
          i += e.size();
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// A flat scan, not a tree: everything between a start tag and its end tag becomes that element's
// text, so `<a>x <b>y</b></a>` gives one element `a` with the text "x <b>y</b>". Malformed input
// raises no error; the scan keeps what it could read.
std::vector<XmlElement> scan_elements(std::string_view xml) {
  const std::u32string s = decode(xml);
  std::vector<XmlElement> out;
  std::size_t p = 0;
  while (true) {
    p = s.find(U'<', p);
    if (p == std::u32string::npos) break;
    // Tags opening with '!', '/' or '?' yield no element; the scan resumes after their next '>'
    // and stops if there is none.
    if (p + 1 < s.size() && (s[p + 1] == U'!' || s[p + 1] == U'/' || s[p + 1] == U'?')) {
      std::size_t q = s.find(U'>', p + 1);
      if (q == std::u32string::npos) break;
      p = q + 1;
      continue;
    }
    ++p;
    std::u32string name = take_name(s, p);
    XmlElement e;
    e.name = encode(name);
    // Set when the input ends inside a tag. The element read so far is still kept below, and then
    // the outer loop stops.
    bool at_end = false;
    while (true) {
      skip_ws(s, p);
      if (p >= s.size()) {
        at_end = true;
        break;
      }
      if (s[p] == U'/') {
        ++p;
        skip_ws(s, p);
        if (p < s.size() && s[p] == U'>') ++p;
        break;
      }
      if (s[p] == U'>') {
        ++p;
        // Without a matching end tag the text runs to the end of the input. Either way `p` moves
        // past the text, so tags inside it are not scanned as elements of their own.
        std::u32string end = U"</" + name + U">";
        std::size_t q = s.find(end, p);
        std::size_t stop = q == std::u32string::npos ? s.size() : q;
        std::size_t a = p, z = stop;
        while (a < z && is_white_space(s[a])) ++a;
        while (z > a && is_white_space(s[z - 1])) --z;
        e.text = unescape(encode(std::u32string_view(s).substr(a, z - a)));
        p = q == std::u32string::npos ? s.size() : q + end.size();
        break;
      }
      std::u32string attr = take_name(s, p);
      // Here `p` stands on a '=' with no name before it. Stepping over it is what keeps the loop
      // moving.
      if (attr.empty()) {
        ++p;
        continue;
      }
      skip_ws(s, p);
      std::string value;
      // An attribute without a quoted value is kept with an empty one.
      if (p < s.size() && s[p] == U'=') {
        ++p;
        skip_ws(s, p);
        if (p < s.size() && (s[p] == U'"' || s[p] == U'\'')) {
          char32_t quote = s[p];
          std::size_t q = s.find(quote, p + 1);
          // An unclosed quote takes the rest of the input; the next round then finds the end and
          // sets `at_end`.
          std::size_t stop = q == std::u32string::npos ? s.size() : q;
          value = unescape(encode(std::u32string_view(s).substr(p + 1, stop - p - 1)));
          p = q == std::u32string::npos ? s.size() : q + 1;
        }
      }
      e.attributes.emplace_back(encode(attr), std::move(value));
    }
    if (!e.name.empty()) out.push_back(std::move(e));
    if (at_end) break;
  }
  return out;
}

// Without a prefix any plain name but "xmlns" passes; with one, only dc, opf and xml do.
// "dc:source" passes, "foo:bar" does not, and "dc:a:b" fails because the rest still holds a colon.
// "xmlns:dc" fails on its prefix, so carried attributes cannot declare namespaces.
bool is_package_name(std::string_view name) {
  std::u32string n = decode(name);
  std::size_t colon = n.find(U':');
  if (colon == std::u32string::npos) return is_ncname(n) && n != U"xmlns";
  std::u32string_view prefix = std::u32string_view(n).substr(0, colon);
  if (prefix != U"dc" && prefix != U"opf" && prefix != U"xml") return false;
  return is_ncname(std::u32string_view(n).substr(colon + 1));
}

// Lays the XML over values already present. For single fields the last element with text wins;
// repeatable ones are gathered aside and replace the old lists only at the end.
void BookMeta::apply_metadata_xml(std::string_view xml) {
  std::vector<Identifier> ids;
  std::vector<std::string> subjects_found;
  std::vector<Creator> creators_found;
  std::vector<Creator> contributors_found;
  for (auto& e : scan_elements(xml)) {
    const std::string& n = e.name;
    // Only the names listed here map to fields. Another dc element, such as dc:source, goes on to
    // `extra_meta`.
    bool dc = n.starts_with("dc:");
    if (dc && (n == "dc:title" || n == "dc:date" || n == "dc:language" || n == "dc:rights" ||
               n == "dc:publisher" || n == "dc:description" || n == "dc:identifier" || n == "dc:subject" ||
               n == "dc:creator" || n == "dc:contributor")) {
      // An empty element leaves the earlier value standing rather than clearing it.
      if (e.text.empty()) continue;
      if (n == "dc:title") {
        title.clear();
        title.emplace_back(ast::Str{e.text});
        title_text = e.text;
      } else if (n == "dc:date") {
        date = e.text;
      } else if (n == "dc:language") {
        language = e.text;
      } else if (n == "dc:rights") {
        ast::Inlines r;
        r.emplace_back(ast::Str{e.text});
        rights = std::move(r);
        rights_text = e.text;
      } else if (n == "dc:publisher") {
        publisher = e.text;
      } else if (n == "dc:description") {
        description = e.text;
      } else if (n == "dc:identifier") {
        Identifier id{e.text, std::nullopt};
        for (const auto& [k, v] : e.attributes)
          if (k == "opf:scheme") {
            id.scheme = v;
            break;
          }
        ids.push_back(std::move(id));
      } else if (n == "dc:subject") {
        subjects_found.push_back(e.text);
      } else if (n == "dc:creator") {
        creators_found.push_back(creator_from_element(e));
      } else {
        contributors_found.push_back(creator_from_element(e));
      }
      continue;
    }
    // Names are written into the package document as they are: only names that stay
    // well-formed and bound to a declared namespace are carried over; later repeats of an
    // attribute are dropped.
    if (!is_package_name(e.name)) continue;
    std::vector<std::pair<std::string, std::string>> attrs;
    for (auto& a : e.attributes) {
      if (!is_package_name(a.first)) continue;
      bool repeated = false;
      for (const auto& kept : attrs)
        if (kept.first == a.first) repeated = true;
      if (!repeated) attrs.push_back(std::move(a));
    }
    e.attributes = std::move(attrs);
    extra_meta.push_back(std::move(e));
  }
  // A list is replaced whole or not at all: one dc:creator displaces every earlier creator, while
  // none keeps them. An identifier found here likewise displaces the one from_meta derives from
  // the digest.
  if (!ids.empty()) identifiers = std::move(ids);
  if (!subjects_found.empty()) subjects = std::move(subjects_found);
  if (!creators_found.empty()) creators = std::move(creators_found);
  if (!contributors_found.empty()) contributors = std::move(contributors_found);
}

}  // namespace brenk_writers::epub::metadata
