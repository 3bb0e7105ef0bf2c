// Brackets: links, images, note references, bracketed spans, citation groups, inline notes.
#include <algorithm>

#include "base/stack/segment.hpp"

#include "readers/commonmark/inline_parser.hpp"
#include "readers/note_copies.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

bool blank_lf(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Open brackets past which a new one is checked for a closing bracket after it at all.
constexpr std::size_t kLooseBrackets = 16;

}  // namespace

void InlineParser::open_bracket(bool image) {
  const std::size_t start = pos_;
  pos_ += image ? 2 : 1;
  // With no "]" after it the bracket can never close: it is text from the start, as it would
  // end up, and takes no room on the bracket stack; so are the open brackets after the last
  // "]", which become the text they would end as. Asked once brackets pile up, and from then
  // on (the last "]" is known).
  if (last_bracket_ || brackets_.size() >= kLooseBrackets) {
    auto last = last_of(']', last_bracket_);
    while (!brackets_.empty()) {
      const auto& d = std::get<DelimNode>(nodes_[brackets_.back()]);
      if (last && *last >= d.position) break;
      literalize_bracket(brackets_.back());
      brackets_.pop_back();
    }
    if (!last || *last < pos_) {
      push_str(text_.substr(start, pos_ - start));
      return;
    }
  }
  brackets_.push_back(nodes_.size());
  DelimNode d;
  d.count = 1;
  d.position = pos_;
  d.note_mark = env_.citation_count ? *env_.citation_count : 0;
  d.ch = '[';
  d.can_open = true;
  d.image = image;
  d.active = true;
  d.link_epoch = links_built_;
  ++delims_pushed_;
  nodes_.emplace_back(d);
}

void InlineParser::drop_brackets_from(std::size_t node_index) {
  while (!brackets_.empty() && brackets_.back() >= node_index) brackets_.pop_back();
}

Nodes InlineParser::take_content(std::size_t opener) {
  Nodes content;
  content.reserve(nodes_.size() - opener);
  for (std::size_t k = opener + 1; k < nodes_.size(); ++k) content.push_back(std::move(nodes_[k]));
  nodes_.resize(opener);
  return content;
}

ast::Inlines InlineParser::finish_content(std::size_t opener) {
  ast::Inlines out;
  if (is_on(Extension::mark)) {
    out = finish_nodes(take_content(opener), ext_, md_);
  } else {
    // Paired and collapsed where the nodes lie, without a list of their own.
    process_emphasis_from(nodes_, opener + 1, ext_, md_);
    collapse_into(out, nodes_, opener + 1, nodes_.size());
    nodes_.resize(opener);
  }
  return out;
}

void InlineParser::literalize_bracket(std::size_t index) {
  if (index >= nodes_.size()) return;
  if (auto* d = std::get_if<DelimNode>(&nodes_[index]); d && d->ch == '[') {
    // The bracket's own bytes, just before where its content starts.
    const std::size_t len = d->image ? 2 : 1;
    nodes_[index] = TextNode::slice(text_.substr(d->position - len, len));
  }
}

void InlineParser::literal_close() {
  std::size_t op = brackets_.back();
  brackets_.pop_back();
  literalize_bracket(op);
  push_text(']');
}

std::optional<ScannedAttr> InlineParser::attr_blocks_at(std::size_t at) {
  if (at >= text_.size() || text_[at] != '{' || scan_allowance_ == 0) return std::nullopt;
  auto brace = last_of('}', last_brace_);
  if (!brace || *brace < at) return std::nullopt;
  // Charge what the scan read, failed or not, so that long unclosed groups stay linear.
  std::size_t reach = at;
  auto r = scan_attr_blocks(text_, at, reach);
  std::uint64_t read = reach - at;
  scan_allowance_ = read >= scan_allowance_ ? 0 : scan_allowance_ - read;
  return r;
}

bool InlineParser::own_label_affordable(std::string_view content) {
  // Nested brackets would normalise the same text again at every level: the bytes spent on
  // own-text labels come out of the scan allowance, which no ordinary text exhausts.
  if (content.size() > kMaxOwnLabel || content.size() > scan_allowance_) return false;
  scan_allowance_ -= content.size();
  return true;
}

void InlineParser::close_bracket() {
  ++pos_;
  if (brackets_.empty()) {
    push_text(']');
    return;
  }
  const std::size_t op = brackets_.back();
  const DelimNode d = std::get<DelimNode>(nodes_[op]);
  const bool image = d.image;
  const std::size_t close_at = pos_ - 1;
  std::string_view content = text_.substr(d.position, close_at - d.position);
  const bool spans = is_on(Extension::bracketed_spans);
  const bool cites = is_on(Extension::citations);

  if (!opener_active(d)) {
    if (!image && spans && try_span(op)) return;
    if (cites && try_citation_group(op, image)) return;
    literal_close();
    return;
  }
  // A note reference opens with "[^": other brackets go on without a call.
  if (content.size() >= 2 && content[0] == '^' && is_on(Extension::footnotes) && try_footnote(op)) return;

  if (pos_ < text_.size() && text_[pos_] == '(' && scan_allowance_ > 0) {
    // Failed scans are charged for what they read, so unclosed titles stay linear.
    std::size_t reach = pos_;
    auto t = md_ ? scan_markdown_inline_target(text_, pos_, reach)
                 : scan_inline_target(text_, pos_, reach);
    std::uint64_t read = reach - pos_;
    scan_allowance_ = read >= scan_allowance_ ? 0 : scan_allowance_ - read;
    if (t) {
      finish_link(op, image, std::move(t->target), t->end);
      return;
    }
  }

  // Only now are the definitions looked at: a text of inline links needs none.
  const bool have_refs = env_.has_link_targets();
  std::size_t p = pos_;
  if (is_on(Extension::spaced_reference_links)) {
    while (p < text_.size() && blank_lf(text_[p])) ++p;
  }
  if (auto label = scan_following_label(text_, p)) {
    std::optional<std::string> key;
    if (label->text.empty()) {
      if (have_refs && own_label_affordable(content)) key = normalize_label(content);
    } else if (have_refs) {
      key = normalize_label(label->text);
    }
    if (have_refs && key) {
      if (const LinkDef* def = env_.find_link_def(*key)) {
        finish_link(op, image, ast::Target{def->destination, def->title}, label->end);
        return;
      }
      if (const std::string* id = env_.find_heading_target(*key)) {
        finish_link(op, image, heading_target(*id), label->end);
        return;
      }
    }
    literal_close();
    return;
  }
  if (!image && spans && try_span(op)) return;
  if (have_refs && own_label_affordable(content)) {
    const std::string key = normalize_label(content);
    if (const LinkDef* def = env_.find_link_def(key)) {
      finish_link(op, image, ast::Target{def->destination, def->title}, pos_);
      return;
    }
    if (const std::string* id = env_.find_heading_target(key)) {
      finish_link(op, image, heading_target(*id), pos_);
      return;
    }
  }
  if (cites && try_citation_group(op, image)) return;
  literal_close();
}

bool InlineParser::try_footnote(std::size_t op) {
  const auto& d = std::get<DelimNode>(nodes_[op]);
  std::string_view content = text_.substr(d.position, pos_ - 1 - d.position);
  if (content.size() < 2 || content[0] != '^') return false;
  std::string_view rest = content.substr(1);
  if (rest.find_first_of("[]") != std::string_view::npos) return false;
  if (!env_.note_labels) return false;
  std::string label = normalize_label(rest);
  if (!env_.note_labels->count(label)) return false;
  const bool image = d.image;
  ast::Inline made;
  if (env_.in_note) {
    made = ast::Str{""};
  } else {
    static const ast::Blocks kNoBlocks;
    const ast::Blocks* blocks = &kNoBlocks;
    if (env_.notes) {
      auto it = env_.notes->find(label);
      if (it != env_.notes->end()) blocks = &it->second;
    }
    if (env_.note_copy_allowance) {
      // Every reference holds its own copy of the note: cap the total copied so that notes
      // referenced many times cannot blow the document up. Past the cap the reference stays
      // literal text.
      if (!note_copies::charge_copy(*env_.note_copy_allowance, *blocks)) return false;
    }
    made = ast::Note{*blocks};
  }
  nodes_.resize(op);
  drop_brackets_from(op);
  if (image) push_text('!');
  push_inline(std::move(made));
  return true;
}

bool InlineParser::try_span(std::size_t op) {
  if (!brace_at(pos_)) return false;
  auto attr = attr_blocks_at(pos_);
  if (!attr) return false;
  brackets_.pop_back();
  pos_ = attr->end;
  ast::Inlines content = finish_content(op);
  drop_brackets_from(op);
  push_inline(span_inline(std::move(attr->attr), std::move(content)));
  return true;
}

void InlineParser::finish_link(std::size_t op, bool image, ast::Target target, std::size_t end) {
  const std::size_t from = pos_;
  brackets_.pop_back();
  pos_ = end;
  ast::Attr attr;
  if (brace_at(pos_) && (is_on(Extension::link_attributes) || is_on(Extension::attributes))) {
    if (auto a = attr_blocks_at(pos_)) {
      attr = std::move(a->attr);
      pos_ = a->end;
    }
  }
  if (is_on(Extension::autolink_bare_uris)) {
    link_spent_marks_ += count_bare_link_marks(text_, from, pos_);
  }
  if (md_) escape_uri_in_place(target.url);
  ast::Inlines inl = finish_content(op);
  drop_brackets_from(op);
  if (image) {
    push_inline(ast::Image{std::move(attr), std::move(inl), std::move(target)});
  } else {
    push_inline(ast::Link{std::move(attr), std::move(inl), std::move(target)});
    ++links_built_;
  }
}

void InlineParser::emit_citation(std::size_t op, bool image, std::vector<ast::Citation> cites,
                                 ast::Inlines content) {
  nodes_.resize(op);
  drop_brackets_from(op);
  if (image) push_text('!');
  push_inline(ast::Cite{std::move(cites), std::move(content)});
}

bool InlineParser::try_citation_group(std::size_t op, bool image) {
  const auto& d = std::get<DelimNode>(nodes_[op]);
  std::string_view content = text_.substr(d.position, pos_ - 1 - d.position);
  auto group = bracketed_citation(content, d.note_mark);
  if (!group) return false;
  emit_citation(op, image, std::move(group->citations), std::move(group->inlines));
  return true;
}

std::optional<std::size_t> InlineParser::note_close(std::size_t open) {
  if (!memos().bracket_match_built) {
    // Matched pairs only, in the order of their "[": a text of brackets that never close keeps
    // no table.
    memos().bracket_match_built = true;
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      char c = text_[i];
      if (c == '\\') { ++i; continue; }
      if (c == '[') stack.push_back(i);
      else if (c == ']' && !stack.empty()) {
        memos().bracket_match.emplace_back(stack.back(), i);
        stack.pop_back();
      }
    }
    std::sort(memos().bracket_match.begin(), memos().bracket_match.end());
  }
  auto it = std::lower_bound(memos().bracket_match.begin(), memos().bracket_match.end(),
                             std::pair<std::size_t, std::size_t>(open, 0));
  if (it == memos().bracket_match.end() || it->first != open) return std::nullopt;
  return it->second;
}

bool InlineParser::inline_note() {
  if (depth_ >= kMaxNestedParse) return false;
  if (auto last = last_of(']', last_bracket_); !last || *last < pos_ + 2) return false;
  auto close = note_close(pos_ + 1);
  if (!close) return false;
  std::string_view inner = text_.substr(pos_ + 2, *close - pos_ - 2);
  ast::Inlines content = parse_inlines_shared(inner, env_, cache_, depth_ + 1);
  pos_ = *close + 1;
  ast::Blocks blocks;
  blocks.emplace_back(ast::Para{std::move(content)});
  push_inline(ast::Note{std::move(blocks)});
  return true;
}

}  // namespace brenk_readers::commonmark::inlines
