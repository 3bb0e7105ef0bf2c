/*
 * Builds the attribute text of an HTML start tag from a document's Attr and escapes text for XML
 * and HTML. In render_attr_tokens each key first has to pass is_valid_attribute_name, then
 * is_known_attribute decides whether it keeps its own name or gets the "data-" prefix, and an
 * AttributeNames set drops the name if the element already has it. The caller passes the escaper
 * as a function pointer, so the same assembly serves different escaping rules.
 */
#include "writers/common/html_attr.hpp"

#include <algorithm>
#include <array>

#include "base/text/xml_escape.hpp"

namespace brenk_writers::common::html_attr {

namespace {

// In byte order, because is_known_attribute searches it by halves. The count is part of the type:
// an added name needs a larger count, and a count larger than the list leaves empty names at the
// end, which fail the order check below.
inline constexpr std::array<std::string_view, 208> kHtmlAttributes{{
    "abbr", "accept", "accept-charset", "accesskey", "action", "allow", "allowfullscreen",
    "allowpaymentrequest", "alt", "as", "async", "autocapitalize", "autocomplete", "autofocus",
    "autoplay", "charset", "checked", "cite", "class", "color", "cols", "colspan", "content",
    "contenteditable", "controls", "coords", "crossorigin", "data", "datetime", "decoding",
    "default", "defer", "dir", "dirname", "disabled", "download", "draggable", "enctype",
    "enterkeyhint", "fetchpriority", "for", "form", "formaction", "formenctype", "formmethod",
    "formnovalidate", "formtarget", "headers", "height", "hidden", "high", "href", "hreflang",
    "http-equiv", "id", "imagesizes", "imagesrcset", "inputmode", "integrity", "is", "ismap",
    "itemid", "itemprop", "itemref", "itemscope", "itemtype", "kind", "lang", "list", "loading",
    "loop", "low", "manifest", "max", "maxlength", "media", "method", "min", "minlength",
    "multiple", "muted", "name", "nomodule", "nonce", "novalidate", "onabort", "onafterprint",
    "onauxclick", "onbeforeprint", "onbeforeunload", "onblur", "oncancel", "oncanplay",
    "oncanplaythrough", "onchange", "onclick", "onclose", "oncontextmenu", "oncopy", "oncuechange",
    "oncut", "ondblclick", "ondrag", "ondragend", "ondragenter", "ondragexit", "ondragleave",
    "ondragover", "ondragstart", "ondrop", "ondurationchange", "onemptied", "onended", "onerror",
    "onfocus", "onhashchange", "oninput", "oninvalid", "onkeydown", "onkeypress", "onkeyup",
    "onlanguagechange", "onload", "onloadeddata", "onloadedmetadata", "onloadend", "onloadstart",
    "onmessage", "onmessageerror", "onmousedown", "onmouseenter", "onmouseleave", "onmousemove",
    "onmouseout", "onmouseover", "onmouseup", "onoffline", "ononline", "onpagehide", "onpageshow",
    "onpaste", "onpause", "onplay", "onplaying", "onpopstate", "onprogress", "onratechange",
    "onrejectionhandled", "onreset", "onresize", "onscroll", "onsecuritypolicyviolation",
    "onseeked", "onseeking", "onselect", "onstalled", "onstorage", "onsubmit", "onsuspend",
    "ontimeupdate", "ontoggle", "onunhandledrejection", "onunload", "onvolumechange", "onwaiting",
    "onwheel", "open", "optimum", "pattern", "ping", "placeholder", "playsinline", "poster",
    "preload", "readonly", "referrerpolicy", "rel", "required", "rev", "reversed", "role", "rows",
    "rowspan", "sandbox", "scope", "selected", "shape", "size", "sizes", "slot", "span",
    "spellcheck", "src", "srcdoc", "srclang", "srcset", "start", "step", "style", "tabindex",
    "target", "title", "translate", "type", "usemap", "value", "width", "wrap",
}};

// The comparison is strict, so a name listed twice fails the build just like one out of order.
template <std::size_t N>
constexpr bool attr_table_sorted(const std::array<std::string_view, N>& t) {
  for (std::size_t i = 1; i < N; ++i)
    if (!(t[i - 1] < t[i])) return false;
  return true;
}
static_assert(attr_table_sorted(kHtmlAttributes), "attribute names must stay sorted");

}  // namespace

void escape_xml_into(std::string& out, std::string_view text, bool escape_quotes) {
  // The set of escaped characters is a template argument, so the run-time flag has to choose
  // between two instantiations.
  if (escape_quotes) brenk_base::xml_escape::escape_into<brenk_base::xml_escape::kQuotes>(out, text);
  else brenk_base::xml_escape::escape_into<0>(out, text);
}

std::string escape_xml(std::string_view text, bool escape_quotes) {
  std::string out;
  // Escaping only lengthens text, so the input size is a lower bound for the result.
  out.reserve(text.size());
  escape_xml_into(out, text, escape_quotes);
  return out;
}

std::string escape_attr(std::string_view text) { return escape_xml(text, true); }

std::string escape_html_attr(std::string_view text) {
  using namespace brenk_base::xml_escape;
  return escape(text, kQuotes | kApostrophes);
}

bool is_known_attribute(std::string_view name) {
  // Names are compared byte for byte, case included: "Class" is not known, and render_attr_tokens
  // writes it as "data-Class".
  if (name.starts_with("data-") || name.starts_with("aria-")) return true;
  if (name == "xmlns" || name == "xml:lang" || name == "epub:type") return true;
  return std::binary_search(kHtmlAttributes.begin(), kHtmlAttributes.end(), name);
}

bool is_valid_attribute_name(std::string_view name) {
  if (name.empty()) return false;
  // Read as unsigned, so that bytes of non-ASCII characters are above 0x7F and pass; as negative
  // values they would fall under the 0x20 test.
  for (unsigned char c : name) {
    if (c <= 0x20 || c == 0x7F) return false;
    switch (c) {
      case '"': case '\'': case '<': case '>': case '/': case '=': case '&': case '`':
        return false;
      default: break;
    }
  }
  return true;
}

namespace {

std::string lower_name(std::string_view name) {
  // Only A to Z change; bytes of non-ASCII characters stay as they are, whatever the locale.
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

bool AttributeNames::has(std::string_view name) const {
  std::string key = lower_name(name);
  // The names are in just one of the two containers, and a non-empty many_ tells that it is the
  // one in use.
  if (!many_.empty()) return many_.contains(key);
  return std::find(few_.begin(), few_.end(), key) != few_.end();
}

void AttributeNames::add(std::string_view name) {
  std::string key = lower_name(name);
  // The first 16 names go into few_. The 17th moves them all into many_ and joins them there; from
  // then on many_ is not empty and every add goes straight to it. Repeats are not checked here, so
  // in few_ a repeated name uses up a place.
  if (many_.empty() && few_.size() < kLinear) {
    few_.push_back(std::move(key));
    return;
  }
  if (many_.empty()) {
    for (std::string& n : few_) many_.insert(std::move(n));
    few_.clear();
  }
  many_.insert(std::move(key));
}

std::string render_attr_tokens(const brenk_ast::ast::Attr& attr, std::string (*escape)(std::string_view),
                               std::initializer_list<std::string_view> taken) {
  // Names the element has besides the pairs: a pair never repeats one, nor an earlier pair.
  AttributeNames names;
  // All names the element has apart from the pairs must be in the set before the first pair is
  // looked at. Names in `taken` hold back pairs only: a non-empty id or class list is written even
  // if `taken` names it.
  for (std::string_view n : taken) names.add(n);
  if (!attr.id.empty()) names.add("id");
  if (!attr.classes.empty()) names.add("class");
  std::string out;
  if (!attr.id.empty()) {
    out.append(" id=\"");
    out.append(escape(attr.id));
    out.push_back('"');
  }
  if (!attr.classes.empty()) {
    // The classes are joined first so that the escaper sees the whole value in one call.
    std::string joined;
    for (std::size_t i = 0; i < attr.classes.size(); ++i) {
      if (i) joined.push_back(' ');
      joined.append(attr.classes[i]);
    }
    out.append(" class=\"");
    out.append(escape(joined));
    out.push_back('"');
  }
  for (const auto& [key, value] : attr.attrs) {
    // Tested on the bare key, since a "data-" prefix would not make a key such as "a b" valid.
    if (!is_valid_attribute_name(key)) continue;
    // The set is asked about the name as written, not the key: with the pairs "foo" and then
    // "data-foo", the first is written as "data-foo" and the second is dropped.
    std::string name = is_known_attribute(key) ? std::string(key) : "data-" + std::string(key);
    if (names.has(name)) continue;
    names.add(name);
    out.push_back(' ');
    out.append(name);
    out.append("=\"");
    // The value stands between double quotes, so `escape` has to replace the double quote.
    out.append(escape(value));
    out.push_back('"');
  }
  return out;
}

}  // namespace brenk_writers::common::html_attr
