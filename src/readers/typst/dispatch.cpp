// The Typst built-in function dispatcher: every call by name that no user function answers.
#include <algorithm>
#include <array>
#include <string_view>

#include "readers/typst/builtins.hpp"
#include "readers/typst/calc.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/symbols.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace dispatch_detail {

// Each value picks one case of the switch in Parser::call. Names that are handled alike share a
// value: `rect` and `circle` are both Shape, `grid` and `table` both Table. A new value needs its
// own case there, else a call to it falls through to the final none.
enum class Builtin : std::uint8_t {
  Text, Emph, Strong, Strike, Underline, Sub, Super, SmallCaps, Upper, Lower, Link, Cite, Ref,
  Footnote, Raw, Lorem, Datetime, H, Linebreak, Math, Heading, List, Enum, Terms, Quote, Figure,
  Image, Bibliography, Box, Align, Rotate, Block, Stack, Columns, Pagebreak, Line, Shape,
  PassThrough, Break, Keep, Par, Highlight, Layout, Nothing, Table, Header, Footer, Cell, Rule,
  Label, Regex, Str, Repr, Type, Int, Float, Range, Eval, Data,
};

// The name is the full dotted one, so `table.cell` is a row of its own and not a member looked up
// on `table`. The views point at string literals and stay valid for the whole run.
struct Row {
  std::string_view name;
  Builtin builtin;
};

// The size is part of the type: one row too many does not compile, and one too few leaves a last
// row with an empty name, which fails the order check below. So a new name means a new row in its
// sorted place and a higher count.
constexpr std::array<Row, 88> kBuiltins{{
    {"align", Builtin::Align},
    {"bibliography", Builtin::Bibliography},
    {"block", Builtin::Block},
    {"box", Builtin::Box},
    {"circle", Builtin::Shape},
    {"cite", Builtin::Cite},
    {"colbreak", Builtin::PassThrough},
    {"columns", Builtin::Columns},
    {"context", Builtin::Block},
    {"counter", Builtin::PassThrough},
    {"csv", Builtin::Data},
    {"curve", Builtin::Shape},
    {"datetime", Builtin::Datetime},
    {"ellipse", Builtin::Shape},
    {"emph", Builtin::Emph},
    {"enum", Builtin::Enum},
    {"eval", Builtin::Eval},
    {"figure", Builtin::Figure},
    {"float", Builtin::Float},
    {"footnote", Builtin::Footnote},
    {"grid", Builtin::Table},
    {"grid.cell", Builtin::Cell},
    {"grid.footer", Builtin::Footer},
    {"grid.header", Builtin::Header},
    {"grid.hline", Builtin::Rule},
    {"grid.vline", Builtin::Rule},
    {"h", Builtin::H},
    {"heading", Builtin::Heading},
    {"hide", Builtin::Nothing},
    {"highlight", Builtin::Highlight},
    {"image", Builtin::Image},
    {"int", Builtin::Int},
    {"json", Builtin::Data},
    {"label", Builtin::Label},
    {"layout", Builtin::Layout},
    {"line", Builtin::Line},
    {"linebreak", Builtin::Linebreak},
    {"link", Builtin::Link},
    {"list", Builtin::List},
    {"lorem", Builtin::Lorem},
    {"lower", Builtin::Lower},
    {"math", Builtin::Math},
    {"metadata", Builtin::PassThrough},
    {"move", Builtin::Keep},
    {"numbering", Builtin::PassThrough},
    {"outline", Builtin::PassThrough},
    {"overline", Builtin::Keep},
    {"pad", Builtin::PassThrough},
    {"pagebreak", Builtin::Pagebreak},
    {"par", Builtin::Par},
    {"parbreak", Builtin::Break},
    {"path", Builtin::Shape},
    {"place", Builtin::PassThrough},
    {"polygon", Builtin::Shape},
    {"quote", Builtin::Quote},
    {"range", Builtin::Range},
    {"raw", Builtin::Raw},
    {"read", Builtin::Data},
    {"rect", Builtin::Shape},
    {"ref", Builtin::Ref},
    {"regex", Builtin::Regex},
    {"repeat", Builtin::Keep},
    {"repr", Builtin::Repr},
    {"rotate", Builtin::Rotate},
    {"scale", Builtin::Keep},
    {"smallcaps", Builtin::SmallCaps},
    {"square", Builtin::Shape},
    {"stack", Builtin::Stack},
    {"str", Builtin::Str},
    {"strike", Builtin::Strike},
    {"strong", Builtin::Strong},
    {"sub", Builtin::Sub},
    {"super", Builtin::Super},
    {"table", Builtin::Table},
    {"table.cell", Builtin::Cell},
    {"table.footer", Builtin::Footer},
    {"table.header", Builtin::Header},
    {"table.hline", Builtin::Rule},
    {"table.vline", Builtin::Rule},
    {"terms", Builtin::Terms},
    {"text", Builtin::Text},
    {"toml", Builtin::Data},
    {"type", Builtin::Type},
    {"underline", Builtin::Underline},
    {"upper", Builtin::Upper},
    {"v", Builtin::Break},
    {"xml", Builtin::Data},
    {"yaml", Builtin::Data},
}};
// The order is by bytes, as the search compares: `line`, `linebreak`, `link`. Equal neighbours
// pass this check, and the search would then answer with the first of them, so a name is to be
// entered once.
static_assert(std::is_sorted(kBuiltins.begin(), kBuiltins.end(),
                             [](const Row& a, const Row& b) { return a.name < b.name; }),
              "the built-in names must stay sorted for the binary search");

// Exact match only. The search stops at the first row not less than the name, which may be a
// different one: `tables` stops at `terms`, and the comparison after it turns that into nothing. A
// name past `yaml` reaches the end, which has to be tested before the row is read.
std::optional<Builtin> find_builtin(std::string_view name) {
  auto it = std::lower_bound(kBuiltins.begin(), kBuiltins.end(), name,
                             [](const Row& row, std::string_view n) { return row.name < n; });
  if (it == kBuiltins.end() || it->name != name) return std::nullopt;
  return it->builtin;
}

Value one_inline(ast::Inline in) {
  ast::Inlines out;
  out.push_back(std::move(in));
  return Value::inlines(std::move(out));
}

Value one_block(ast::Block block) {
  ast::Blocks out;
  out.push_back(std::move(block));
  return Value::blocks(std::move(out));
}

// The symbol must not be null; Parser::call tests it first. The glyph is copied into a Str of its
// own.
Value glyph(const Symbol* symbol) { return one_inline(ast::Str{std::string(symbol->glyph)}); }

// The positional content the call was given, as blocks, else none: `place`, `pad` and the like
// keep their body and drop the layout request.
Value place_like(Args arguments) {
  ast::Blocks out;
  for (auto& a : arguments) {
    // Named arguments are settings such as `dx`, not content.
    if (a.name) continue;
    auto k = a.value.kind();
    // A string, length or number given by position is dropped too, so `v(1em)` comes out as none.
    // Break relies on that to tell spacing from content.
    if (k != Value::Kind::Blocks && k != Value::Kind::Inlines) continue;
    for (auto& b : Value::into_blocks(std::move(a.value))) out.push_back(std::move(b));
  }
  return out.empty() ? Value::none() : Value::blocks(std::move(out));
}

// The text area of Typst's default page (A4 less its margins), the size a `layout` function is
// given.
constexpr double kTextWidth = 453.54;
constexpr double kTextHeight = 700.16;

// What draws its body moved, scaled, repeated or overlined keeps the body as it is: block
// content as blocks, anything else as inlines.
Value keep_body(Args arguments) {
  // Only the position is looked up here; the argument stays in the list until one of the take
  // functions gets it. The position may be empty, so it is tested before it is used as an index.
  auto at = content_position(arguments);
  if (at && is_block_level(arguments[*at].value)) return Value::blocks(take_blocks(arguments, at));
  return Value::inlines(take_inlines(arguments, at));
}

// A function no one knows keeps only the block content it was given.
Value unknown_call(Args arguments) {
  ast::Blocks out;
  for (auto& a : arguments) {
    // Stricter than place_like: inline content is dropped here as well, and with no block content
    // left the call is none.
    if (a.name || a.value.kind() != Value::Kind::Blocks) continue;
    for (auto& b : Value::into_blocks(std::move(a.value))) out.push_back(std::move(b));
  }
  return out.empty() ? Value::none() : Value::blocks(std::move(out));
}

// A `Div` with the attributes and a body of blocks.
Value container_call(ast::Attr attr, ast::Blocks blocks) {
  return one_block(ast::Div{std::move(attr), std::move(blocks)});
}

// The node is built from the inlines of the first positional argument alone. Named arguments and
// later positional ones leave no trace in the result.
template <typename Node>
Value styled(Args& arguments) {
  return one_inline(Node{take_inlines(arguments, first_position(arguments))});
}

// A call without positional arguments gives the empty string, not an error, so `str()` is an empty
// text and `label()` a label with an empty name.
std::string first_text(const Args& arguments) {
  const Value* first = first_positional(arguments);
  return first ? Value::as_text(*first) : std::string();
}

}  // namespace dispatch_detail

// Answers a call in a fixed order: the table of built-ins, then `calc.` functions, then symbols,
// then unknown_call. A built-in therefore wins over a symbol of the same name. The arguments come
// by value because most cases move content out of them; whatever a case still needs from the list
// must be read before it is moved on.
Value Parser::call(const std::string& name, Args arguments) {
  using namespace dispatch_detail;
  // Every call pays one step before any lookup, unknown names included. Once the budget is spent
  // each further call is none, which lets runaway evaluation wind down without an error.
  if (!eval_budget::step()) return Value::none();
  auto builtin = find_builtin(name);
  if (!builtin) {
    std::string_view n(name);
    // A name with this prefix ends here and is never tried as a symbol. `calc.pow` is passed on as
    // `pow`. On a name shorter than the prefix substr gives what there is, so the comparison just
    // fails.
    if (n.substr(0, 5) == "calc.") return calc_call(name.substr(5), arguments);
    const Symbol* sym = nullptr;
    if (n.substr(0, 4) == "sym.") sym = symbol(n.substr(4));
    else if (n.substr(0, 5) == "math.") sym = symbol(n.substr(5));
    // Serves names without a prefix and also retries a prefixed name in full when its stripped
    // form was not found.
    if (!sym) sym = symbol(n);
    if (sym) return glyph(sym);
    return unknown_call(std::move(arguments));
  }
  // There is no default case, so a compiler that warns about switches can point out a Builtin
  // value left unhandled.
  switch (*builtin) {
    case Builtin::Text:
      // Block-level content is returned as blocks and never reaches text_call; the call's other
      // arguments are then unused.
      if (auto at = content_position(arguments); at && is_block_level(arguments[*at].value))
        return Value::blocks(take_blocks(arguments, at));
      return text_call(std::move(arguments));
    case Builtin::Emph: return styled<ast::Emph>(arguments);
    case Builtin::Strong: return styled<ast::Strong>(arguments);
    case Builtin::Strike: return styled<ast::Strikeout>(arguments);
    case Builtin::Underline: return styled<ast::Underline>(arguments);
    case Builtin::Sub: return styled<ast::Subscript>(arguments);
    case Builtin::Super: return styled<ast::Superscript>(arguments);
    case Builtin::SmallCaps: return styled<ast::SmallCaps>(arguments);
    case Builtin::Upper:
      return Value::inlines(map_text(take_inlines(arguments, first_position(arguments)), upper_text));
    case Builtin::Lower:
      return Value::inlines(map_text(take_inlines(arguments, first_position(arguments)), lower_text));
    case Builtin::Link: return link_call(std::move(arguments));
    case Builtin::Cite:
      return one_inline(citation(first_text(arguments), citation_mode(named(arguments, "form"))));
    case Builtin::Ref: {
      ast::Inlines supplement;
      // The first `supplement` wins. Its value is moved out, which leaves the positional argument
      // that first_text reads below untouched.
      for (auto& a : arguments)
        if (a.name && *a.name == "supplement") {
          supplement = Value::into_inlines(std::move(a.value));
          break;
        }
      return one_inline(reference(first_text(arguments), std::move(supplement)));
    }
    case Builtin::Footnote:
      return one_inline(ast::Note{take_blocks(arguments, first_position(arguments))});
    case Builtin::Raw: return raw_call(arguments);
    case Builtin::Lorem: {
      // The text is made before it is charged, since its length is the charge. When the bytes are
      // not there, it is thrown away and the call is none.
      std::string text = lorem(arguments);
      // Placeholder text is produced out of nothing: it counts against the value bytes.
      if (!eval_budget::charge_bytes(text.size())) return Value::none();
      auto chars = brenk_base::utf8::to_chars(text);
      return Value::inlines(text_inlines(std::u32string_view(chars.data(), chars.size())));
    }
    case Builtin::Datetime: return datetime(arguments);
    case Builtin::H: return spacing(arguments);
    case Builtin::Linebreak: return one_inline(ast::LineBreak{});
    case Builtin::Math: return one_inline(ast::Math(ast::MathType::InlineMath, ""));
    case Builtin::Heading: return heading_call(std::move(arguments));
    case Builtin::List: return one_block(ast::BulletList{item_bodies(std::move(arguments))});
    case Builtin::Enum: {
      // Read before the next line moves the arguments into the items.
      ast::ListAttributes attrs = enumeration_from(arguments, enumeration_);
      return one_block(ast::OrderedList{attrs, item_bodies(std::move(arguments))});
    }
    case Builtin::Terms: {
      ast::DefinitionList list;
      for (auto& [term, definitions] : term_entries(std::move(arguments)))
        list.items.push_back(ast::DefinitionItem{std::move(term), std::move(definitions)});
      return one_block(std::move(list));
    }
    case Builtin::Quote: return quote_call(std::move(arguments));
    case Builtin::Figure: return one_block(figure(std::move(arguments)));
    case Builtin::Image: return one_inline(image(std::move(arguments), base_directory_));
    case Builtin::Bibliography: {
      ast::Blocks out;
      // The heading appears only when there is a title. The empty Div with the id `refs` is added
      // either way and marks where the references belong; no entries are written here.
      if (auto title = bibliography_title(arguments)) {
        ast::Header h;
        h.level = 1;
        h.content = std::move(*title);
        out.push_back(std::move(h));
      }
      ast::Attr refs;
      refs.id = "refs";
      out.push_back(ast::Div{std::move(refs), {}});
      return Value::blocks(std::move(out));
    }
    case Builtin::Box: {
      ast::Attr attr;
      attr.classes.push_back("box");
      // Found in a statement of its own: the order in which function arguments are evaluated is
      // not fixed, so inside the wrap_body call the list could already have been moved away.
      // Align, Rotate and Highlight do the same.
      auto first = first_position(arguments);
      return wrap_body(std::move(arguments), std::move(attr), first);
    }
    case Builtin::Align: {
      ast::Attr attr;
      attr.attrs.emplace_back("align", alignment_name(arguments));
      // The first positional argument may be the alignment itself, as in `align(center, [x])`, so
      // the body is looked for by content and not taken as the first one. Rotate has the same need
      // for its angle.
      auto body = content_position(arguments);
      return wrap_body(std::move(arguments), std::move(attr), body);
    }
    case Builtin::Rotate: {
      ast::Attr attr;
      attr.classes.push_back("rotate");
      attr.attrs = rotation_angle(arguments);
      auto body = content_position(arguments);
      return wrap_body(std::move(arguments), std::move(attr), body);
    }
    case Builtin::Block: return Value::blocks(take_blocks(arguments, first_position(arguments)));
    case Builtin::Stack: {
      ast::Attr attr;
      attr.attrs.emplace_back("stack", stack_direction(arguments));
      ast::Blocks children;
      // Each positional child gets a Div of its own, so the children stay apart: `stack([a], [b])`
      // is one Div holding two. The direction is read above, before this loop empties the
      // arguments.
      for (auto& a : arguments)
        if (!a.name) children.push_back(ast::Div{ast::Attr{}, Value::into_blocks(std::move(a.value))});
      return container_call(std::move(attr), std::move(children));
    }
    case Builtin::Columns: {
      ast::Attr attr;
      attr.classes.push_back("columns-flow");
      attr.attrs.emplace_back("count", column_count(arguments));
      return container_call(std::move(attr), take_blocks(arguments, content_position(arguments)));
    }
    case Builtin::Pagebreak: {
      ast::Attr attr;
      attr.classes.push_back("page-break");
      attr.attrs.emplace_back("wrapper", "1");
      ast::Blocks rule;
      rule.push_back(ast::HorizontalRule{});
      return container_call(std::move(attr), std::move(rule));
    }
    case Builtin::Line: return one_block(ast::HorizontalRule{});
    case Builtin::Shape: {
      ast::Attr attr;
      // The class is the name as called, so `rect` and `circle` stay distinct in the output
      // although they share this case. Only names from the table get here.
      attr.classes.push_back(name);
      return container_call(std::move(attr), take_blocks(arguments, first_position(arguments)));
    }
    case Builtin::PassThrough: return place_like(std::move(arguments));
    case Builtin::Break: {
      // Vertical space ends a paragraph: content joined around it in code stays apart (a title
      // page's `text(title)`, `v(1em)`, `text(author)`). The empty block that says so goes
      // when the content becomes blocks.
      Value kept = place_like(std::move(arguments));
      // `v(1em)` holds no content, so it becomes an empty Plain; a call that was given content
      // returns that content instead.
      return kept.is_none() ? one_block(ast::Plain{}) : kept;
    }
    case Builtin::Keep: return keep_body(std::move(arguments));
    case Builtin::Par: return Value::blocks(take_blocks(arguments, content_position(arguments)));
    case Builtin::Highlight: {
      ast::Attr attr;
      attr.classes.push_back("mark");
      auto body = content_position(arguments);
      return wrap_body(std::move(arguments), std::move(attr), body);
    }
    case Builtin::Layout: {
      // The content a layout function gives for the page's text area.
      auto at = first_position(arguments);
      // Without a function there is nothing to call with a size, so the argument is kept as a
      // plain body.
      if (!at || arguments[*at].value.kind() != Value::Kind::Func) return keep_body(std::move(arguments));
      std::vector<std::pair<std::string, Value>> size;
      size.emplace_back("width", Value::number(kTextWidth, "pt"));
      size.emplace_back("height", Value::number(kTextHeight, "pt"));
      std::vector<Value> values;
      // The function gets one argument, a dictionary, so in `layout(size => ..)` the value of
      // `size.width` is 453.54pt whatever page the document sets up.
      values.emplace_back(typst::Dict{std::move(size)});
      return apply(arguments[*at].value, std::move(values));
    }
    case Builtin::Nothing: return Value::none();
    case Builtin::Table:
      return one_block(build_table(expand_alignment(std::move(arguments)), ast::Caption{}));
    // Parts of a table are not turned into content here. They keep their arguments as given,
    // tagged with their kind, because a header, cell or rule has a meaning only within the table
    // around it. `hline` and `vline` both become a Line.
    case Builtin::Header: return Value(TablePart{std::move(arguments), PartKind::Header});
    case Builtin::Footer: return Value(TablePart{std::move(arguments), PartKind::Footer});
    case Builtin::Cell: return Value(TablePart{std::move(arguments), PartKind::Cell});
    case Builtin::Rule: return Value(TablePart{std::move(arguments), PartKind::Line});
    case Builtin::Label: return Value(typst::Label{first_text(arguments)});
    case Builtin::Regex: return Value(typst::Regex{first_text(arguments)});
    case Builtin::Str: return Value::text(first_text(arguments));
    case Builtin::Repr: {
      const Value* first = first_positional(arguments);
      return Value::text(first ? value_repr(*first) : std::string());
    }
    case Builtin::Type: {
      const Value* first = first_positional(arguments);
      // Called with nothing, `type` answers `none`, while `repr` above answers an empty text.
      return Value::text(first ? type_name(*first) : "none");
    }
    case Builtin::Int: {
      const Value* first = first_positional(arguments);
      // A missing argument and one that number_of cannot read end the same way: `int` gives 0 and
      // `float` below gives 0.0, never none.
      auto n = first ? number_of(*first) : std::nullopt;
      return n ? Value(Integer::from_f64(*n)) : Value::integer(0);
    }
    case Builtin::Float: {
      const Value* first = first_positional(arguments);
      auto n = first ? number_of(*first) : std::nullopt;
      return Value::number(n.value_or(0.0));
    }
    case Builtin::Range: return Value(typst::Array{range_values(arguments)});
    case Builtin::Eval: return eval_call(arguments);
    // The name goes along because `csv`, `json`, `read` and the other data functions share this
    // one case.
    case Builtin::Data: return data_call(name, arguments);
  }
  // Each case above returns, so only a Builtin value without a case would get here.
  return Value::none();
}

}  // namespace brenk_readers::typst
