// Inlines: markup, links, citations and notes as fill pieces.
#include <optional>
#include <type_traits>
#include <utility>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/plain_text.hpp"
#include "writers/common/uri.hpp"
#include "writers/org/state.hpp"

namespace brenk_writers::org {

namespace {

void append_str_text(std::string& out, std::string_view text) {
  // The en dash, the em dash and the ellipsis all start with the byte E2: text without it is
  // copied whole, and text with it is copied a run at a time between them.
  std::size_t at = text.find('\xE2');
  if (at == std::string_view::npos) {
    out += text;
    return;
  }
  std::size_t from = 0;
  while (at != std::string_view::npos) {
    out.append(text, from, at - from);
    std::string_view rest = text.substr(at);
    if (rest.starts_with("\u2013")) {
      out += "--";
      from = at + 3;
    } else if (rest.starts_with("\u2014")) {
      out += "---";
      from = at + 3;
    } else if (rest.starts_with("\u2026")) {
      out += "...";
      from = at + 3;
    } else {
      out.push_back(text[at]);
      from = at + 1;
    }
    at = text.find('\xE2', from);
  }
  out.append(text, from);
}

std::string str_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_str_text(out, text);
  return out;
}

// A description may not hold "]]", which would end the link: a zero-width space parts them.
std::string description_text(std::string text) {
  std::size_t pos = 0;
  while ((pos = text.find("]]", pos)) != std::string::npos) {
    text.insert(pos + 1, "\u200b");
    pos += 4;
  }
  return text;
}

}  // namespace

std::string org_path(std::string_view url) {
  std::string path;
  if (url.empty()) return path;
  bool keep = url[0] == '#' || url[0] == '/' || url.compare(0, 2, "./") == 0 || url.compare(0, 3, "../") == 0;
  if (!keep) {
    auto colon = url.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      keep = true;
      for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.'))
          keep = false;
      }
    }
  }
  if (!keep) path = "file:";
  // Brackets would end the link: Org reads them back from backslash escapes.
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    // A backslash is doubled only where Org would take it for an escape: before a bracket or
    // at the end.
    bool escapes = c == '[' || c == ']' ||
                   (c == '\\' && (i + 1 == url.size() || url[i + 1] == '[' || url[i + 1] == ']'));
    if (escapes) path.push_back('\\');
    path.push_back(c == '\n' || c == '\r' ? ' ' : c);
  }
  return path;
}

std::string image(const ast::Target& target) { return "[[" + org_path(target.url) + "]]"; }

std::string State::flat(const ast::Inlines& inlines) {
  std::string out;
  flat_into(out, inlines);
  return out;
}

namespace {

// The marks around emphasis-like inlines, whose content is written flat between them.
std::optional<std::pair<std::string_view, std::string_view>> marks(const ast::Inline& in) {
  using Marks = std::pair<std::string_view, std::string_view>;
  if (in.is<ast::Emph>()) return Marks{"/", "/"};
  if (in.is<ast::Underline>()) return Marks{"_", "_"};
  if (in.is<ast::Strong>()) return Marks{"*", "*"};
  if (in.is<ast::Strikeout>()) return Marks{"+", "+"};
  if (in.is<ast::Superscript>()) return Marks{"^{", "}"};
  if (in.is<ast::Subscript>()) return Marks{"_{", "}"};
  return std::nullopt;
}

const ast::Inlines* styled_content(const ast::Inline& in) {
  return std::visit(
      [](const auto& x) -> const ast::Inlines* {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Span>)
          return &x.content;
        return nullptr;
      },
      in.v);
}

}  // namespace

// Nested emphasis is written straight into one string: the text of an inner one is never
// copied into each one around it.
void State::flat_into(std::string& out, const ast::Inlines& inlines) {
  for (const ast::Inline& i : inlines) {
    // Words and blanks nest nothing: written without the check of the stack left.
    if (const auto* s = i.get_if<ast::Str>()) {
      append_str_text(out, s->text);
      continue;
    }
    if (i.is<ast::Space>() || i.is<ast::SoftBreak>()) {
      out.push_back(' ');
      continue;
    }
    brenk_base::stack::grow([&] {
      if (const ast::Inlines* content = styled_content(i)) {
        auto m = marks(i);
        if (m) out += m->first;
        flat_into(out, *content);
        if (m) out += m->second;
        return;
      }
      Pieces p;
      piece(i, p);
      for (const Piece& x : p) {
        if (x.kind == Piece::Kind::Text)
          out += x.content;
        else if (x.kind == Piece::Kind::LineBreak)
          out.push_back('\n');
        else
          out.push_back(' ');
      }
    });
  }
}

std::string State::caption_line(const ast::Blocks& blocks) {
  ast::Inlines all;
  bool first = true;
  for (const ast::Block& b : blocks) {
    const ast::Inlines* inl = nullptr;
    if (const auto* p = b.get_if<ast::Plain>()) inl = &p->content;
    if (const auto* p = b.get_if<ast::Para>()) inl = &p->content;
    if (!inl) continue;
    if (!first) all.push_back(ast::LineBreak{});
    first = false;
    all.insert(all.end(), inl->begin(), inl->end());
  }
  return flat(all);
}

std::string State::citation_item(const ast::Citation& c) {
  std::string out = flat(c.prefix);
  if (!out.empty()) out.push_back(' ');
  out += "@" + one_line(c.id);
  std::string suffix = flat(c.suffix);
  if (!suffix.empty() && suffix[0] == ',') suffix.erase(0, 1);
  out += suffix;
  return out;
}

std::string State::note(const ast::Note& n) {
  std::size_t number = notes.size() + 1;
  notes.emplace_back();
  std::string label = "[fn:" + std::to_string(number) + "]";
  std::size_t l = label.size();
  // The definition stands after the body: quotes in it nest in no quote of the text.
  std::int64_t quotes = quote_height_seen;
  std::string body = blocks(n.content, columns > l + 1 ? columns - (l + 1) : 0, false);
  quote_height_seen = quotes;
  // Only a paragraph may share the label's line: a block, list or table there would not start
  // a line and would read as text.
  bool text_first = !n.content.empty() && (n.content[0].is<ast::Plain>() || n.content[0].is<ast::Para>());
  std::string rest(l + 1, ' ');
  std::string def = body.empty() ? label
                    : text_first ? indent(body, label + " ", rest)
                                 : label + "\n" + indent(body, rest, rest);
  if (number - 1 < notes.size()) notes[number - 1] = std::move(def);
  return label;
}

void State::piece(const ast::Inline& in, Pieces& out) {
  // Words and blanks, most of the inlines, nest nothing: written without the check of the
  // stack left and the visit.
  if (const auto* s = in.get_if<ast::Str>()) {
    Piece& word = out.emplace_back();
    word.kind = Piece::Kind::Text;
    append_str_text(word.content, s->text);
    return;
  }
  if (in.is<ast::Space>()) {
    out.push_back(Piece::space());
    return;
  }
  if (in.is<ast::SoftBreak>()) {
    out.push_back(Piece::soft_break());
    return;
  }
  brenk_base::stack::grow([&] {
    std::visit(
        ast::overloaded{
            [&](const ast::Str& s) { out.push_back(Piece::text(str_text(s.text))); },
            [&](const ast::Emph& x) { out.push_back(Piece::text("/" + flat(x.content) + "/")); },
            [&](const ast::Underline& x) { out.push_back(Piece::text("_" + flat(x.content) + "_")); },
            [&](const ast::Strong& x) { out.push_back(Piece::text("*" + flat(x.content) + "*")); },
            [&](const ast::Strikeout& x) { out.push_back(Piece::text("+" + flat(x.content) + "+")); },
            [&](const ast::Superscript& x) { out.push_back(Piece::text("^{" + flat(x.content) + "}")); },
            [&](const ast::Subscript& x) { out.push_back(Piece::text("_{" + flat(x.content) + "}")); },
            [&](const ast::SmallCaps& x) {
              for (const ast::Inline& i : x.content) piece(i, out);
            },
            [&](const ast::Span& x) {
              for (const ast::Inline& i : x.content) piece(i, out);
            },
            [&](const ast::Quoted& x) {
              bool single = x.quote_type == ast::QuoteType::SingleQuote;
              out.push_back(Piece::text(smart ? (single ? "'" : "\"") : (single ? "\u2018" : "\u201C")));
              for (const ast::Inline& i : x.content) piece(i, out);
              out.push_back(Piece::text(smart ? (single ? "'" : "\"") : (single ? "\u2019" : "\u201D")));
            },
            [&](const ast::Cite& x) {
              if (!citations) {
                for (const ast::Inline& i : x.content) piece(i, out);
                return;
              }
              std::string style;
              if (!x.citations().empty()) {
                if (x.citations()[0].mode == ast::CitationMode::AuthorInText) style = "/t";
                if (x.citations()[0].mode == ast::CitationMode::SuppressAuthor) style = "/na";
              }
              std::string text = "[cite" + style + ":";
              for (std::size_t i = 0; i < x.citations().size(); ++i) {
                if (i) text += "; ";
                text += citation_item(x.citations()[i]);
              }
              text += "]";
              out.push_back(Piece::text(std::move(text)));
            },
            [&](const ast::Code& c) { out.push_back(Piece::text("=" + c.text() + "=")); },
            [&](const ast::Space&) { out.push_back(Piece::space()); },
            [&](const ast::SoftBreak&) { out.push_back(Piece::soft_break()); },
            [&](const ast::LineBreak&) {
              out.push_back(Piece::text("\\\\"));
              out.push_back(Piece::line_break());
            },
            [&](const ast::Math& m) {
              bool display = m.math_type() == ast::MathType::DisplayMath;
              out.push_back(Piece::text((display ? "\\[" : "\\(") + m.text() + (display ? "\\]" : "\\)")));
            },
            [&](const ast::RawInline& r) {
              std::string f = lower_format(r.format());
              if (f == "org" || f == "latex" || f == "tex") out.push_back(Piece::text(r.text()));
            },
            [&](const ast::Link& l) {
              const std::string& url = l.target().url;
              if (l.content.size() == 1 && l.content[0].is<ast::Image>()) {
                out.push_back(Piece::text("[[" + org_path(url) + "][" + image(l.content[0].as<ast::Image>().target()) + "]]"));
                return;
              }
              // Org has no links inside links: an inner one is written as its text.
              if (in_link) {
                for (const ast::Inline& i : l.content) piece(i, out);
                return;
              }
              std::string label = common::plain_text_upto(l.content, url.size());
              if (common::uri::label_matches_url(label, url)) {
                out.push_back(Piece::text("[[" + org_path(label) + "]]"));
                return;
              }
              ++in_link;
              std::string description = description_text(flat(l.content));
              --in_link;
              out.push_back(Piece::text("[[" + org_path(url) + "][" + description + "]]"));
            },
            [&](const ast::Image& im) { out.push_back(Piece::text(image(im.target()))); },
            [&](const ast::Note& n) { out.push_back(Piece::text(note(n))); },
        },
        in.v);
  });
}

}  // namespace brenk_writers::org
