/*
 * Prepares text for the XML parser and then parses it. `parse_document` expands tabs, reads the
 * entities declared in the internal subset, resolves references among their values, replaces them
 * in the text and parses the result. Replacement works on raw text before parsing, so an entity's
 * value may bring in markup. `text` is a view that moves from the input to one of two local
 * buffers, which must therefore live until the parser takes its own string.
 */
#include "readers/docbook/tree.hpp"

#include <algorithm>

#include "base/text/entities.hpp"
#include "readers/tabs.hpp"

namespace brenk_readers::docbook {

namespace {

// The next position of a byte of a set at or after a query position, remembered between queries
// that only move forward, so repeated searches over one text stay linear.
class NextByte {
 public:
  NextByte(std::string_view s, std::string_view set) : s_(s), set_(set) {}
  std::size_t at_or_after(std::size_t from) {
    // A remembered hit serves any query between where its search began and the hit itself.
    if (found_ != std::string_view::npos && found_ >= from && searched_ <= from) return found_;
    // After a search has failed, a later start fails too, so the rest of the text is not scanned
    // again.
    if (found_ == std::string_view::npos && searched_ <= from && done_) return std::string_view::npos;
    searched_ = from;
    found_ = s_.find_first_of(set_, from);
    done_ = found_ == std::string_view::npos;
    return found_;
  }

 private:
  std::string_view s_;
  std::string_view set_;
  std::size_t found_ = std::string_view::npos;
  std::size_t searched_ = 0;
  bool done_ = false;
};

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

Entities declared_entities(std::string_view s) {
  Entities out;
  std::size_t start = s.find("<!DOCTYPE");
  if (start == std::string_view::npos) return out;
  std::size_t end = xml::doctype_end(s, start);
  if (end == std::string_view::npos) end = s.size();
  std::size_t open = s.find('[', start);
  if (open == std::string_view::npos || open >= end) return out;
  std::size_t close = s.rfind(']', end - 1);
  if (close == std::string_view::npos || close <= open) return out;
  std::string_view sub = s.substr(open + 1, close - open - 1);
  if (sub.size() < 8) return out;
  NextByte dq(sub, "\""), sq(sub, "'");
  NextByte name_end(sub, std::string_view("\t\n\f\r >", 6));
  std::size_t pos = 0;
  while ((pos = sub.find("<!ENTITY", pos)) != std::string_view::npos) {
    std::size_t resume = pos + 8;
    std::size_t i = resume;
    while (i < sub.size() && is_space(sub[i])) ++i;
    std::size_t name_start = i;
    i = std::min(name_end.at_or_after(i), sub.size());
    std::string_view name = sub.substr(name_start, i - name_start);
    while (i < sub.size() && is_space(sub[i])) ++i;
    // No quote after the name means a parameter or external entity, as in `<!ENTITY x SYSTEM
    // "f">`, or a malformed one. It is skipped and the search goes on just past the keyword.
    if (i >= sub.size() || (sub[i] != '"' && sub[i] != '\'')) {
      pos = resume;
      continue;
    }
    std::size_t vclose = (sub[i] == '"' ? dq : sq).at_or_after(i + 1);
    if (vclose == std::string_view::npos) {
      pos = resume;
      continue;
    }
    // Names with a built-in meaning cannot be redeclared, and `emplace` keeps the first of two
    // declarations.
    if (!name.empty() && !brenk_base::entities::lookup_named(name))
      out.emplace(std::string(name), std::string(sub.substr(i + 1, vclose - i - 1)));
    pos = vclose + 1;
  }
  return out;
}

// Returns `s` itself when nothing changed, otherwise a view of `storage`, which must outlive it.
// `budget` falls by the bytes inserted.
std::string_view substitute_entities(std::string_view s, const Entities& entities, std::size_t& budget,
                                     std::string& storage) {
  if (entities.empty() || s.find('&') == std::string_view::npos) return s;
  std::string out;
  bool changed = false;
  NextByte semi(s, ";");
  std::size_t copied = 0;  // s[copied, i) is still to be copied
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t at = s.find_first_of("&<", i);
    if (at == std::string_view::npos) break;
    if (s[at] == '<') {
      // References inside comments and CDATA sections stay as they are; an unclosed one shields
      // the rest of the text.
      if (s.substr(at, 4) == "<!--") {
        std::size_t e = s.find("-->", at + 4);
        i = e == std::string_view::npos ? s.size() : e + 3;
      } else if (s.substr(at, 9) == "<![CDATA[") {
        std::size_t e = s.find("]]>", at + 9);
        i = e == std::string_view::npos ? s.size() : e + 3;
      } else {
        i = at + 1;
      }
      continue;
    }
    std::size_t sc = semi.at_or_after(at + 1);
    if (sc == std::string_view::npos || sc == at + 1) {
      i = at + 1;
      continue;
    }
    auto it = entities.find(std::string(s.substr(at + 1, sc - at - 1)));
    // Resuming one byte on matters: in "AT&T or &x;" the first name reads "T or &x" and is
    // unknown, and `&x;` is found next. A value over the budget leaves its reference in place.
    if (it == entities.end() || it->second.size() > budget) {
      i = at + 1;
      continue;
    }
    out.append(s.substr(copied, at - copied));
    out += it->second;
    budget -= it->second.size();
    changed = true;
    // Inserted text is not scanned again, so a value that names itself cannot loop.
    copied = i = sc + 1;
  }
  if (!changed) return s;
  out.append(s.substr(copied));
  storage = std::move(out);
  return storage;
}

xml::Tree parse_document(std::string_view text, std::size_t tab_stop) {
  std::string expanded;
  // Tabs are expanded line by line, so that columns count from each line start. A stop of zero
  // leaves tabs alone.
  if (tab_stop != 0 && text.find('\t') != std::string_view::npos) {
    std::size_t start = 0;
    while (true) {
      std::size_t lf = text.find('\n', start);
      std::string_view piece = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
      expanded += tabs::expand_tabs(piece, tab_stop);
      if (lf == std::string_view::npos) break;
      expanded += '\n';
      start = lf + 1;
    }
    text = expanded;
  }
  Entities entities;
  if (text.size() >= 9) entities = declared_entities(text);
  for (int pass = 0; pass < kEntityPasses && !entities.empty(); ++pass) {
    // Values are read from a copy, so the outcome of a pass does not hang on the map's order. If a
    // is `&b;` and b is `&c;`, a second pass finishes a; the pass limit ends cycles.
    Entities snapshot = entities;
    std::size_t budget = kEntityBudget;
    bool changed = false;
    for (auto& [name, value] : entities) {
      std::string storage;
      std::string_view v = substitute_entities(value, snapshot, budget, storage);
      if (v.data() != value.data() || v.size() != value.size()) {
        value = std::move(storage);
        changed = true;
      }
    }
    if (!changed) break;
  }
  std::size_t budget = kEntityBudget;
  std::string substituted;
  text = substitute_entities(text, entities, budget, substituted);
  // The parser skips a byte order mark, and a document type declaration whole: its internal
  // subset holds '>'.
  std::string owned = !substituted.empty() && text.data() == substituted.data() ? std::move(substituted)
                      : !expanded.empty() && text.data() == expanded.data()   ? std::move(expanded)
                                                                              : std::string(text);
  return xml::parse(std::move(owned), xml::Options{kMaxOpen, xml::References::Html, true});
}

}  // namespace brenk_readers::docbook
