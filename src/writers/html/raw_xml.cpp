/*
 * Turns raw HTML into markup an XML page can hold, working on a token list instead of rewriting
 * the string. The order is fixed: tokenise, pair the tags, build a tree of nodes, then walk it and
 * write. Before an element's tags are written, a memoised check decides whether its children suit
 * the output's vocabulary; if not, the children are written in the parent's context. Output goes
 * into one string per input piece, so an element may open in one piece and close in another. The
 * public functions at the end run this walk or reuse its tokeniser and attribute tables.
 */
#include "writers/html/raw_xml.hpp"

#include <algorithm>

#include "base/stack/segment.hpp"
#include "writers/common/xml_name.hpp"
#include "writers/html/raw_xml/tokens.hpp"
#include "writers/html/raw_xml/vocabulary.hpp"

namespace brenk_writers::html::raw_xml {

namespace {

using namespace detail;

// Elements nested deeper than this in one piece of raw HTML lose their tags: it bounds the
// recursion over the markup.
constexpr std::size_t kMaxDepth = 128;

constexpr std::string_view kMathNamespace = "http://www.w3.org/1998/Math/MathML";
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// ---- the tree -----------------------------------------------------------------------------

struct Node {
  // Index into the token list. The root node holds the largest size_t value here and has no token,
  // so tok() must not be called on node 0.
  std::size_t token;
  // Stays -1 for text, comments, void or self-closed tags and tags without partner. Code that
  // writes an end tag must first have ruled those out, because it uses this as an index.
  std::int64_t end = -1;  // the end tag's token
  // Positions in nodes_, not pointers, so they stay valid while that vector grows during build().
  std::vector<std::size_t> children;
};

// Where content lands: what the parent element holds, and what may not open inside it.
struct Ctx {
  Content content = Content::Flow;
  // Passed down to descendants by element(), so a link inside a span inside a link is still
  // refused.
  bool in_link = false;
  bool in_pre = false;
  bool blocks_only = false;  // a flow that holds no bare text (XHTML 1.1 quotations)
};

// Callers fill `tokens`, call build() once and then emit_top(). The results in out(), link_open()
// and hidden() have one entry per piece and are complete only after emit_top() returns.
class Sanitizer {
 public:
  // The options are held by reference and must outlive the object. The three result vectors get
  // their final size here, so every token's piece number must be below `pieces`, and references
  // into out_ stay valid throughout the walk.
  Sanitizer(const Options& options, std::size_t pieces)
      : o_(options), d_(options.dialect), bit_(bit(options.dialect)), out_(pieces), link_open_(pieces, 0),
        hidden_(pieces, 0) {}

  std::vector<Token> tokens;

  // Turns the flat token list into the tree, with `open` as the path from the root to the
  // innermost open element. It needs pair_tags() first: as only properly nested pairs carry a
  // match, a matched end tag closes the last entry of `open`, and the root is never popped.
  void build() {
    pair_tags();
    nodes_.push_back(Node{static_cast<std::size_t>(-1), -1, {}});
    std::vector<std::size_t> open{0};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      Token& t = tokens[i];
      if (t.kind == Tok::End && t.match >= 0) {
        nodes_[open.back()].end = static_cast<std::int64_t>(i);
        open.pop_back();
        continue;
      }
      // Unpaired end tags get nodes as well, because emit() may have to write them out as text.
      nodes_.push_back(Node{i, -1, {}});
      std::size_t id = nodes_.size() - 1;
      nodes_[open.back()].children.push_back(id);
      if (t.kind == Tok::Start && t.match >= 0) open.push_back(id);
    }
    // One unknown entry per node, so this has to wait until the last node exists; keeps() indexes
    // it without a check.
    ok_.assign(nodes_.size(), -1);
  }

  // Writes the markup at the top level of the given context; whether bare text or inline
  // markup reached that level.
  bool emit_top(const Ctx& ctx) {
    // Reset together with top_, since mark_inline() only records what it meets while top_ is true.
    // emit_children() clears top_ for the inside of a written element, while unwrap() leaves it,
    // as content without its tags belongs to the outer level.
    top_inline_ = false;
    top_ = true;
    for (std::size_t c : nodes_[0].children) emit(c, ctx);
    return top_inline_;
  }

  std::vector<std::string>& out() { return out_; }
  std::vector<char>& link_open() { return link_open_; }
  std::vector<char>& hidden() { return hidden_; }

 private:
  const Options& o_;
  Dialect d_;
  std::uint8_t bit_;
  std::vector<Node> nodes_;
  // -1 is not yet computed, 0 loses its tags, 1 keeps them.
  std::vector<signed char> ok_;  // structure_ok per node, once computed
  std::vector<std::string> out_;
  std::vector<char> link_open_;
  std::vector<char> hidden_;
  bool top_ = true;
  bool top_inline_ = false;

  // Pairs start and end tags with a stack, setting `match` on both to the other's index. For
  // <b><i></b></i>, tokens 0 to 3, the </b> skips the open i and pairs 0 with 2; the i is taken
  // off the stack unpaired, and </i> then finds nothing. Overlapping tags therefore never both
  // survive, which keeps the pairs nested.
  void pair_tags() {
    std::vector<std::size_t> stack;
    std::size_t foreign_depth = 0;  // open math or svg elements
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      Token& t = tokens[i];
      if (t.kind == Tok::Start) {
        bool foreign = foreign_depth > 0;
        // Void names count as void only outside math and svg. Inside them XML rules hold, and an
        // element is complete only with an explicit slash or an end tag.
        if (t.self_closing || (!foreign && is_void_name(t.lname))) {
          t.match = static_cast<std::int64_t>(i);  // complete in itself
          continue;
        }
        // A start tag beyond the limit is not pushed, so it stays unpaired. It is not counted in
        // foreign_depth either, which must change only with the stack.
        if (stack.size() >= kMaxDepth) continue;
        stack.push_back(i);
        if (t.lname == "math" || t.lname == "svg") ++foreign_depth;
      } else if (t.kind == Tok::End) {
        std::size_t k = stack.size();
        while (k > 0 && tokens[stack[k - 1]].lname != t.lname) --k;
        if (k == 0) continue;
        // The elements that this end tag skips over leave the stack unpaired, so any math or svg
        // among them has to leave the count too. The start tag that does match sits at k - 1 and
        // is counted off separately below.
        for (std::size_t j = stack.size(); j-- > k;)
          if (tokens[stack[j]].lname == "math" || tokens[stack[j]].lname == "svg") --foreign_depth;
        stack.resize(k);
        std::size_t start = stack.back();
        stack.pop_back();
        if (t.lname == "math" || t.lname == "svg") --foreign_depth;
        tokens[start].match = static_cast<std::int64_t>(i);
        t.match = static_cast<std::int64_t>(start);
      }
    }
    // A self-closed or void start tag matches itself; the tree builder must not open it.
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i].kind == Tok::Start && tokens[i].match == static_cast<std::int64_t>(i)) tokens[i].match = -2;
  }

  const Token& tok(std::size_t node) const { return tokens[nodes_[node].token]; }
  // True for a paired start tag (match of 0 or more) and for one complete in itself (-2); -1 marks
  // a start tag without partner.
  bool is_element(std::size_t node) const {
    const Token& t = tok(node);
    return t.kind == Tok::Start && t.match != -1;
  }
  bool is_leaf_element(std::size_t node) const { return tok(node).kind == Tok::Start && tok(node).match == -2; }

  void put(std::uint32_t piece, std::string_view text) { out_[piece].append(text); }
  // The false asks for text escaping; attribute values pass true.
  void put_text(std::uint32_t piece, std::string_view text) { append_escaped(out_[piece], text, false); }

  static bool text_allowed(const Ctx& ctx) {
    switch (ctx.content) {
      case Content::Flow: return !ctx.blocks_only;
      case Content::Phrasing: case Content::Details: case Content::Figure: case Content::Math:
      case Content::Svg:
        return true;
      default: return false;
    }
  }

  // What a rule becomes in this dialect: the name to write and a class to add, or nothing when
  // the element is not written.
  struct Form {
    std::string_view name;
    std::string_view cls;
    Cat cat;
    Content content;
  };
  // Decides what the dialect makes of a rule. Keeping the element wins over renaming it. A renamed
  // element takes the category and content model of its new name, so its children are judged by
  // what is actually written; div and span are settled here without a table lookup.
  std::optional<Form> form(const Rule& r) const {
    if (r.kept & bit_) return Form{r.name, {}, r.cat, r.content};
    if (r.renamed & bit_) {
      if (r.as == "div") return Form{r.as, r.cls, Cat::Block, Content::Flow};
      if (r.as == "span") return Form{r.as, r.cls, Cat::Inline, Content::Phrasing};
      if (const Rule* target = find_rule(r.as)) return Form{r.as, r.cls, target->cat, target->content};
    }
    return std::nullopt;
  }

  // Whether an element of this form may stand in the context.
  bool allowed_in(const Form& f, std::string_view name, const Ctx& ctx) const {
    // The name tested is the source's, not the one written, so a renamed element is still placed
    // by what it was.
    if (name == "a" && ctx.in_link) return false;
    // The XHTML 1 family excludes these elements at any depth inside pre, which is why in_pre is
    // inherited and not only checked against the direct parent.
    if (ctx.in_pre && d_ != Dialect::Xhtml5 &&
        (name == "img" || name == "big" || name == "small" || name == "sub" || name == "sup"))
      return false;
    switch (ctx.content) {
      case Content::Flow: return f.cat == Cat::Block || (f.cat == Cat::Inline && !ctx.blocks_only);
      case Content::Phrasing: return f.cat == Cat::Inline;
      case Content::Details: return f.cat != Cat::Part || name == "summary";
      case Content::Figure: return f.cat != Cat::Part || name == "figcaption";
      case Content::List: return name == "li";
      case Content::Defs: return name == "dt" || name == "dd";
      case Content::Table:
        return name == "caption" || name == "colgroup" || name == "col" || name == "thead" || name == "tbody" ||
               name == "tfoot" || name == "tr";
      case Content::Rows: return name == "tr";
      case Content::Cells: return name == "td" || name == "th";
      case Content::Cols: return name == "col";
      default: return false;
    }
  }

  // The node as a child of a structured element: the element name it is written as (empty
  // for blank text and comments), or nullopt when it would put text or markup the structure
  // does not take.
  std::optional<std::string_view> structural_child(std::size_t node, const Ctx& inner) {
    const Token& t = tok(node);
    switch (t.kind) {
      case Tok::Text: return is_blank(t.text) ? std::optional<std::string_view>("") : std::nullopt;
      case Tok::Comment: return "";
      case Tok::Opaque: return std::nullopt;
      case Tok::End: return writes_stray(t) ? std::nullopt : std::optional<std::string_view>("");
      case Tok::Start: break;
    }
    // A stray tag that will simply vanish does no harm; one that will be written as text would put
    // bare text into the structure.
    if (!is_element(node)) return writes_stray(t) ? std::nullopt : std::optional<std::string_view>("");
    const Rule* r = find_rule(t.lname);
    if (!r) return std::nullopt;
    auto f = form(*r);
    // The child must keep its own tags as well. Otherwise its content would land directly in the
    // parent, so a refused row inside a tbody makes the tbody, and then the table, give up their
    // tags.
    if (!f || !allowed_in(*f, t.lname, inner) || !keeps(node)) return std::nullopt;
    return t.lname;
  }

  // Whether an element whose form is known keeps its tags: its own requirements and those of
  // its structure (the rows of a table, the items of a list), computed once per node.
  bool keeps(std::size_t node) {
    if (ok_[node] >= 0) return ok_[node] != 0;
    // A provisional value, replaced before this returns; the checks below go down to the children
    // and never come back to this node.
    ok_[node] = 1;
    const Token& t = tok(node);
    const Rule* r = find_rule(t.lname);
    auto f = r ? form(*r) : std::nullopt;
    bool ok = f.has_value();
    // An element missing what it cannot do without gives up its tags: a direction for bdo, an
    // address for a picture. A link fails only when the address hook refuses it, since an anchor
    // without href gives an empty text and not nullopt.
    if (ok && t.lname == "bdo") ok = has_attr(t, "dir");
    if (ok && t.lname == "img") ok = picture_src(t).has_value();
    if (ok && t.lname == "a") ok = link_href(t).has_value();
    if (ok) ok = structure_ok(node, *f);
    ok_[node] = ok ? 1 : 0;
    return ok;
  }

  // Three ways to check: details and figure by the position of one special child, an XHTML 1.1
  // quotation by requiring block children, and lists and tables by collecting child names and
  // testing their order. Other content passes, because emit() can unwrap a misplaced child there
  // without harming the parent.
  bool structure_ok(std::size_t node, const Form& f) {
    const Node& n = nodes_[node];
    Ctx inner;
    inner.content = f.content;
    bool xhtml1 = d_ != Dialect::Xhtml5;
    bool block_quote = f.name == "blockquote" && d_ == Dialect::Xhtml11;
    switch (f.content) {
      case Content::List: case Content::Defs: case Content::Table: case Content::Rows: case Content::Cells:
      case Content::Cols: break;
      case Content::Details: case Content::Figure: {
        // A details element opens with its summary (nothing before it); a figure's caption
        // comes first or last.
        if (f.content == Content::Details) {
          std::optional<std::size_t> first;
          for (std::size_t c : n.children) {
            const Token& ct = tok(c);
            if (ct.kind == Tok::Comment || (ct.kind == Tok::Text && is_blank(ct.text))) continue;
            first = c;
            break;
          }
          if (!first || !is_element(*first) || tok(*first).lname != "summary") return false;
        }
        std::size_t index = 0, count = 0;
        std::string_view part = f.content == Content::Details ? "summary" : "figcaption";
        std::vector<std::size_t> elements;
        for (std::size_t c : n.children)
          if (is_element(c)) elements.push_back(c);
        // Positions count elements only, so text and comments do not move them. In a figure with
        // figcaption, img, figcaption both captions stand at an allowed place, and it is the count
        // of 2 that refuses it.
        for (std::size_t c : elements) {
          if (tok(c).lname == part && !(index == 0 || (f.content == Content::Figure && index + 1 == elements.size())))
            return false;
          ++index;
          count += tok(c).lname == part;
        }
        return count <= 1;
      }
      default:
        if (!block_quote) return true;
        inner.content = Content::Flow;
        inner.blocks_only = true;
        bool any = false;  // and it holds at least one block
        // Here a bad child cannot just be unwrapped, since its text would end up bare in the
        // quotation. One inline element or one block that loses its tags therefore refuses the
        // whole quotation.
        for (std::size_t c : n.children) {
          const Token& ct = tok(c);
          if (ct.kind == Tok::Opaque) return false;
          if (ct.kind == Tok::Text && !is_blank(ct.text)) return false;
          if ((ct.kind == Tok::Start && !is_element(c)) || ct.kind == Tok::End) {
            if (writes_stray(ct)) return false;
            continue;
          }
          if (ct.kind != Tok::Start) continue;
          const Rule* r = find_rule(ct.lname);
          auto cf = r ? form(*r) : std::nullopt;
          if (!cf || cf->cat != Cat::Block || !keeps(c)) return false;
          any = true;
        }
        return any;
    }
    std::vector<std::string_view> names;
    // After this loop `names` holds the element children in order, each known to be allowed and to
    // keep its tags; only their order and number are still open.
    for (std::size_t c : n.children) {
      auto name = structural_child(c, inner);
      if (!name) return false;
      if (!name->empty()) names.push_back(*name);
    }
    switch (f.content) {
      // The XHTML 1 family requires at least one item; EPUB 3 accepts an empty list.
      case Content::List: return !xhtml1 || !names.empty();
      case Content::Defs:
        if (names.empty()) return !xhtml1;
        // Only the two ends are tested: a list must open with a term and finish with a
        // description, and what lies between may mix freely.
        return xhtml1 || (names.front() == "dt" && names.back() == "dd");
      case Content::Rows: case Content::Cells: return !names.empty() || !xhtml1;
      case Content::Cols: return true;
      case Content::Table: {
        // caption? (col* | colgroup*) thead? tfoot? (tbody+ | tr+) and, in EPUB 3, tfoot last.
        int stage = 0;  // 0 caption, 1 columns, 2 head, 3 foot, 4 bodies, 5 foot after bodies
        bool rows = false, bodies = false, foot = false;
        for (std::string_view name : names) {
          int s = name == "caption" ? 0 : (name == "col" || name == "colgroup") ? 1 : name == "thead" ? 2
                  : name == "tfoot" ? (stage >= 4 ? 5 : 3) : 4;
          if (s < stage || (s == stage && (s == 0 || s == 2 || s == 3 || s == 5))) return false;
          if (s == 5 && xhtml1) return false;
          // The stage alone would let a foot before the bodies (3) and another after them (5) both
          // through, so the flag holds the table to one.
          if (name == "tfoot") {
            if (foot) return false;
            foot = true;
          }
          if (name == "tr") rows = true;
          if (name == "tbody") bodies = true;
          stage = s;
        }
        // Rows stand either directly in the table or in bodies, not both.
        if (rows && bodies) return false;
        return !xhtml1 || rows || bodies;
      }
      default: return true;
    }
  }

  // Asks for a value that is not blank, unlike has_attr_named(), which is satisfied by the name
  // alone.
  static bool has_attr(const Token& t, std::string_view name) {
    for (const auto& a : t.attrs)
      if (lower(a.name) == name && !trim(a.value).empty()) return true;
    return false;
  }
  // Returns the first attribute of that name, even when it is blank. The pointer leads into the
  // token and is good only while the token list is unchanged.
  static const std::string* attr_value(const Token& t, std::string_view name) {
    for (const auto& a : t.attrs)
      if (lower(a.name) == name) return &a.value;
    return nullptr;
  }

  // The address a picture keeps, or nullopt when it is written as its description.
  std::optional<std::string> picture_src(const Token& t) const {
    const std::string* src = attr_value(t, "src");
    if (!src || trim(*src).empty()) return std::nullopt;
    if (o_.addresses && o_.addresses->picture) return o_.addresses->picture(*src);
    return *src;
  }
  // The address a link keeps (the empty text for an anchor without one), or nullopt when only
  // its content is written.
  std::optional<std::string> link_href(const Token& t) const {
    const std::string* href = attr_value(t, "href");
    if (!href) return std::string();
    if (o_.addresses && o_.addresses->link) return o_.addresses->link(*href);
    // Ids in these dialects must be XML names, so a link to a fragment goes through the same
    // to_name() that id_for() uses; otherwise it could point to an id that was rewritten.
    if (d_ != Dialect::Xhtml5 && href->starts_with("#"))
      return "#" + common::xml_name::to_name(std::string_view(*href).substr(1));
    return *href;
  }

  // Whether a tag without partner is written as text: one that names no HTML element.
  bool writes_stray(const Token& t) const {
    if (t.lname.empty()) return false;
    return !find_rule(t.lname) && !is_dropped(t.lname) && !is_other_html(t.lname) && !is_custom_name(t.lname) &&
           !is_void_name(t.lname);
  }

  void emit_children(std::size_t node, const Ctx& ctx) {
    bool top = top_;
    top_ = false;
    for (std::size_t c : nodes_[node].children) emit(c, ctx);
    top_ = top;
  }
  // Children written in the parent's context: the tags are gone, the level stays.
  void unwrap(std::size_t node, const Ctx& ctx) {
    for (std::size_t c : nodes_[node].children) emit(c, ctx);
  }

  // An element left out with its content: the other inlines it encloses go too.
  void hide(std::size_t node) {
    if (!is_leaf_element(node) && nodes_[node].end >= 0) {
      const std::uint32_t first = tok(node).piece, last = tokens[static_cast<std::size_t>(nodes_[node].end)].piece;
      for (std::uint32_t p = first; p < last; ++p) hidden_[p] = 1;
    }
  }

  void mark_inline() {
    if (top_) top_inline_ = true;
  }

  // Chooses the treatment of one node, and the order of tests matters: tags without partner go
  // first because later branches rely on an end tag, and math or svg content goes before the HTML
  // lookups, whose tables do not apply to it.
  void emit(std::size_t node, const Ctx& ctx) {
    const Token& t = tok(node);
    switch (t.kind) {
      case Tok::Opaque: mark_inline(); return;
      case Tok::Comment:
        if (t.comment_ok && d_ != Dialect::Text) {
          put(t.piece, "<!--");
          put(t.piece, t.text);
          put(t.piece, "-->");
        }
        return;
      case Tok::Text:
        // Text in a blocks-only flow is still written, so that no words are lost. In a structure
        // such as a table only blank text passes, which keeps the line breaks between rows.
        if (text_allowed(ctx) || ctx.blocks_only || d_ == Dialect::Text) {
          if (!is_blank(t.text)) mark_inline();
          put_text(t.piece, t.text);
        } else if (is_blank(t.text)) {
          put(t.piece, t.text);
        }
        return;
      case Tok::End:
        stray(t, ctx);
        return;
      case Tok::Start: break;
    }
    if (!is_element(node)) {
      stray(t, ctx);
      return;
    }
    if (ctx.content == Content::Math || ctx.content == Content::Svg) {
      foreign(node, ctx);
      return;
    }
    if (is_dropped(t.lname)) {
      hide(node);
      return;
    }
    const Rule* r = find_rule(t.lname);
    if (!r) {
      if (is_custom_name(t.lname) || is_other_html(t.lname) || is_void_name(t.lname)) {
        unwrap(node, ctx);
        return;
      }
      // Not HTML: the tags are the author's text.
      stray(t, ctx);
      // The content is written between the two tags in the same context, so markup inside an
      // unknown tag is still treated as HTML. A self-closed tag has no end and gives only its own
      // source text.
      unwrap(node, ctx);
      if (nodes_[node].end >= 0) stray(tokens[static_cast<std::size_t>(nodes_[node].end)], ctx);
      return;
    }
    if (r->content == Content::Math || r->content == Content::Svg) {
      math_or_svg(node, *r, ctx);
      return;
    }
    auto f = form(*r);
    // Any one of these refusals costs the tags but not the content. The children are then judged
    // by the outer context, so the items of a refused list, which may not stand in a flow, are
    // unwrapped in their turn.
    if (!f || d_ == Dialect::Text || !allowed_in(*f, t.lname, ctx) || !keeps(node)) {
      if (t.lname == "img") {
        picture_text(node, ctx);
        return;
      }
      if (t.lname == "br" && d_ != Dialect::Text && text_allowed(ctx)) {
        put(t.piece, " ");  // a line break where none may stand: the words stay apart
        return;
      }
      unwrap(node, ctx);
      return;
    }
    element(node, *f, ctx);
  }

  void stray(const Token& t, const Ctx& ctx) {
    if (!writes_stray(t) || ctx.content == Content::Math || ctx.content == Content::Svg) return;
    if (!text_allowed(ctx) && !ctx.blocks_only && d_ != Dialect::Text) return;
    mark_inline();
    put_text(t.piece, t.source);
  }

  // A picture that is not written: its description, as a link to it where the address may be
  // linked and no link is open.
  void picture_text(std::size_t node, const Ctx& ctx) {
    const Token& t = tok(node);
    if (!text_allowed(ctx) && d_ != Dialect::Text) return;
    const std::string* alt = attr_value(t, "alt");
    const std::string* src = attr_value(t, "src");
    // The description is trimmed, so a blank alt counts as none: a link then shows the address as
    // its text, and without a link nothing is written.
    std::string text = alt ? std::string(trim(*alt)) : std::string();
    std::optional<std::string> href;
    // Both hooks must be set, as only then has a package refused the picture while it can still
    // decide on a link. The address offered is the picture's own, passed through the link hook.
    if (src && d_ != Dialect::Text && !ctx.in_link && o_.addresses && o_.addresses->link &&
        o_.addresses->picture)
      href = o_.addresses->link(*src);
    if (href && !href->empty()) {
      mark_inline();
      put(t.piece, "<a href=\"");
      append_escaped(out_[t.piece], *href, true);
      put(t.piece, "\">");
      put_text(t.piece, text.empty() ? *src : text);
      put(t.piece, "</a>");
      return;
    }
    if (text.empty()) return;
    mark_inline();
    put_text(t.piece, text);
  }

  // Writes the tags around the children. The start tag goes to the piece it came from and the end
  // tag to the piece of its partner, which can be a later one, so two strings are involved.
  void element(std::size_t node, const Form& f, const Ctx& ctx) {
    const Token& t = tok(node);
    const Node& n = nodes_[node];
    if (f.cat == Cat::Inline) mark_inline();
    std::string& o = out_[t.piece];
    o.push_back('<');
    o.append(f.name);
    write_attributes(o, t, f);
    if (f.content == Content::Void) {
      o.append(" />");
      return;
    }
    o.push_back('>');
    // An empty element that is not void gets both tags: a self-closed p becomes <p></p>, which
    // HTML parsers read the same way as XML parsers.
    if (is_leaf_element(node)) {  // written self-closed: an empty element
      o.append("</");
      o.append(f.name);
      o.push_back('>');
      return;
    }
    Ctx inner;
    inner.content = f.content;
    inner.in_link = ctx.in_link || t.lname == "a";
    inner.in_pre = ctx.in_pre || f.name == "pre";
    if (f.name == "blockquote" && d_ == Dialect::Xhtml11) inner.blocks_only = true;
    emit_children(node, inner);
    const Token& end = tokens[static_cast<std::size_t>(n.end)];
    // A link from piece 0 to piece 2 marks 0 and 1, telling the caller that what it places after
    // those pieces is inside a link. A link that lost its tags does not get here and marks
    // nothing.
    if (t.lname == "a")
      for (std::uint32_t p = t.piece; p < end.piece; ++p) link_open_[p] = 1;
    std::string& e = out_[end.piece];
    e.append("</");
    e.append(f.name);
    e.push_back('>');
  }

  // Attributes are looked up under the name being written, not the source name, so a renamed
  // element carries only what its new name allows. Names are lowercased and the first of several
  // equal ones wins, since XML refuses a repeated attribute.
  void write_attributes(std::string& o, const Token& t, const Form& f) {
    std::vector<std::string> seen;
    auto write = [&](std::string_view name, std::string_view value) {
      for (const auto& s : seen)
        if (s == name) return;
      seen.emplace_back(name);
      o.push_back(' ');
      o.append(name);
      o.append("=\"");
      append_escaped(o, value, true);
      o.push_back('"');
    };
    const bool has_id = has_attr(t, "id");
    std::string cls(f.cls);
    for (const auto& a : t.attrs) {
      std::string name = lower(a.name);
      // When the renaming brings a class of its own, the source's classes are added to it and the
      // sum is written after the loop: with "x" from the rule, class=" y " gives "x y". Without
      // one, class is an ordinary attribute and goes through the table.
      if (name == "class" && !cls.empty()) {
        std::string_view v = trim(a.value);
        if (!v.empty()) {
          cls.push_back(' ');
          cls.append(v);
        }
        continue;
      }
      if (name == "name" && t.lname == "a" && !has_id) name = "id";  // an anchor's name is its id in XML
      if (name == "href" && t.lname == "a") {
        // An empty address means an anchor without href, so nothing is written for it.
        if (auto href = link_href(t); href && !href->empty()) write("href", *href);
        continue;
      }
      if (name == "src" && t.lname == "img") {
        if (auto src = picture_src(t)) write("src", *src);
        continue;
      }
      const AttrRule* rule = find_attr(f.name, name);
      if (!rule && name.starts_with("data-") && d_ == Dialect::Xhtml5 && common::xml_name::is_name(name))
        rule = find_attr("*", "class");  // free text
      if (!rule || !(rule->dialects & bit_)) {
        // XHTML 1.1 has no lang but does have xml:lang. If the source gives both, the duplicate
        // check in `write` keeps whichever comes first.
        if (name == "lang" && d_ == Dialect::Xhtml11 && !trim(a.value).empty() && find_attr(f.name, "xml:lang"))
          write("xml:lang", trim(a.value));
        continue;
      }
      if (auto v = checked_value(*rule, name, a.value, d_, o_.addresses != nullptr)) write(name, *v);
    }
    if (!cls.empty()) write("class", cls);
    // XHTML requires alt on a picture. An alt that is present but empty is already an answer,
    // hence the test by name only.
    if (t.lname == "img" && !has_attr_named(t, "alt")) write("alt", "");
  }

  static bool has_attr_named(const Token& t, std::string_view name) {
    for (const auto& a : t.attrs)
      if (lower(a.name) == name) return true;
    return false;
  }

  // MathML and SVG: in their own namespaces where the pages take them; elsewhere the formula's
  // text, and no picture.
  void math_or_svg(std::size_t node, const Rule& r, const Ctx& ctx) {
    const Token& t = tok(node);
    const bool math = r.content == Content::Math;
    // EPUB 2 takes SVG pictures in its pages too; XHTML 1.0 neither SVG nor MathML.
    const bool kept = d_ == Dialect::Xhtml5 || (!math && d_ == Dialect::Xhtml11);
    // Math and svg have no form of their own, so one is made up as an inline element to reuse the
    // placement rules. Where it is refused, a formula still leaves its text, while a drawing is
    // hidden with everything in it.
    if (!kept || !allowed_in(Form{t.lname, {}, Cat::Inline, r.content}, t.lname, ctx) || !text_allowed(ctx)) {
      if (math) formula_text(node, ctx);
      else hide(node);
      return;
    }
    mark_inline();
    std::string& o = out_[t.piece];
    o.push_back('<');
    o.append(t.lname);
    // The namespace is always written here, and foreign_attributes() drops those in the source, so
    // the attribute cannot appear twice.
    o.append(" xmlns=\"");
    o.append(math ? kMathNamespace : kSvgNamespace);
    o.push_back('"');
    if (!math) {
      o.append(" xmlns:xlink=\"");
      o.append(kXlinkNamespace);
      o.push_back('"');
    }
    foreign_attributes(o, t);
    if (is_leaf_element(node)) {
      o.append(" />");
      return;
    }
    o.push_back('>');
    Ctx inner;
    inner.content = r.content;
    emit_children(node, inner);
    std::string& e = out_[tokens[static_cast<std::size_t>(nodes_[node].end)].piece];
    e.append("</");
    e.append(t.lname);
    e.push_back('>');
  }

  // The text of a formula, without its annotations (a TeX source would repeat it).
  void formula_text(std::size_t node, const Ctx& ctx) {
    for (std::size_t c : nodes_[node].children) {
      const Token& ct = tok(c);
      if (is_element(c)) {
        if (ct.lname == "annotation" || ct.lname == "annotation-xml") {
          hide(c);
          continue;
        }
        formula_text(c, ctx);
      } else if (ct.kind == Tok::Text || ct.kind == Tok::Opaque) {
        emit(c, ctx);
      }
    }
  }

  // Handles everything below a math or svg element, since the context is handed on as it is. The
  // name keeps its case, as XML distinguishes linearGradient from lineargradient; pairing ignores
  // case, so the end tag repeats the start tag's spelling and the two agree.
  void foreign(std::size_t node, const Ctx& ctx) {
    const Token& t = tok(node);
    if (!common::xml_name::is_name(t.name) || t.lname == "script" || t.lname == "style" ||
        t.lname == "foreignobject") {
      hide(node);
      return;
    }
    std::string& o = out_[t.piece];
    o.push_back('<');
    o.append(t.name);
    foreign_attributes(o, t);
    if (is_leaf_element(node)) {
      o.append(" />");
      return;
    }
    o.push_back('>');
    emit_children(node, ctx);
    std::string& e = out_[tokens[static_cast<std::size_t>(nodes_[node].end)].piece];
    e.append("</");
    e.append(t.name);
    e.push_back('>');
  }

  void foreign_attributes(std::string& o, const Token& t) {
    std::vector<std::string_view> seen;
    for (const auto& a : t.attrs) {
      std::string_view name = a.name;
      std::string lname = lower(name);
      // Event handlers go, and so do namespace declarations, which math_or_svg() writes itself.
      if (lname.starts_with("on") || lname == "xmlns" || lname.starts_with("xmlns:")) continue;
      std::size_t colon = name.find(':');
      if (colon != std::string_view::npos) {
        std::string_view prefix = name.substr(0, colon);
        // With the source's declarations dropped, a name under another prefix would be unbound,
        // and a namespace-aware XML parser would refuse the page.
        if (!(prefix == "xlink" || prefix == "xml") || !common::xml_name::is_name(name.substr(colon + 1))) continue;
      } else if (!common::xml_name::is_name(name)) {
        continue;
      }
      // Compared with case, as XML does: names that differ only in case are two attributes.
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      o.push_back(' ');
      o.append(name);
      o.append("=\"");
      std::string_view v = a.value;
      if (lname == "href" || lname == "xlink:href") {
        // Only fragments and pictures packaged beside the page: no script, no remote fetch.
        if (!v.starts_with("#")) v = {};
      }
      append_escaped(o, v, true);
      o.push_back('"');
    }
  }
};

// The work of block() and inlines(), on a stack with room for the nesting kMaxDepth allows.
std::string block_on_stack(std::string_view html, const Options& options) {
  Sanitizer s(options, 1);
  tokenize_into(s.tokens, html, 0);
  s.build();
  Ctx ctx;
  ctx.content = Content::Flow;
  ctx.in_link = options.in_link;
  bool bare = s.emit_top(ctx);
  std::string out = std::move(s.out()[0]);
  if (bare && options.blocks_only && options.dialect != Dialect::Text) out = "<div>" + out + "</div>";
  return out;
}

// The pieces are tokenised into one list, so a <b> in the first can pair with a </b> in the third.
// An Opaque token stands for the other inlines before a piece; it writes nothing, but the
// structure checks see that something is there.
InlineRun inlines_on_stack(const std::vector<Piece>& pieces, const Options& options) {
  Sanitizer s(options, pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].content_before) {
      Token t;
      t.kind = Tok::Opaque;
      t.piece = static_cast<std::uint32_t>(i);
      s.tokens.push_back(std::move(t));
    }
    tokenize_into(s.tokens, pieces[i].html, static_cast<std::uint32_t>(i));
  }
  s.build();
  Ctx ctx;
  ctx.content = Content::Phrasing;
  ctx.in_link = options.in_link;
  s.emit_top(ctx);
  return InlineRun{std::move(s.out()), std::move(s.link_open()), std::move(s.hidden())};
}

}  // namespace

using namespace detail;

// Blanks are replaced one for one in EPUB 3, so "a b" becomes "a_b"; the other dialects leave the
// choice to to_name().
std::string id_for(std::string_view id, Dialect dialect) {
  if (dialect == Dialect::Xhtml5) {
    if (std::none_of(id.begin(), id.end(), is_blank_char)) return std::string(id);
    std::string out(id);
    for (char& c : out)
      if (is_blank_char(c)) c = '_';
    return out;
  }
  return common::xml_name::to_name(id);
}

std::string block(std::string_view html, const Options& options) {
  // The walk recurses through emit(), element() and emit_children() for one level of markup, and
  // through keeps() and structure_ok() when checking, so the frames add up well before kMaxDepth
  // is reached.
  return brenk_base::stack::grow([&] { return block_on_stack(html, options); });
}

InlineRun inlines(const std::vector<Piece>& pieces, const Options& options) {
  return brenk_base::stack::grow([&] { return inlines_on_stack(pieces, options); });
}

// The view handed to fn points into a local token and ends with this call, so fn must copy what it
// wants to keep. Repeated ids are reported each time, and empty ones are skipped.
void for_each_id(std::string_view xml, const std::function<void(std::string_view)>& fn) {
  std::vector<Token> tokens;
  tokenize_into(tokens, xml, 0);
  for (const Token& t : tokens) {
    if (t.kind != Tok::Start) continue;
    for (const auto& a : t.attrs)
      if (a.name == "id" && !a.value.empty()) fn(a.value);
  }
}

// Follows the same table and the same lang rule as write_attributes(), so lang="de" for EPUB 2
// comes back as xml:lang with "de". The name is used as given, without lowercasing.
std::optional<std::pair<std::string, std::string>> attribute(std::string_view element, std::string_view name,
                                                            std::string_view value, Dialect dialect) {
  if (dialect == Dialect::Text) return std::nullopt;
  // Tested before the table, so an event attribute passes for these dialects whatever the element;
  // for EPUB 3 it needs a rule like any other.
  if (dialect != Dialect::Xhtml5 && is_event_attribute(name)) return std::pair{std::string(name), std::string(value)};
  const AttrRule* rule = find_attr(element, name);
  if (!rule || !(rule->dialects & bit(dialect))) {
    if (name == "lang" && dialect == Dialect::Xhtml11 && !trim(value).empty() && find_attr(element, "xml:lang"))
      return std::pair{std::string("xml:lang"), std::string(trim(value))};
    return std::nullopt;
  }
  if (auto v = checked_value(*rule, name, value, dialect, false)) return std::pair{std::string(name), std::move(*v)};
  return std::nullopt;
}

// Anything besides blanks and one slash after the name makes it false, so a br with attributes,
// "</br>" and "<br><br>" are not counted. The size test admits "<br>", which has exactly 4
// characters.
bool is_line_break(std::string_view html) {
  html = trim(html);
  if (html.size() < 4 || html.front() != '<' || html.back() != '>') return false;
  std::string_view inner = html.substr(1, html.size() - 2);
  if (inner.size() < 2 || lower(inner.substr(0, 2)) != "br") return false;
  inner.remove_prefix(2);
  inner = trim(inner);
  return inner.empty() || inner == "/";
}

}  // namespace brenk_writers::html::raw_xml
