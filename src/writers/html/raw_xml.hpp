// Raw HTML made fit for XML outputs (XHTML 1.0, the XHTML 1.1 of EPUB 2, the XHTML of EPUB 3,
// and the text of writers that keep no HTML at all). Markup that is well-formed comes out
// re-serialised as XML, with only the elements and attributes the output's vocabulary allows
// where it allows them; an element that may not stand somewhere gives up its tags and keeps its
// content. A start or end tag without partner is dropped; a tag that names no HTML element (the
// "<string>" of "Promise<string>") is written as the text it is. Nothing comes out that an XML
// parser would refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_writers::html::raw_xml {

enum class Dialect : std::uint8_t {
  Xhtml10 = 0,  // html4: XHTML 1.0 Transitional
  Xhtml11 = 1,  // EPUB 2 chapters
  Xhtml5 = 2,   // EPUB 3 chapters
  Text = 3,     // no element kept: the text of the markup (DocBook)
};

// Where a package decides what the addresses in raw HTML become (the EPUB writer).
struct Addresses {
  // The href of a link: the address to write, or nullopt to write the link's content alone.
  std::function<std::optional<std::string>(std::string_view)> link;
  // The src of a picture: the address to write, or nullopt to write its description instead (a
  // link to the picture when `link` keeps the address and no link is open).
  std::function<std::optional<std::string>(std::string_view)> picture;
};

struct Options {
  Dialect dialect = Dialect::Xhtml10;
  const Addresses* addresses = nullptr;
  bool in_link = false;      // the content lands inside a link: no link may open
  bool blocks_only = false;  // a block context that holds no bare text (XHTML 1.1 quotations)
};

// A raw HTML block as XML.
std::string block(std::string_view html, const Options& options);

// The raw HTML inlines of one inline list, in order. `content_before` is set when other inlines
// stand between the previous piece (or the start of the list) and this one.
struct Piece {
  std::string_view html;
  bool content_before = false;
};
struct InlineRun {
  std::vector<std::string> texts;    // what each piece becomes
  std::vector<char> link_open_after;  // a link of the raw HTML is open after the piece
  std::vector<char> hidden_after;     // the other inlines after the piece (up to the next) are
                                      // inside markup that is left out with its content
};
InlineRun inlines(const std::vector<Piece>& pieces, const Options& options);

// Calls fn with the value of every id attribute of markup this module wrote, in order.
void for_each_id(std::string_view xml, const std::function<void(std::string_view)>& fn);

// A key-value of the document as an attribute of the element in the dialect: the name and
// value to write, or nullopt when the element may not carry it (or the value is not one it
// takes). The ten mouse and key event attributes of XHTML are let through as they are.
std::optional<std::pair<std::string, std::string>> attribute(std::string_view element, std::string_view name,
                                                            std::string_view value, Dialect dialect);

// Whether the raw HTML is one line-break tag (<br>, <br/>, <BR />).
bool is_line_break(std::string_view html);

// The identifier as an output of the XHTML family writes it: an XML name for XHTML 1.0 and 1.1,
// blanks replaced for EPUB 3 (whose ids hold anything but blanks).
std::string id_for(std::string_view id, Dialect dialect);

}  // namespace brenk_writers::html::raw_xml
