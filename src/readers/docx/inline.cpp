// The inline content of a paragraph: runs, their formatting and the containers around them.
#include <string>

#include "base/unicode/utf8.hpp"
#include "readers/docx/converter.hpp"
#include "readers/docx/inline_builder.hpp"

namespace brenk_readers::docx {

namespace {

constexpr std::string_view kNoBreakHyphen = "\xE2\x80\x91";  // U+2011

// The "char" of a sym element: hexadecimal, an optional "+", within 32 bits, a scalar value.
std::optional<char32_t> sym_char(const Element& e) {
  auto v = attr_of(e, "char");
  if (!v) return std::nullopt;
  std::string_view s = *v;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    n = n * 16 + static_cast<std::uint64_t>(d);
    // Checked after each digit, so n is below 2^32 before it is multiplied and cannot overflow 64
    // bits, however many digits follow. "+41" gives 4 * 16 + 1 = 65, the letter A.
    if (n > 0xFFFFFFFFu) return std::nullopt;
  }
  if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(n);
}

// A break without a type counts as a line break; one of another type, such as a page break, makes
// no content in the callers.
bool is_line_break(const Element& e) {
  auto t = attr_of(e, "type");
  return !t || *t == "textWrapping";
}

// The text of a code run: its direct children only.
std::string code_run_text(const Element& run) {
  std::string out;
  for (const auto& n : run.children) {
    const Element* e = n.element();
    if (!e) continue;
    auto name = xml::local_name(e->name);
    using xml::same_name;
    if (same_name(name, "t")) e->collect_text(out);
    else if ((same_name(name, "br") && is_line_break(*e)) || same_name(name, "cr")) out += '\n';
    else if (same_name(name, "tab")) out += '\t';
    else if (same_name(name, "noBreakHyphen")) out += kNoBreakHyphen;
  }
  return out;
}

}  // namespace

void Converter::run_child(const Element& e, const RunFmt& fmt, std::optional<SymbolFont> font, InlineBuilder& b) {
  auto name = xml::local_name(e.name);
  if (xml::same_name(name, "t")) {
    // Almost always one text node: read in place.
    if (!font && e.children.size() == 1 && e.children[0].is_text) {
      b.push_text(fmt, e.children[0].name);
      return;
    }
    std::string text;
    e.collect_text(text);
    if (font) text = substitute(*font, text);
    b.push_text(fmt, text);
  } else if (xml::same_name(name, "tab")) {
    // A tab is only a pending blank in the builder, so it merges with blanks beside it and
    // vanishes at the paragraph's end. Code text keeps it as a tab character.
    b.push_space(fmt);
  } else if (xml::same_name(name, "br")) {
    if (is_line_break(e)) b.push_break(fmt);
  } else if (xml::same_name(name, "cr")) {
    b.push_break(fmt);
  } else if (xml::same_name(name, "noBreakHyphen")) {
    b.push_text(fmt, kNoBreakHyphen);
  } else if (xml::same_name(name, "sym")) {
    if (auto c = sym_char(e)) {
      std::string s;
      brenk_base::utf8::append(s, *c);
      b.push_text(fmt, s);
    }
  } else if (xml::same_name(name, "oMath")) {
    // Math inside a run takes the run's formatting, while math found by walk_inlines() gets an
    // empty format.
    b.push_node(fmt, ast::Math(ast::MathType::InlineMath, omml_to_tex(e)));
  } else if (xml::same_name(name, "drawing") || xml::same_name(name, "pict")) {
    push_image(e, b);
  } else if (xml::same_name(name, "fldChar")) {
    // A field is spread over several elements, often in different runs, so its state lives in the
    // builder. The separator marks the leaf where the result starts, and the end turns the leaves
    // from there on into a link if the instruction names a target.
    auto type = attr_of(e, "fldCharType");
    if (!type) return;
    if (*type == "begin") b.field_begin();
    else if (*type == "separate") b.field_separate();
    else if (*type == "end") b.field_end();
  } else if (xml::same_name(name, "instrText")) {
    b.field_instruction(e.text());
  } else if (xml::same_name(name, "footnoteReference") || xml::same_name(name, "endnoteReference")) {
    // The note gets an empty format, so the run's own styling, often superscript, is not wrapped
    // around it.
    if (auto note = convert_note(e, xml::same_name(name, "endnoteReference"))) b.push_node(RunFmt{}, std::move(*note));
  }
}

namespace {

// Elements deeper than this inside a code paragraph are not read.
constexpr std::uint32_t kMaxCodeDepth = 128;

// Unlike code_run_text(), this goes down into elements it does not know, so runs inside links or
// insertions are reached at any level up to the limit. Properties, deletions and field
// instructions are cut off by name, or their text would end up in the code.
void push_code_runs(const Element& el, std::string& out, std::uint32_t depth) {
  for (const auto& n : el.children) {
    const Element* e = n.element();
    if (!e) continue;
    auto name = xml::local_name(e->name);
    using xml::same_name;
    if (same_name(name, "t")) e->collect_text(out);
    else if (same_name(name, "br")) {
      if (is_line_break(*e)) out += '\n';
    } else if (same_name(name, "cr")) out += '\n';
    else if (same_name(name, "tab")) out += '\t';
    else if (same_name(name, "sym")) {
      if (auto c = sym_char(*e)) brenk_base::utf8::append(out, *c);
    } else if (same_name(name, "noBreakHyphen")) out += kNoBreakHyphen;
    else if (same_name(name, "rPr") || same_name(name, "pPr") || same_name(name, "del") || same_name(name, "delText") ||
             same_name(name, "instrText"))
      continue;
    else if (depth + 1 < kMaxCodeDepth) push_code_runs(*e, out, depth + 1);
  }
}

}  // namespace

std::string code_paragraph_text(const Element& p) {
  std::string out;
  push_code_runs(p, out, 0);
  return out;
}

// The style asked for last is tried before the map. The reference points into run_styles, so
// entries there must stay in place while results are in use.
const RunStyle& Converter::run_style(std::string_view style_id) {
  if (const RunStyle* last = last_run_style.find(style_id)) return *last;
  const RunStyle& rs = run_style_of(style_id);
  last_run_style.keep(style_id, rs);
  return rs;
}

// Resolves a style once and stores it under its id. An id with an empty chain gets a plain
// RunStyle, which is stored as well, so it is not looked up again.
const RunStyle& Converter::run_style_of(std::string_view style_id) {
  if (auto it = run_styles.find(style_id); it != run_styles.end()) return it->second;
  RunStyle rs;
  std::vector<const StyleDef*> chain = style_chain(style_id);
  // A match anywhere in the chain is enough to make the style code, whereas the custom name is
  // taken from the front of the chain alone.
  for (const StyleDef* s : chain)
    if (lower_name(s->name) == "verbatim char") rs.code = true;
  if (!chain.empty() && custom_styles && !chain.front()->name.empty() &&
      !is_builtin_style(lower_name(chain.front()->name)))
    rs.custom = chain.front()->name;
  // Walked from the back, so the front of the chain has the last word. If the back sets a toggle
  // On and the front Off, the result is Off; if the front leaves it Unset, On remains.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (std::size_t k = 0; k < rs.toggles.size(); ++k)
      if ((*it)->toggles[k] != Tri::Unset) rs.toggles[k] = (*it)->toggles[k];
  return run_styles.emplace(std::string(style_id), std::move(rs)).first->second;
}

RunProps Converter::run_props(const Element& rpr) {
  // The properties' source text is the key of a small cache: runs with the same text get the same
  // result without reading the children again. With no text to compare, nothing is looked up or
  // kept.
  const std::optional<std::string_view> text = props_text(rpr);
  if (text)
    for (const auto& entry : last_run_props.entries)
      if (entry.set && same_text(*text, entry.text)) return entry.props;
  // Kept before the children are read (reading their lists may leave their tags' text).
  LastRunProps::Entry* kept = nullptr;
  if (text) {
    kept = &last_run_props.entries[last_run_props.next];
    // The slots are reused in turn, so a new entry replaces the one claimed longest ago.
    last_run_props.next = (last_run_props.next + 1) % LastRunProps::kKept;
    kept->text.assign(*text);
    // The slot stays unset until the properties are complete; otherwise its new text could be
    // matched with the old entry's result.
    kept->set = false;
  }
  RunProps props;
  static const RunStyle kNoStyle;
  const RunStyle* named = nullptr;
  if (const Element* rstyle = child_of(rpr, "rStyle"))
    named = style_by_tag(last_run_style_tag, *rstyle,
                         [this](std::string_view id) -> const RunStyle& { return run_style(id); });
  const RunStyle& rs = named ? *named : kNoStyle;
  props.code = rs.code;
  // A pointer, not a copy: it leads into the style kept in run_styles, and the cached entries hold
  // it too.
  if (rs.custom) props.custom = &*rs.custom;
  Toggles t = rs.toggles;
  // The run's own settings override the style's, and Unset leaves the style's value. Bold On in
  // the style and Off in the run gives Off. In the flags Unset and Off are both false.
  Toggles own = read_toggles(rpr);
  for (std::size_t k = 0; k < t.size(); ++k)
    if (own[k] != Tri::Unset) t[k] = own[k];
  for (std::size_t k = 0; k < t.size(); ++k) props.flags[k] = t[k] == Tri::On;
  // Code runs need no font, since code_run_text() does no substitution.
  if (!props.code) props.font = symbol_font(rpr, last_font_tag);
  if (kept) {
    kept->props = props;
    kept->set = true;
  }
  return props;
}

ast::Inlines Converter::paragraph_inlines(const Element& p) {
  // The builder takes over the storage left by an earlier paragraph, and finish() hands it back
  // emptied, so the lists need not grow anew each time.
  InlineBuilder b(std::move(spare_inlines));
  walk_inlines(p, b, 0);
  return std::move(b).finish(&spare_inlines);
}

namespace {

enum class InlineKind : std::uint8_t { Other, Run, Container, ContentControl, Math, MathPara, Link };

// What a child of a paragraph (or of an inline container) is. The names asked for all end in
// different bytes: the last byte picks the one name to compare, and the name is not first
// searched for its prefix.
InlineKind inline_kind(std::string_view q) {
  // Needed before q.back(), which is undefined on an empty view.
  if (q.empty()) return InlineKind::Other;
  // Each case returns at once, so a new name whose last letter is already here must be tested
  // within that case.
  switch (q.back()) {
    case 'r': return named(q, "r") ? InlineKind::Run : InlineKind::Other;
    case 's': return named(q, "ins") ? InlineKind::Container : InlineKind::Other;
    case 'o': return named(q, "moveTo") ? InlineKind::Container : InlineKind::Other;
    case 'g': return named(q, "smartTag") ? InlineKind::Container : InlineKind::Other;
    case 't': return named(q, "sdt") ? InlineKind::ContentControl : InlineKind::Other;
    case 'h': return named(q, "oMath") ? InlineKind::Math : InlineKind::Other;
    case 'a': return named(q, "oMathPara") ? InlineKind::MathPara : InlineKind::Other;
    case 'k': return named(q, "hyperlink") ? InlineKind::Link : InlineKind::Other;
    default: return InlineKind::Other;
  }
}

}  // namespace

// The same builder is passed to every level, so words, blanks and open fields carry on across the
// borders of containers. A container beyond the depth limit is skipped with all it holds.
void Converter::walk_inlines(const Element& el, InlineBuilder& b, std::uint32_t depth) {
  for (const auto& n : el.children) {
    const Element* e = n.element();
    if (!e) continue;
    const InlineKind kind = inline_kind(e->name);
    // Kinds not listed make no content, which is how deleted and moved-away text is left out.
    if (kind == InlineKind::Other) continue;
    if (kind == InlineKind::Container) {
      if (depth < kMaxInlineDepth) walk_inlines(*e, b, depth + 1);
      continue;
    }
    if (kind == InlineKind::ContentControl) {
      if (depth < kMaxInlineDepth)
        if (const Element* content = child_of(*e, "sdtContent")) walk_inlines(*content, b, depth + 1);
      continue;
    }
    if (kind == InlineKind::Math) {
      b.push_node(RunFmt{}, ast::Math(ast::MathType::InlineMath, omml_to_tex(*e)));
      continue;
    }
    if (kind == InlineKind::MathPara) {
      // Each formula becomes a display node of its own; other children, such as properties, are
      // passed over.
      for (const auto& m : e->children)
        if (const Element* om = m.element(); om && named(om->name, "oMath"))
          b.push_node(RunFmt{}, ast::Math(ast::MathType::DisplayMath, omml_to_tex(*om)));
      continue;
    }
    if (kind == InlineKind::Link) {
      if (depth < kMaxInlineDepth) push_hyperlink(*e, b, depth + 1);
      continue;
    }

    RunFmt fmt;
    bool code = false;
    std::optional<SymbolFont> font;
    const Element* rpr = child_of(*e, "rPr");
    if (rpr) {
      const RunProps props = run_props(*rpr);
      code = props.code;
      // At most one name is added here, which lets build_nested() group by its short codes instead
      // of wrapper lists.
      if (props.custom) fmt.styles.push_back(*props.custom);
      fmt.flags = props.flags;
      font = props.font;
    }
    if (code) {
      // The empty format drops the run's flags and custom style, so a bold code run gives a bare
      // Code node.
      b.push_node(RunFmt{}, ast::Code(ast::Attr{}, code_run_text(*e)));
      continue;
    }
    for (const auto& m : e->children) {
      const Element* child = m.element();
      if (!child || child == rpr) continue;  // the properties were read above and make no content
      if (named(child->name, "AlternateContent")) {
        // The fallback alone is read, so the alternatives do not appear twice. Its children are
        // treated as if they stood directly in the run, with the same format and font.
        if (const Element* fallback = child_of(*child, "Fallback"))
          for (const auto& f : fallback->children)
            if (const Element* fe = f.element()) run_child(*fe, fmt, font, b);
        continue;
      }
      run_child(*child, fmt, font, b);
    }
  }
}

}  // namespace brenk_readers::docx
