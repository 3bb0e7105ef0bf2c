/*
 * Splits one piece of raw HTML into tokens in a single pass from left to right and appends them to
 * the caller's vector. The loop in run() jumps from "<" to "<", lets markup() push a token for
 * what starts there, and then puts the text before it in front. start_tag() raises a flag for
 * raw-text elements, on which run() hands the position to raw_text_content(). Each token's source
 * is a view into the input, so the HTML has to outlive the tokens. A Tokenizer serves one run(),
 * as no_more_tags_ is not reset.
 */
#include "writers/html/raw_xml/tokens.hpp"

#include "base/text/entities.hpp"
#include "writers/html/raw_xml/vocabulary.hpp"

namespace brenk_writers::html::raw_xml::detail {

namespace {

class Tokenizer {
 public:
  Tokenizer(std::vector<Token>& out, std::uint32_t piece) : out_(out), piece_(piece) {}

  void run(std::string_view s) {
    s_ = s;
    last_gt_ = s_.rfind('>');
    std::size_t i = 0;
    std::size_t text_start = 0;
    auto flush_text = [&](std::size_t upto) {
      if (upto > text_start) {
        Token t;
        t.kind = Tok::Text;
        t.piece = piece_;
        t.source = s_.substr(text_start, upto - text_start);
        t.text = brenk_base::entities::decode_html(t.source, false);
        out_.push_back(std::move(t));
      }
    };
    while (i < s_.size()) {
      std::size_t lt = s_.find('<', i);
      if (lt == std::string_view::npos) break;
      std::size_t next = markup(lt);
      if (next == lt) {
        // text_start stays where it is, so a refused "<" joins the text around it: "a < b <i>"
        // gives one Text token "a < b " and then the start tag.
        i = lt + 1;
        continue;
      }
      // markup() appended its token; the text before it goes first.
      Token tok = std::move(out_.back());
      out_.pop_back();
      flush_text(lt);
      bool has_token = tok.kind != Tok::Opaque;  // Opaque marks markup that is left out
      if (has_token) out_.push_back(std::move(tok));
      // Only a successful start_tag() sets the flag, and its token is a Start that has just been
      // pushed back, so out_.back() is the raw-text element itself.
      if (raw_text_) {
        raw_text_ = false;
        const std::string name = out_.back().lname;  // pushing moves the tokens
        next = raw_text_content(next, name);
      }
      i = text_start = next;
    }
    flush_text(s_.size());
  }

 private:
  std::vector<Token>& out_;
  std::uint32_t piece_;
  std::string_view s_;
  bool raw_text_ = false;
  // No tag can start after a failed one that ran to the end of the text, nor after the last
  // ">": each "<" is then text at once, and no scan is repeated over the rest.
  std::size_t last_gt_ = std::string_view::npos;
  // Stops tags only: markup() tests for comments, declarations and "<?" before it asks
  // tag_possible().
  bool no_more_tags_ = false;

  bool tag_possible(std::size_t lt) const {
    return !no_more_tags_ && last_gt_ != std::string_view::npos && lt < last_gt_;
  }

  // The reference is good until the next token is pushed, which may move the vector's storage.
  Token& push(Tok kind, std::size_t from, std::size_t to) {
    Token t;
    t.kind = kind;
    t.piece = piece_;
    t.source = s_.substr(from, to - from);
    out_.push_back(std::move(t));
    return out_.back();
  }

  // The markup starting at the "<" at lt: appends its token and returns where it ends, or
  // returns lt when the "<" starts no markup.
  std::size_t markup(std::size_t lt) {
    if (lt + 1 >= s_.size()) return lt;
    char n = s_[lt + 1];
    if (n == '!') {
      if (s_.compare(lt, 4, "<!--") == 0) {
        // The search starts behind the opening dashes, so "<!-->" does not close itself but runs
        // on to a later "-->".
        std::size_t close = s_.find("-->", lt + 4);
        Token& t = push(Tok::Comment, lt, close == std::string_view::npos ? s_.size() : close + 3);
        if (close == std::string_view::npos) {
          t.comment_ok = false;
          return s_.size();
        }
        t.text = std::string(s_.substr(lt + 4, close - lt - 4));
        // XML allows no "--" inside a comment and no "-" right before its end. "<!-- a -- b -->"
        // therefore keeps its text, but comment_ok is false.
        t.comment_ok = t.text.find("--") == std::string::npos && (t.text.empty() || t.text.back() != '-') &&
                       !t.text.starts_with(">") && !t.text.starts_with("->");
        return close + 3;
      }
      if (s_.compare(lt, 9, "<![CDATA[") == 0) {
        std::size_t close = s_.find("]]>", lt + 9);
        std::size_t end = close == std::string_view::npos ? s_.size() : close;
        Token& t = push(Tok::Text, lt, close == std::string_view::npos ? s_.size() : close + 3);
        // CDATA content is literal, so nothing is decoded: "<![CDATA[a&amp;b]]>" gives the text
        // "a&amp;b". An open section takes the rest of the input.
        t.text = std::string(s_.substr(lt + 9, end - lt - 9));
        return close == std::string_view::npos ? s_.size() : close + 3;
      }
      std::size_t gt = s_.find('>', lt + 2);
      push(Tok::Opaque, lt, gt == std::string_view::npos ? s_.size() : gt + 1);  // a declaration: left out
      return gt == std::string_view::npos ? s_.size() : gt + 1;
    }
    if (n == '?') {
      std::size_t gt = s_.find('>', lt + 2);
      push(Tok::Opaque, lt, gt == std::string_view::npos ? s_.size() : gt + 1);
      return gt == std::string_view::npos ? s_.size() : gt + 1;
    }
    if (n == '/') {
      // A letter must follow the slash, so "</ p>" and "</3" remain text.
      if (lt + 2 >= s_.size() || !is_ascii_letter(s_[lt + 2]) || !tag_possible(lt)) return lt;
      std::size_t gt = s_.find('>', lt + 2);
      if (gt == std::string_view::npos) return lt;
      // The name ends at a blank, a "/" or the ">", and whatever follows it is ignored: "</P x>"
      // gives the name "P" and the lname "p".
      std::size_t j = lt + 2;
      while (j < gt && !is_blank_char(s_[j]) && s_[j] != '/') ++j;
      Token& t = push(Tok::End, lt, gt + 1);
      t.name = std::string(s_.substr(lt + 2, j - lt - 2));
      t.lname = lower(t.name);
      return gt + 1;
    }
    if (!is_ascii_letter(n) || !tag_possible(lt)) return lt;
    return start_tag(lt);
  }

  std::size_t start_tag(std::size_t lt) {
    std::size_t j = lt + 1;
    while (j < s_.size() && !is_blank_char(s_[j]) && s_[j] != '/' && s_[j] != '>') ++j;
    // The token is built apart from out_ and pushed only once the tag is complete, because run()
    // takes a return of lt to mean that nothing was appended.
    Token t;
    t.kind = Tok::Start;
    t.piece = piece_;
    t.name = std::string(s_.substr(lt + 1, j - lt - 1));
    t.lname = lower(t.name);
    for (;;) {
      if (j >= s_.size()) {  // no ">": not a tag, nor any "<" after it
        no_more_tags_ = true;
        return lt;
      }
      char c = s_[j];
      if (is_blank_char(c)) {
        ++j;
      } else if (c == '>') {
        ++j;
        break;
      } else if (c == '/') {
        // Only a "/" directly before ">" closes the element. Elsewhere it separates like a blank,
        // as in "<br/ class=x>".
        if (j + 1 < s_.size() && s_[j + 1] == '>') {
          t.self_closing = true;
          j += 2;
          break;
        }
        ++j;
      } else {
        std::size_t k = j;
        while (k < s_.size() && !is_blank_char(s_[k]) && s_[k] != '/' && s_[k] != '=' && s_[k] != '>') ++k;
        if (k == j) ++k;  // a lone "=": skipped
        Attribute a;
        a.name = std::string(s_.substr(j, k - j));
        j = k;
        std::size_t after = j;
        while (after < s_.size() && is_blank_char(s_[after])) ++after;
        // Blanks may stand on both sides of "=", as in "<td width = 5>". Without a "=" the value
        // stays empty and j remains at the end of the name.
        if (after < s_.size() && s_[after] == '=') {
          j = after + 1;
          while (j < s_.size() && is_blank_char(s_[j])) ++j;
          if (j < s_.size() && (s_[j] == '"' || s_[j] == '\'')) {
            std::size_t close = s_.find(s_[j], j + 1);
            if (close == std::string_view::npos) {  // an open quotation: not a tag, nor any after it
              no_more_tags_ = true;
              return lt;
            }
            a.value = brenk_base::entities::decode_html(s_.substr(j + 1, close - j - 1), true);
            j = close + 1;
          } else {
            // An unquoted value may contain slashes, so "<a href=/x/>" has the value "/x/" and is
            // not self-closing.
            std::size_t v = j;
            while (j < s_.size() && !is_blank_char(s_[j]) && s_[j] != '>') ++j;
            a.value = brenk_base::entities::decode_html(s_.substr(v, j - v), true);
          }
        }
        // A stray "=" was read as a name only to move past it, so it is not kept.
        if (!a.name.empty() && a.name != "=") t.attrs.push_back(std::move(a));
      }
    }
    t.source = s_.substr(lt, j - lt);
    bool raw = !t.self_closing && (t.lname == "script" || t.lname == "style" || t.lname == "textarea" ||
                                   t.lname == "title" || t.lname == "xmp");
    out_.push_back(std::move(t));
    raw_text_ = raw;
    return j;
  }

  // The content of a raw-text element up to its end tag (pushed too when found).
  std::size_t raw_text_content(std::size_t from, const std::string& name) {
    for (std::size_t p = from;;) {
      std::size_t lt = s_.find("</", p);
      if (lt == std::string_view::npos) break;
      std::size_t k = lt + 2;
      bool same = s_.size() - k >= name.size();
      // Only the input is lower-cased here, so name has to be lower-case already; run() passes the
      // lname.
      for (std::size_t m = 0; same && m < name.size(); ++m) {
        char c = s_[k + m];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        same = c == name[m];
      }
      // If the input ends right after the name, this finds no ">", and the test below stops before
      // it reads the character behind the name.
      std::size_t gt = same ? s_.find('>', k + name.size()) : std::string_view::npos;
      if (same && gt != std::string_view::npos &&
          (k + name.size() == gt || is_blank_char(s_[k + name.size()]))) {
        // An empty element such as "<title></title>" gets no Text token. Script and style keep
        // their characters as written, while the others have their references decoded.
        if (lt > from) {
          Token& t = push(Tok::Text, from, lt);
          t.text = name == "script" || name == "style"
                       ? std::string(t.source)
                       : brenk_base::entities::decode_html(t.source, false);
        }
        Token& e = push(Tok::End, lt, gt + 1);
        e.name = std::string(s_.substr(k, name.size()));
        e.lname = name;
        return gt + 1;
      }
      // Goes on just behind this "</", so a false start does not hide a real end tag: in
      // "</b</script>" the second one is found.
      p = lt + 2;
    }
    if (from < s_.size()) {
      Token& t = push(Tok::Text, from, s_.size());
      t.text = std::string(t.source);
    }
    return s_.size();
  }
};

}  // namespace

void tokenize_into(std::vector<Token>& tokens, std::string_view html, std::uint32_t piece) {
  Tokenizer(tokens, piece).run(html);
}

}  // namespace brenk_writers::html::raw_xml::detail
