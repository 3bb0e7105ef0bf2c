// From tokens to the template tree: standalone control lines and the nesting of blocks.
#include "template/engine/detail.hpp"

namespace brenk_template::detail {

namespace parse_detail {

// Parsing and rendering recurse once per level of `if`/`for` nesting; no real template comes
// near this, and it keeps hostile templates far from the end of the stack.
constexpr int kMaxNesting = 128;

// A newline does not count as blank; forward_blank looks for it separately as the end of the line.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool all_blank(std::string_view s) {
  for (char c : s)
    if (!is_blank(c)) return false;
  return true;
}

const std::string* text_of(const Token& t) {
  if (auto* x = std::get_if<TextTok>(&t)) return &x->text;
  return nullptr;
}

// Recursive descent over the tokens with one shared cursor, `pos_`. sequence() reads siblings and
// stops in front of a directive it cannot start a node with; build_if and build_for then decide
// whether to consume that token or fail. Texts and expressions are moved out, so a token list can
// be built from only once.
class Builder {
 public:
  explicit Builder(std::vector<Token>& tokens) : tokens_(tokens) {}

  bool at_end() const { return pos_ >= tokens_.size(); }

  Nodes sequence(int depth) {
    Nodes nodes;
    while (!at_end()) {
      Token& t = tokens_[pos_];
      if (auto* x = std::get_if<TextTok>(&t)) {
        nodes.push_back(Node{TextNode{std::move(x->text)}});
      } else if (auto* v = std::get_if<VarTok>(&t)) {
        nodes.push_back(Node{VarNode{std::move(v->expr)}});
      } else if (auto* p = std::get_if<PartialTok>(&t)) {
        nodes.push_back(Node{PartialNode{std::move(p->name), std::move(p->expr),
                                         std::move(p->separator)}});
      } else if (auto* c = std::get_if<IfTok>(&t)) {
        enter(depth);
        ++pos_;
        nodes.push_back(Node{build_if(std::move(c->expr), depth + 1)});
        // The block builder has already stepped past its closing directive; falling through to the
        // increment below would lose the token after the block.
        continue;
      } else if (auto* f = std::get_if<ForTok>(&t)) {
        enter(depth);
        ++pos_;
        nodes.push_back(Node{build_for(std::move(f->expr), depth + 1)});
        continue;
      } else {
        return nodes;  // a middle or closing directive ends the sequence
      }
      ++pos_;
    }
    return nodes;
  }

 private:
  static void enter(int depth) {
    // The top level is depth 0, so blocks opened at depths 0 to 127 pass and a 129th level, opened
    // at depth 128, fails.
    if (depth >= kMaxNesting)
      fail("`if` and `for` blocks nested more than " + std::to_string(kMaxNesting) + " levels deep");
  }

  IfNode build_if(Expr expr, int depth) {
    IfNode node;
    // Every branch body is read at this same depth, so a long `elseif` chain does not use up
    // nesting levels.
    node.branches.emplace_back(std::move(expr), sequence(depth));
    while (true) {
      if (at_end()) break;
      Token& t = tokens_[pos_];
      if (auto* e = std::get_if<ElseIfTok>(&t)) {
        ++pos_;
        Expr cond = std::move(e->expr);
        node.branches.emplace_back(std::move(cond), sequence(depth));
        continue;
      }
      if (std::holds_alternative<EndIfTok>(t)) {
        ++pos_;
        return node;
      }
      if (std::holds_alternative<ElseTok>(t)) {
        ++pos_;
        node.otherwise = sequence(depth);
        if (!at_end() && std::holds_alternative<EndIfTok>(tokens_[pos_])) {
          ++pos_;
          return node;
        }
        fail("expected `endif`");
      }
      break;  // `sep`, `endfor`
    }
    fail("unterminated `if` (missing `endif`)");
  }

  ForNode build_for(Expr expr, int depth) {
    ForNode node;
    // The name is copied before expr is moved away below. A path `items` binds `items`; a path
    // `a.b` binds nothing.
    if (expr.path.size() == 1) node.binding = expr.path[0];
    node.expr = std::move(expr);
    node.body = sequence(depth);
    if (!at_end()) {
      const Token& t = tokens_[pos_];
      if (std::holds_alternative<EndForTok>(t)) {
        ++pos_;
        return node;
      }
      if (std::holds_alternative<SepTok>(t)) {
        ++pos_;
        node.separator = sequence(depth);
        if (!at_end() && std::holds_alternative<EndForTok>(tokens_[pos_])) {
          ++pos_;
          return node;
        }
        fail("expected `endfor`");
      }
    }
    fail("unterminated `for` (missing `endfor`)");
  }

  std::vector<Token>& tokens_;
  std::size_t pos_ = 0;
};

}  // namespace parse_detail

// Looks only at the token after i: a text must be blank up to its first newline, or blank
// throughout when it is the last token. Spaces followed by another directive do not pass, since
// the line goes on.
bool forward_blank(const std::vector<Token>& tokens, std::size_t i) {
  if (i + 1 >= tokens.size()) return true;
  const std::string* next = parse_detail::text_of(tokens[i + 1]);
  if (!next) return false;
  auto lf = next->find('\n');
  if (lf != std::string::npos) return parse_detail::all_blank(std::string_view(*next).substr(0, lf));
  return i + 2 == tokens.size() && parse_detail::all_blank(*next);
}

void trim_standalone(std::vector<Token>& tokens) {
  std::vector<bool> standalone(tokens.size(), false);
  // One flag per open block: whether its opening directive ended its line. Middle and closing
  // directives need that flag as well as a blank rest of line, so a block opened inline keeps its
  // line breaks.
  std::vector<bool> stack;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (std::holds_alternative<IfTok>(t) || std::holds_alternative<ForTok>(t)) {
      bool f = forward_blank(tokens, i);
      stack.push_back(f);
      standalone[i] = f;
    } else if (std::holds_alternative<ElseIfTok>(t) || std::holds_alternative<ElseTok>(t) ||
               std::holds_alternative<SepTok>(t)) {
      standalone[i] = !stack.empty() && stack.back() && forward_blank(tokens, i);
    } else if (std::holds_alternative<EndIfTok>(t) || std::holds_alternative<EndForTok>(t)) {
      bool top = false;
      if (!stack.empty()) {
        top = stack.back();
        stack.pop_back();
      }
      standalone[i] = top && forward_blank(tokens, i);
    }
  }
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!standalone[i]) continue;
    if (auto* x = std::get_if<TextTok>(&tokens[i + 1])) {
      auto lf = x->text.find('\n');
      // Drops the blank rest of the line with its newline, so two spaces, a newline and `abc`
      // leave `abc`. Without a newline the whole text was blank and goes.
      x->text.erase(0, lf == std::string::npos ? std::string::npos : lf + 1);
    }
  }
}

}  // namespace brenk_template::detail

namespace brenk_template::node {

Result<Template> Template::parse(std::string_view text) {
  try {
    // Trimming comes before building, which empties the text tokens. The tokens must outlive the
    // builder, which holds a reference to them.
    auto tokens = detail::lex(text);
    detail::trim_standalone(tokens);
    detail::parse_detail::Builder builder(tokens);
    Template t;
    t.nodes = builder.sequence(0);
    // No block is open at the top level, so a stray `endif` or `else` stops sequence() early and
    // is caught here.
    if (!builder.at_end()) detail::fail("unexpected control directive");
    return t;
  } catch (detail::Failure& f) {
    return std::move(f.error);
  }
}

}  // namespace brenk_template::node
