// Packaged images, the cover and fonts; file names and manifest ids; identifiers and links.
#include "writers/epub/media.hpp"

#include <type_traits>
#include <unordered_map>

#include "base/text/utf8.hpp"
#include "core/media/media.hpp"
#include "writers/common/uri.hpp"
#include "base/stack/segment.hpp"
#include "writers/epub/markup.hpp"
#include "writers/html/raw_xml.hpp"

namespace brenk_writers::epub::media {

namespace ast = brenk_ast::ast;

namespace media_detail {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An extension fit for an href: 1 to 16 of [a-z0-9].
bool is_clean_extension(std::string_view ext) {
  if (ext.empty() || ext.size() > 16) return false;
  for (char c : ext)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool keeps_url(std::string_view url) {
  return url.empty() || url.front() == '#' || url.front() == '/' || url.starts_with("data:") ||
         url.find("://") != std::string_view::npos || is_windows_drive_path(url);
}

}  // namespace media_detail

using namespace media_detail;

std::string file_extension(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(last.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

std::string_view image_media_type(std::string_view ext) {
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "webp") return "image/webp";
  return "application/octet-stream";
}

std::string_view font_media_type(std::string_view file_name) {
  std::string ext = file_extension(file_name);
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "otf") return "font/otf";
  return "application/octet-stream";
}

namespace {

// One byte of the text per character: the ASCII bytes `keep` accepts as they are, every other
// character (a whole UTF-8 sequence, or one malformed byte) as '_'.
template <class Keep>
void append_kept_or_underscore(std::string& out, std::string_view text, Keep keep) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    char32_t c = brenk_base::utf8::decode_at(text, i, &len);
    out.push_back(c < 0x80 && keep(static_cast<char>(c)) ? static_cast<char>(c) : '_');
    i += len;
  }
}

}  // namespace

std::string item_id_for(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  append_kept_or_underscore(out, text, [](char c) { return is_ascii_alnum(c) || c == '-'; });
  if (out.empty() || !(is_ascii_alpha(out.front()) || out.front() == '_')) out.insert(out.begin(), '_');
  return out;
}

std::string safe_filename(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_kept_or_underscore(out, text, [](char c) {
    return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_';
  });
  return out;
}

bool is_windows_drive_path(std::string_view t) {
  return t.size() >= 3 && is_ascii_alpha(t[0]) && t[1] == ':' && (t[2] == '/' || t[2] == '\\');
}

std::string join(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string out;
  out.reserve(directory.size() + 1 + name.size());
  out.append(directory).push_back('/');
  out.append(name);
  return out;
}

std::optional<std::pair<std::string_view, std::string_view>> sniff_image(const std::vector<std::uint8_t>& b) {
  auto starts = [&](std::size_t at, std::string_view sig) {
    if (b.size() < at + sig.size()) return false;
    for (std::size_t i = 0; i < sig.size(); ++i)
      if (b[at + i] != static_cast<unsigned char>(sig[i])) return false;
    return true;
  };
  if (starts(0, "\x89PNG\r\n\x1a\n")) return std::pair{std::string_view("image/png"), std::string_view("png")};
  if (starts(0, "\xFF\xD8\xFF")) return std::pair{std::string_view("image/jpeg"), std::string_view("jpg")};
  if (starts(0, "GIF87a") || starts(0, "GIF89a"))
    return std::pair{std::string_view("image/gif"), std::string_view("gif")};
  if (starts(0, "RIFF") && starts(8, "WEBP")) return std::pair{std::string_view("image/webp"), std::string_view("webp")};
  // SVG: markup whose first element (after a BOM, blanks, a declaration, comments or a
  // document type) is svg.
  std::string_view text(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(b.size(), 4096));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  for (;;) {
    std::size_t p = text.find_first_not_of(" \t\r\n");
    if (p == std::string_view::npos) return std::nullopt;
    text.remove_prefix(p);
    if (text.starts_with("<?") || text.starts_with("<!")) {
      std::string_view end = text.starts_with("<!--") ? "-->" : ">";
      std::size_t q = text.find(end);
      if (q == std::string_view::npos) return std::nullopt;
      text.remove_prefix(q + end.size());
      continue;
    }
    if (text.starts_with("<svg") && text.size() > 4 &&
        (text[4] == ' ' || text[4] == '>' || text[4] == '\t' || text[4] == '\n' || text[4] == '\r' || text[4] == '/'))
      return std::pair{std::string_view("image/svg+xml"), std::string_view("svg")};
    return std::nullopt;
  }
}

std::vector<Asset> package_images(ast::Blocks& blocks, const brenk_core::media::MediaBag& bag) {
  std::vector<Asset> assets;
  std::unordered_map<std::string, std::size_t> seen;
  // Each image is packaged as the walk reaches it, so the files are numbered in order of first
  // use.
  auto gather = [&](const ast::Target& t) {
    if (seen.count(t.url)) return;
    const auto* item = bag.get(t.url);
    // Readers store a picture under its file name and point at it with an escaped URL.
    if (!item && t.url.find('%') != std::string::npos) item = bag.get(brenk_core::media::percent_decode(t.url));
    if (!item) return;
    std::size_t n = assets.size();
    std::string ext = file_extension(t.url);
    bool from_url = !ext.empty();
    for (char c : ext)
      if (!is_ascii_alnum(c)) from_url = false;
    if (!from_url) {
      ext = item->mime ? brenk_core::media::extension_for_mime(*item->mime) : "bin";
      if (!is_clean_extension(ext)) ext = "bin";
    }
    std::string file = "file" + std::to_string(n) + "." + ext;
    Asset a;
    a.href = "media/" + file;
    a.id = item_id_for(file);
    a.media_type = item->mime ? *item->mime : std::string(image_media_type(ext));
    a.data = item->bytes;
    assets.push_back(std::move(a));
    seen.emplace(t.url, n);
  };
  // An image is kept when it is packaged (its target now points into the package) or a data:
  // URI. The package cannot hold any other: a picture on the web becomes its description
  // linked to it (a reader can still follow it), any other its description.
  auto kept = [&](ast::Image& img) {
    const ast::Image& view = img;
    auto it = seen.find(view.target().url);
    if (it != seen.end()) {
      img.target().url = "../" + assets[it->second].href;
      return true;
    }
    return view.target().url.starts_with("data:");
  };
  auto fix = [&](ast::Inlines& list) {
    std::size_t i = 0;
    for (; i < list.size(); ++i) {
      auto* img = list[i].get_if<ast::Image>();
      if (img && !kept(*img)) break;
    }
    if (i == list.size()) return;
    ast::Inlines out;
    out.reserve(list.size());
    for (std::size_t j = 0; j < i; ++j) out.push_back(std::move(list[j]));
    auto replace = [&](ast::Image& img) {
      const std::string& url = img.target().url;
      std::size_t colon = url.find(':');
      bool remote = colon != std::string::npos && !is_windows_drive_path(url) &&
                    common::uri::is_uri_scheme(std::string_view(url).substr(0, colon));
      if (!remote) {
        for (auto& d : img.content) out.push_back(std::move(d));
        return;
      }
      ast::Inlines text = std::move(img.content);
      if (text.empty()) text.push_back(ast::Str{url});
      out.emplace_back(ast::Link(ast::Attr{}, std::move(text), ast::Target{url, img.target().title}));
    };
    replace(list[i].as<ast::Image>());
    for (std::size_t j = i + 1; j < list.size(); ++j) {
      auto* img = list[j].get_if<ast::Image>();
      if (img && !kept(*img)) replace(*img);
      else out.push_back(std::move(list[j]));
    }
    list = std::move(out);
  };
  // A list is fixed once the walk has passed over it: every image it holds has been gathered by
  // then, and whether an image is kept depends only on its own address.
  markup::for_each_image(blocks, gather, fix);
  return assets;
}

Asset cover_asset(const std::string& file_name, const std::vector<std::uint8_t>& bytes, std::size_t index) {
  std::string ext;
  std::string type;
  if (auto sniffed = sniff_image(bytes)) {
    type = sniffed->first;
    ext = sniffed->second;
  } else {
    ext = file_extension(file_name);
    if (!is_clean_extension(ext)) ext = "bin";
    type = image_media_type(ext);
  }
  std::string file = "file" + std::to_string(index) + "." + ext;
  return Asset{"media/" + file, item_id_for(file), std::move(type), bytes, std::string("cover-image")};
}

std::vector<Asset> gather_media(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& fonts) {
  std::vector<Asset> out;
  for (const auto& [name, bytes] : fonts) {
    std::size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string safe = safe_filename(base);
    out.push_back(Asset{"fonts/" + safe, item_id_for(safe), std::string(font_media_type(safe)), bytes, std::nullopt});
  }
  return out;
}

namespace media_detail {

// The walk below calls `fn` with every identifier, empty ones included (a std::string for the
// nodes' own, a std::string_view into the text for those of raw HTML); it is made for each
// caller's `fn`, so an id costs no call through a function object.

// The ids of raw HTML (as settled for the pages) are anchors too.
template <class Fn>
void raw_ids(const ast::Format& format, std::string_view text, Fn& fn) {
  if (format != "html" && format != "html5" && format != "html4") return;
  // An attribute named id is spelt with an i and a d side by side, in either case: most raw
  // markup (<b>, </span>) has none and need not be read.
  bool spelt = false;
  for (std::size_t i = 1; i < text.size() && !spelt; ++i)
    spelt = (text[i] == 'd' || text[i] == 'D') && (text[i - 1] == 'i' || text[i - 1] == 'I');
  if (!spelt) return;
  html::raw_xml::for_each_id(text, [&](std::string_view id) { fn(id); });
}
template <class Fn>
void ids_in_blocks(const ast::Blocks& blocks, Fn& fn);

template <class Fn>
void ids_in_inlines(const ast::Inlines& inlines, Fn& fn) {
  brenk_base::stack::grow([&] {
    for (const auto& il : inlines) {
      // Words and spaces, most of a text, hold no id.
      if (std::holds_alternative<ast::Str>(il.v) || std::holds_alternative<ast::Space>(il.v)) continue;
      std::visit(ast::overloaded{
                     [&](const ast::Str&) {}, [&](const ast::Space&) {}, [&](const ast::SoftBreak&) {},
                     [&](const ast::LineBreak&) {}, [&](const ast::Math&) {},
                     [&](const ast::RawInline& x) { raw_ids(x.format(), x.text(), fn); },
                     [&](const ast::Code& x) { fn(x.attr().id); },
                     [&](const ast::Link& x) {
                       fn(x.attr().id);
                       ids_in_inlines(x.content, fn);
                     },
                     [&](const ast::Image& x) {
                       fn(x.attr().id);
                       ids_in_inlines(x.content, fn);
                     },
                     [&](const ast::Span& x) {
                       fn(x.attr->id);
                       ids_in_inlines(x.content, fn);
                     },
                     [&](const ast::Note& x) { ids_in_blocks(x.content, fn); },
                     [&](const auto& x) { ids_in_inlines(x.content, fn); },
                 },
                 il.v);
    }
  });
}

template <class Fn>
void ids_in_blocks(const ast::Blocks& blocks, Fn& fn) {
  brenk_base::stack::grow([&] {
    for (const auto& b : blocks) {
      std::visit(ast::overloaded{
                     [&](const ast::Plain& x) { ids_in_inlines(x.content, fn); },
                     [&](const ast::Para& x) { ids_in_inlines(x.content, fn); },
                     [&](const ast::LineBlock& x) {
                       for (const auto& line : x.lines) ids_in_inlines(line, fn);
                     },
                     [&](const ast::CodeBlock& x) { fn(x.attr->id); },
                     [&](const ast::RawBlock& x) { raw_ids(x.format(), x.text(), fn); },
                     [&](const ast::HorizontalRule&) {},
                     [&](const ast::BlockQuote& x) { ids_in_blocks(x.content, fn); },
                     [&](const ast::OrderedList& x) {
                       for (const auto& item : x.items) ids_in_blocks(item, fn);
                     },
                     [&](const ast::BulletList& x) {
                       for (const auto& item : x.items) ids_in_blocks(item, fn);
                     },
                     [&](const ast::DefinitionList& x) {
                       for (const auto& item : x.items) {
                         ids_in_inlines(item.term, fn);
                         for (const auto& d : item.definitions) ids_in_blocks(d, fn);
                       }
                     },
                     [&](const ast::Header& x) {
                       fn(x.attr->id);
                       ids_in_inlines(x.content, fn);
                     },
                     [&](const ast::TableBlock& x) {
                       const ast::Table& t = *x.table;
                       fn(t.attr.id);
                       ids_in_blocks(t.caption.long_caption, fn);
                       auto rows = [&](const std::vector<ast::Row>& rs) {
                         for (const auto& r : rs) {
                           fn(r.attr->id);
                           for (const auto& c : r.cells) {
                             fn(c.attr->id);
                             ids_in_blocks(c.content, fn);
                           }
                         }
                       };
                       rows(t.head.rows);
                       for (const auto& body : t.bodies) {
                         rows(body.head);
                         rows(body.body);
                       }
                       rows(t.foot.rows);
                     },
                     [&](const ast::Figure& x) {
                       fn(x.attr->id);
                       if (x.caption->short_caption) ids_in_inlines(*x.caption->short_caption, fn);
                       ids_in_blocks(x.caption->long_caption, fn);
                       ids_in_blocks(x.content, fn);
                     },
                     [&](const ast::Div& x) {
                       fn(x.attr->id);
                       ids_in_blocks(x.content, fn);
                     },
                 },
                 b.v);
    }
  });
}

}  // namespace media_detail

void for_each_id(const ast::Blocks& blocks, const std::function<void(const std::string&)>& fn) {
  auto each = [&](const auto& id) {
    if (id.empty()) return;
    if constexpr (std::is_same_v<std::decay_t<decltype(id)>, std::string>)
      fn(id);
    else
      fn(std::string(id));
  };
  ids_in_blocks(blocks, each);
}

void record_ids(const ast::Blocks& blocks, const std::string& file, IdMap& map) {
  // One lookup, and the key is copied only when it is new.
  auto record = [&](std::string_view id) {
    if (id.empty()) return;
    auto at = map.lower_bound(id);
    if (at == map.end() || at->first != id) map.emplace_hint(at, std::string(id), file);
  };
  ids_in_blocks(blocks, record);
}

}  // namespace brenk_writers::epub::media
