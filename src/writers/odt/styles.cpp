// styles.xml: the named paragraph, text and list styles, the page layout, the language.
#include "writers/odt/styles.hpp"

#include <cctype>
#include <cstdio>

#include "core/container/xml.hpp"
#include "writers/odt/meta.hpp"

namespace brenk_writers::odt {

namespace xml = brenk_core::container::xml;

namespace style_detail {

// Appends one paragraph style to out. The name, parent and props go in as they are, without XML
// escaping, so a space in a name must already be written as _20_, as in "Text_20_body". An empty
// parent leaves the parent attribute out, which makes the style a root; empty props give a style
// that only inherits. props has to be whole elements, such as P and T in styles_xml build.
void push_paragraph_style(std::string& out, std::string_view name, std::string_view parent, std::string_view props) {
  out += "<style:style style:name=\"";
  out += name;
  out += "\" style:family=\"paragraph\"";
  if (!parent.empty()) {
    out += " style:parent-style-name=\"";
    out += parent;
    out += '"';
  }
  out += '>';
  out += props;
  out += "</style:style>";
}

// Fixed notation with four decimals, for lengths in inches: 0.2 gives "0.2000". styles_xml passes
// at most 2.5, far from filling the buffer, and snprintf would cut a longer number short rather
// than write past the end.
std::string four(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// Compares ranges instead of calling std::isalpha, so the answer does not follow the locale, and a
// byte above 127 is simply no letter, with no cast needed.
bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace style_detail

using namespace style_detail;

// The extern declaration in styles.hpp gives this constant external linkage. A namespace-scope
// const without one would stay private to this file, and write_odt, which puts the same font face
// into content.xml, would not link.
const std::string_view kFontCourier =
    "<style:font-face style:name=\"Courier New\" style:font-family-generic=\"modern\" style:font-pitch=\"fixed\" "
    "svg:font-family=\"'Courier New'\" />";

// Splits the "lang" metadata at its dashes. The first piece becomes the language in lower case,
// and the first later piece shaped like a region becomes the country in upper case. "zh-hant-tw"
// gives "zh" and "TW", because "hant" has four letters and is passed over.
Language document_language(const ast::MetaMap& metadata) {
  auto it = metadata.find("lang");
  std::string text = it == metadata.end() ? std::string() : meta::plain_meta(it->second);
  // A missing key and a value that renders to no text both end here, with valid left at its
  // default of true.
  if (text.empty()) return {"en", "US"};
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Empty pieces are kept: "de-" splits into "de" and "". At least one piece is pushed before the
  // loop can end, so pieces.front() below has an element to return.
  while (true) {
    std::size_t dash = text.find('-', start);
    pieces.push_back(text.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  Language out;
  out.language = pieces.front();
  for (char& c : out.language)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Starts at 1, so the language piece itself is not taken for a region, even when it has two
  // letters.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& p = pieces[i];
    bool letters = p.size() == 2 && ascii_alpha(p[0]) && ascii_alpha(p[1]);
    // A region may also be three digits: "es-419" gives the country "419". std::isdigit is
    // undefined for negative values, hence the casts to unsigned char.
    bool digits = p.size() == 3 && std::isdigit(static_cast<unsigned char>(p[0])) &&
                  std::isdigit(static_cast<unsigned char>(p[1])) && std::isdigit(static_cast<unsigned char>(p[2]));
    if (letters || digits) {
      out.country = p;
      for (char& c : out.country)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // The first region wins; what follows it is ignored.
      break;
    }
  }
  // Judges the language piece alone. "en_US" has no dash, so the whole of it becomes the piece
  // "en_us", and the underscore makes it invalid. styles_xml then writes neither language nor
  // country.
  bool valid = !out.language.empty() && out.language.size() <= 8;
  for (char c : out.language)
    if (!ascii_alpha(c)) valid = false;
  out.valid = valid;
  return out;
}

// Builds the whole part in one string. Only the language varies; the rest is the same for each
// document. The style names are a contract with the code that writes the body: write_odt asks for
// "Title" and "Abstract", Builder::table for "TableCaption", table_of_contents for "Contents_20_1"
// and so on. Renaming a style here means renaming it there too.
std::string styles_xml(const Language& lang) {
  std::string out;
  // Only a hint that saves regrowth; a longer result still fits.
  out.reserve(16 * 1024);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles";
  // The root tag is still open at this point: the namespace declarations are written as its
  // attributes, and the next literal adds the version and closes it.
  out += meta::kNamespaces;
  out += " office:version=\"1.3\"><office:font-face-decls>";
  out += kFontCourier;
  out += "<style:font-face style:name=\"Times New Roman\" style:font-family-generic=\"roman\" "
         "style:font-pitch=\"variable\" svg:font-family=\"'Times New Roman'\" />"
         "<style:font-face style:name=\"Arial\" style:font-family-generic=\"swiss\" style:font-pitch=\"variable\" "
         "svg:font-family=\"Arial\" /></office:font-face-decls><office:styles>";
  out += "<style:default-style style:family=\"paragraph\"><style:paragraph-properties "
         "fo:hyphenation-ladder-count=\"no-limit\" style:line-break=\"strict\" style:tab-stop-distance=\"0.5in\" />"
         "<style:text-properties style:font-name=\"Times New Roman\" fo:font-size=\"12pt\"";
  // A language piece that is no language code, and an empty country, would be invalid.
  if (lang.valid) {
    // These attributes join the text-properties element that was left open above. Its closing "/>"
    // is written after the branch, so an invalid language still leaves well-formed XML.
    out += " fo:language=\"";
    xml::escape_attribute_into(out, lang.language);
    out += '"';
    if (!lang.country.empty()) {
      out += " fo:country=\"";
      xml::escape_attribute_into(out, lang.country);
      out += '"';
    }
  }
  out += " /></style:default-style>";
  // P and T wrap attributes into a properties element. Where a style has both, P comes first, the
  // order the ODF schema asks for. They return std::string, so two results can be joined with +,
  // and the temporary lives until the push_paragraph_style call that views it has returned.
  auto P = [](std::string_view a) { return "<style:paragraph-properties " + std::string(a) + " />"; };
  auto T = [](std::string_view a) { return "<style:text-properties " + std::string(a) + " />"; };
  push_paragraph_style(out, "Standard", "", T("style:font-name=\"Times New Roman\" fo:font-size=\"12pt\""));
  push_paragraph_style(out, "Text_20_body", "Standard",
                       P("fo:margin-top=\"0in\" fo:margin-bottom=\"0.0835in\" fo:line-height=\"115%\""));
  // Empty props: everything comes from Text_20_body, and through it from Standard. The styles
  // below state only what differs from their parent.
  push_paragraph_style(out, "First_20_paragraph", "Text_20_body", "");
  push_paragraph_style(out, "Heading", "Standard",
                       P("fo:margin-top=\"0.1665in\" fo:margin-bottom=\"0.0835in\" fo:keep-with-next=\"always\"") +
                           T("style:font-name=\"Arial\" fo:font-size=\"14pt\""));
  static constexpr const char* kSizes[] = {"18pt", "16pt", "14pt", "12pt", "11pt", "10pt"};
  // Level n takes kSizes[n - 1]: level 1 is 18pt, level 3 is 14pt, level 6 is 10pt. The array
  // needs an entry for each level of the loop. Arial and the spacing come from the parent
  // "Heading".
  for (int n = 1; n <= 6; ++n) {
    std::string k = std::to_string(n);
    out += "<style:style style:name=\"Heading_20_" + k +
           "\" style:family=\"paragraph\" style:parent-style-name=\"Heading\" style:default-outline-level=\"" + k +
           "\"><style:text-properties fo:font-size=\"" + kSizes[n - 1] +
           "\" fo:font-weight=\"bold\" /></style:style>";
  }
  push_paragraph_style(out, "Title", "Standard",
                       P("fo:text-align=\"center\"") + T("fo:font-size=\"28pt\" fo:font-weight=\"bold\""));
  push_paragraph_style(out, "Subtitle", "Standard", P("fo:text-align=\"center\"") + T("fo:font-size=\"18pt\""));
  push_paragraph_style(out, "Author", "Standard", P("fo:text-align=\"center\""));
  push_paragraph_style(out, "Date", "Standard", P("fo:text-align=\"center\""));
  // The abstract's paragraphs, between the title block and the body.
  push_paragraph_style(out, "Abstract", "Standard",
                       P("fo:margin-left=\"0.4in\" fo:margin-right=\"0.4in\" fo:margin-top=\"0in\" "
                         "fo:margin-bottom=\"0.0835in\""));
  push_paragraph_style(out, "Quotations", "Standard",
                       P("fo:margin-left=\"0.4in\" fo:margin-right=\"0.4in\" fo:margin-top=\"0in\" "
                         "fo:margin-bottom=\"0.0835in\""));
  push_paragraph_style(out, "Preformatted_20_Text", "Standard",
                       P("fo:margin-top=\"0in\" fo:margin-bottom=\"0in\"") +
                           T("style:font-name=\"Courier New\" fo:font-size=\"10pt\""));
  push_paragraph_style(out, "Horizontal_20_Line", "Standard",
                       P("fo:margin-top=\"0in\" fo:margin-bottom=\"0.0398in\" style:border-line-width-bottom=\"0.0008in "
                         "0.0016in 0.0008in\" fo:padding=\"0in\" fo:border-bottom=\"0.06pt double #808080\""));
  // A hanging indent: the margin moves the note 0.2in to the right and the negative text indent
  // brings its first line back to the edge.
  push_paragraph_style(out, "Footnote", "Standard",
                       P("fo:margin-left=\"0.2in\" fo:text-indent=\"-0.2in\"") + T("fo:font-size=\"10pt\""));
  // The bullet, number and tight list styles below add nothing of their own. Through List they
  // take the margins of Text_20_body, 0in above and 0.0835in below.
  push_paragraph_style(out, "List", "Text_20_body", "");
  push_paragraph_style(out, "List_20_Bullet", "List", "");
  push_paragraph_style(out, "List_20_Number", "List", "");
  push_paragraph_style(out, "Definition_20_Term", "Standard", T("fo:font-weight=\"bold\""));
  push_paragraph_style(out, "Definition_20_Definition", "Standard", P("fo:margin-left=\"0.4in\""));
  push_paragraph_style(out, "List_20_Bullet_20_Tight", "List", "");
  push_paragraph_style(out, "List_20_Number_20_Tight", "List", "");
  push_paragraph_style(out, "Definition_20_Term_20_Tight", "Standard", T("fo:font-weight=\"bold\""));
  push_paragraph_style(out, "Definition_20_Definition_20_Tight", "Standard", P("fo:margin-left=\"0.4in\""));
  push_paragraph_style(out, "Table_20_Heading", "Standard",
                       P("fo:text-align=\"center\"") + T("fo:font-weight=\"bold\""));
  push_paragraph_style(out, "Table_20_Contents", "Standard", "");
  push_paragraph_style(out, "TableCaption", "Standard",
                       P("fo:text-align=\"center\" fo:margin-top=\"0.0835in\" fo:margin-bottom=\"0.0835in\"") +
                           T("fo:font-style=\"italic\" fo:font-size=\"10pt\""));
  push_paragraph_style(out, "FigureWithCaption", "Standard", P("fo:text-align=\"center\""));
  push_paragraph_style(out, "FigureCaption", "Standard",
                       P("fo:text-align=\"center\"") + T("fo:font-style=\"italic\" fo:font-size=\"10pt\""));
  // Keeps Arial from Heading and replaces its 14pt by 16pt. table_of_contents names this style for
  // the title of the index.
  push_paragraph_style(out, "Contents_20_Heading", "Heading",
                       P("fo:keep-with-next=\"always\"") + T("fo:font-size=\"16pt\" fo:font-weight=\"bold\""));
  // Ten levels, to match the ten entry templates of table_of_contents. Each level is indented
  // 0.2in more: level 1 at 0.0000in, level 3 at 0.4000in, level 10 at 1.8000in. The right tab at
  // 6.5in is the page width less its margins, 8.5 - 1 - 1, so it has to change with the page
  // layout at the end.
  for (int n = 1; n <= 10; ++n) {
    out += "<style:style style:name=\"Contents_20_" + std::to_string(n) +
           "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\"><style:paragraph-properties "
           "fo:margin-left=\"" +
           four((n - 1) * 0.2) +
           "in\" fo:margin-right=\"0in\" fo:text-indent=\"0in\"><style:tab-stops><style:tab-stop "
           "style:position=\"6.5in\" style:type=\"right\" style:leader-style=\"dotted\" style:leader-text=\".\" />"
           "</style:tab-stops></style:paragraph-properties></style:style>";
  }
  // Character styles, appended to the same out. Empty props still define the name, so that text or
  // list levels can refer to it.
  auto text_style = [&](std::string_view name, std::string props) {
    out += "<style:style style:name=\"";
    out += name;
    out += "\" style:family=\"text\">" + props + "</style:style>";
  };
  text_style("Emphasis", T("fo:font-style=\"italic\""));
  text_style("Strong_20_Emphasis", T("fo:font-weight=\"bold\""));
  text_style("Strikeout", T("style:text-line-through-style=\"solid\" style:text-line-through-type=\"single\""));
  text_style("Superscript", T("style:text-position=\"super 58%\""));
  text_style("Subscript", T("style:text-position=\"sub 58%\""));
  text_style("Source_20_Text", T("style:font-name=\"Courier New\""));
  text_style("Definition", "");
  text_style("Internet_20_link", T("fo:color=\"#000080\" style:text-underline-color=\"font-color\" "
                                   "style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""));
  text_style("Numbering_20_Symbols", "");
  text_style("Bullet_20_Symbols", "");
  out += "<text:list-style style:name=\"List_20_1\">";
  // Level l is indented by l * 0.25in: 0.2500in for level 1, 2.5000in for level 10.
  // Bullet_20_Symbols must exist as a text style, which is why it is defined above with no
  // properties.
  for (int l = 1; l <= 10; ++l)
    out += "<text:list-level-style-bullet text:level=\"" + std::to_string(l) +
           "\" text:style-name=\"Bullet_20_Symbols\" text:bullet-char=\"\xE2\x80\xA2\"><style:list-level-properties "
           "text:space-before=\"" +
           four(l * 0.25) + "in\" text:min-label-width=\"0.25in\" /></text:list-level-style-bullet>";
  out += "</text:list-style><text:list-style style:name=\"Numbering_20_1\">";
  // The same scheme in steps of 0.1972in, so level 2 starts at 0.3944in. The format "1" with the
  // suffix "." shows the first item as "1.".
  for (int l = 1; l <= 10; ++l)
    out += "<text:list-level-style-number text:level=\"" + std::to_string(l) +
           "\" text:style-name=\"Numbering_20_Symbols\" style:num-format=\"1\" style:num-suffix=\".\">"
           "<style:list-level-properties text:space-before=\"" +
           four(l * 0.1972) + "in\" text:min-label-width=\"0.1965in\" /></text:list-level-style-number>";
  out += "</text:list-style></office:styles>";
  // The master page refers to the page layout by its name, Mpm1, so the two must be renamed
  // together.
  out += "<office:automatic-styles><style:page-layout style:name=\"Mpm1\"><style:page-layout-properties "
         "fo:page-width=\"8.5in\" fo:page-height=\"11in\" fo:margin-top=\"1in\" fo:margin-bottom=\"1in\" "
         "fo:margin-left=\"1in\" fo:margin-right=\"1in\" style:print-orientation=\"portrait\" />"
         "</style:page-layout></office:automatic-styles><office:master-styles><style:master-page "
         "style:name=\"Standard\" style:page-layout-name=\"Mpm1\" /></office:master-styles></office:document-styles>";
  return out;
}

}  // namespace brenk_writers::odt
