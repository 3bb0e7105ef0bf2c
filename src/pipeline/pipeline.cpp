#include "pipeline/pipeline.hpp"

#include <algorithm>
#include <array>

#include "ast/tree_memory.hpp"
#include "base/error.hpp"
#include "base/stack/segment.hpp"
#include "pipeline/format_spec.hpp"
#include "pipeline/registry.hpp"
#include "pipeline/safe_html.hpp"
#include "template/standalone.hpp"

namespace brenk {

namespace standalone = brenk_template::standalone;

namespace pipeline_detail {

bool writes_html(std::string_view name) {
  return name == "html" || name == "html4" || name == "html5" || name == "revealjs" || name == "epub" ||
         name == "epub2" || name == "epub3";
}

// raw_html off, for a reader that knows the extension or in the writer's own spec, is how the
// caller says the document is not to be trusted.
bool untrusted(std::string_view from_spec, std::string_view to_spec, const brenk_core::ReaderOptions& ro,
               const brenk_core::WriterOptions& wo) {
  using brenk_core::Extension;
  auto [name, set] = format_spec::parse_reader_format_spec(from_spec);
  auto supported = brenk_core::extensions::supported_extensions(name);
  if (supported && supported->has(Extension::raw_html) && !set.has(Extension::raw_html) &&
      !ro.extensions.has(Extension::raw_html))
    return true;
  return format_spec::turns_off(to_spec, Extension::raw_html) && !wo.extensions.has(Extension::raw_html);
}

}  // namespace pipeline_detail

using brenk_ast::ast::Document;
using brenk_core::Output;

namespace {
// The readers of ZIP packages, sorted. RTF is read as bytes too (for its code pages), but it is
// text that callers hold as a str as often as not, so a str stays welcome there.
constexpr std::array<std::string_view, 3> kPackageReaders{"docx", "epub", "odt"};
}  // namespace

void require_text_reader(std::string_view from_spec) {
  std::string name = format_spec::parse_reader_format_spec(from_spec).first;
  brenk_core::AnyReader reader = registry::any_reader_for(name);
  if (std::holds_alternative<std::unique_ptr<brenk_core::BytesReader>>(reader.reader) &&
      std::binary_search(kPackageReaders.begin(), kPackageReaders.end(), std::string_view(name)))
    throw brenk_base::Error::binary_format(name);
}

brenk_core::DocumentWithMedia read_document(std::string_view from_spec, brenk_core::Bytes input,
                                            const brenk_core::ReaderOptions& options) {
  auto [name, set] = format_spec::parse_reader_format_spec(from_spec);
  brenk_core::AnyReader reader = registry::any_reader_for(name);
  brenk_core::ReaderOptions own = options;
  own.extensions = brenk_core::Extensions::set_union(set, options.extensions);
  own.greedy_paragraphs = options.greedy_paragraphs || (name.size() >= 8 && name.starts_with("markdown"));
  return reader.read_media(input, own);
}

namespace {

Output render_output(std::string_view to_spec, Document& doc, brenk_core::MediaBag media,
                     const brenk_core::WriterOptions& options, bool untrusted, std::size_t input_size) {
  auto [name, set] = format_spec::parse_format_spec(to_spec);
  if (untrusted && pipeline_detail::writes_html(name)) safe_html::make_safe(doc);
  brenk_core::AnyWriter any = registry::any_writer_for(name);
  brenk_core::WriterOptions own = options;
  own.extensions = brenk_core::Extensions::set_union(set, options.extensions);
  own.extensions_given = true;
  own.media = std::make_shared<brenk_core::MediaBag>(std::move(media));
  if (input_size) own.input_size = input_size;
  standalone::merge_metadata(doc, own.metadata);

  if (auto* bytes = std::get_if<std::unique_ptr<brenk_core::BytesWriter>>(&any.writer))
    return (*bytes)->write_taking(std::move(doc), own);

  const brenk_core::Writer& writer = *std::get<std::unique_ptr<brenk_core::Writer>>(any.writer);
  const bool is_standalone = own.template_text || own.standalone;
  standalone::TocSource toc = standalone::prepare(writer, own, doc, is_standalone);
  std::string body = writer.write(doc, own);
  if (!is_standalone) return body;
  // The template render runs under a budget of its own inside (sized by the document, the body
  // and the template), so a small template cannot multiply a document into gigabytes.
  return standalone::make_standalone(writer, own, std::move(body), doc, std::move(toc), name);
}

}  // namespace

Output render_body(std::string_view to_spec, Document doc, brenk_core::MediaBag media,
                   const brenk_core::WriterOptions& options, bool untrusted, std::size_t input_size,
                   const ConvertHooks* hooks) {
  Output out = render_output(to_spec, doc, std::move(media), options, untrusted, input_size);
  if (hooks && hooks->after_write) hooks->after_write(out, hooks->context);
  return out;
}

Output convert(std::string_view from_spec, std::string_view to_spec, brenk_core::Bytes input,
               const brenk_core::ReaderOptions& reader_options,
               const brenk_core::WriterOptions& writer_options) {
  return convert(from_spec, to_spec, input, reader_options, writer_options, nullptr, nullptr);
}

Output convert(std::string_view from_spec, std::string_view to_spec, brenk_core::Bytes input,
               const brenk_core::ReaderOptions& reader_options,
               const brenk_core::WriterOptions& writer_options, void (*after_read)(void*), void* context) {
  ConvertHooks hooks;
  hooks.after_read = after_read;
  hooks.context = context;
  return convert(from_spec, to_spec, input, reader_options, writer_options, hooks);
}

Output convert(std::string_view from_spec, std::string_view to_spec, brenk_core::Bytes input,
               const brenk_core::ReaderOptions& reader_options,
               const brenk_core::WriterOptions& writer_options, const ConvertHooks& hooks) {
  // Declared first so that it ends last: the tree's lists go back before the session closes.
  brenk_ast::ast::tree_memory::Session tree_session;
  auto [doc, media] = read_document(from_spec, input, reader_options);
  if (hooks.after_read) hooks.after_read(hooks.context);
  bool untrusted = pipeline_detail::untrusted(from_spec, to_spec, reader_options, writer_options);
  return brenk_base::stack::with_stack(brenk_base::stack::kRenderStack, brenk_base::stack::kRenderStack, [&] {
    return render_body(to_spec, std::move(doc), std::move(media), writer_options, untrusted,
                       input.size(), &hooks);
  });
}

}  // namespace brenk
