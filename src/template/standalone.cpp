// Placing a rendered body into its template.
#include "template/standalone.hpp"

#include "base/unicode/utf8.hpp"
#include "core/budget.hpp"
#include "base/files/read.hpp"
#include "core/sections.hpp"
#include "template/context.hpp"
#include "template/engine/node.hpp"
#include "base/saturating.hpp"

namespace brenk_template::standalone {

namespace standalone_detail {

// Times its own length a template's text may be repeated by loops beyond what the document's
// budget allows: room for literal-heavy templates over small documents.
constexpr std::size_t kTemplateTextFactor = 16;

std::optional<std::string_view> template_text(const brenk_core::Writer& writer,
                                              const brenk_core::WriterOptions& options) {
  if (options.template_text) return std::string_view(*options.template_text);
  return writer.default_template();
}

// Partials are templates of a few KiB; a bigger file is not taken for one.
constexpr std::size_t kMaxPartialBytes = 4u << 20;

}  // namespace standalone_detail

void merge_metadata(brenk_ast::ast::Document& doc, const brenk_ast::ast::MetaMap& metadata) {
  for (const auto& [k, v] : metadata) doc.meta.insert_or_assign(k, v);
}

std::optional<brenk_core::Slot> body_slot(std::string_view text) {
  auto parsed = brenk_template::Template::parse(text);
  if (!parsed) return std::nullopt;
  return parsed.value().slot("body");
}

std::optional<brenk_core::Slot> body_slot(const brenk_core::Writer& writer,
                                          const brenk_core::WriterOptions& options) {
  auto text = standalone_detail::template_text(writer, options);
  if (!text) return std::nullopt;
  return body_slot(*text);
}

TocSource prepare(const brenk_core::Writer& writer, brenk_core::WriterOptions& options,
                  brenk_ast::ast::Document& doc, bool standalone) {
  if (standalone) options.body_slot = body_slot(writer, options);
  TocSource toc;
  if (options.number_sections && writer.numbering_in_tree()) {
    if (standalone && options.toc && !writer.toc_in_template()) {
      toc.built = true;
      toc.toc = brenk_core::sections::build_toc(doc.blocks, options.toc_depth_or_default(), true,
                                                writer.toc_link_anchors());
    }
    brenk_core::sections::number_sections(doc.blocks);
  }
  return toc;
}

std::optional<std::string> load_partial(const std::optional<std::string>& dir, std::string_view name,
                                        std::string_view format) {
  if (!dir) return std::nullopt;
  std::string file(name);
  auto slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.size() < 2 || last.find('.', 1) == std::string_view::npos) {
    file += '.';
    file += format;
  }
  // A template names its partials inside the template directory: an absolute name, ".." above
  // the directory or a symbolic link out of it would let a template read any file, so each of
  // them reads as a missing partial.
  auto text = brenk_base::files::read_confined(*dir, file, brenk_base::files::AbsolutePaths::kRefused,
                                               standalone_detail::kMaxPartialBytes);
  if (!text || brenk_base::utf8::validate(*text)) return std::nullopt;
  return text;
}

std::string make_standalone(const brenk_core::Writer& writer, const brenk_core::WriterOptions& options,
                            std::string body, const brenk_ast::ast::Document& doc, TocSource toc,
                            std::string_view format) {
  if (auto own = writer.standalone_document(doc, options)) return std::move(*own);
  auto text = standalone_detail::template_text(writer, options);
  if (!text) return body;
  auto parsed = brenk_template::Template::parse(*text);
  if (!parsed) throw parsed.error().to_error();
  const auto& tmpl = parsed.value();
  // Loops and padding let a few bytes of template ask for output without end, so the render
  // runs under a budget: what the document may produce, plus room for the body and for the
  // template's own text repeated a few times.
  namespace budget = brenk_core::budget;
  const std::size_t doc_limit = budget::limit_for(doc);
  std::size_t limit = brenk_base::saturating_add(
      brenk_base::saturating_add(doc_limit, body.size()),
      brenk_base::saturating_mul(text->size(), standalone_detail::kTemplateTextFactor));
  // The context renders the metadata (each value, the title block) as the body was rendered:
  // under a budget of the document's own, so that metadata nested deep enough to multiply its
  // indentation fails before that text is built.
  Value context(budget::scope_with_limit(doc_limit, [&] {
    return build_context(doc, writer, options, std::move(body), std::move(toc), tmpl);
  }));
  std::string fmt(format);
  auto rendered = budget::scope_with_limit(limit, [&] {
    return tmpl.render(context, [&](std::string_view name) {
      return load_partial(options.template_dir, name, fmt);
    });
  });
  if (!rendered) throw rendered.error().to_error();
  std::string out = std::move(rendered).value();
  // Any run of final line feeds becomes exactly one.
  if (!out.empty() && out.back() == '\n') {
    auto keep = out.find_last_not_of('\n');
    out.erase(keep == std::string::npos ? 0 : keep + 1);
    out += '\n';
  }
  return out;
}

}  // namespace brenk_template::standalone
