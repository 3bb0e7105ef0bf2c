// The Python extension module `zurezor._native_wrapper` and its one function, convert.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/own_ranges.hpp"
#include "ast/tree_memory.hpp"
#include "base/error.hpp"
#include "base/text/kept_buffer.hpp"
#include "core/options.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/registry.hpp"
#include "highlight/style.hpp"
#include "pipeline/heap_settle.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/utf_codec.hpp"

namespace {

constexpr std::array<const char*, 26> kArgNames{
    "from_format",      "to_format",         "input_text",         "wrap",
    "columns",          "number_sections",   "toc",                "toc_depth",
    "math_method",      "math_url",          "standalone",         "template",
    "template_dir",     "variables",         "metadata",           "highlight_style",
    "no_highlight",     "idiomatic_highlight", "greedy_paragraphs", "extensions",
    "epub_cover_image", "epub_metadata_xml", "epub_subdirectory",  "epub_split_level",
    "epub_stylesheets", "docx_reference_doc"};

enum Arg : int {
  kFromFormat, kToFormat, kInputText, kWrap, kColumns, kNumberSections, kToc, kTocDepth,
  kMathMethod, kMathUrl, kStandalone, kTemplate, kTemplateDir, kVariables, kMetadata,
  kHighlightStyle, kNoHighlight, kIdiomaticHighlight, kGreedyParagraphs, kExtensions,
  kEpubCoverImage, kEpubMetadataXml, kEpubSubdirectory, kEpubSplitLevel, kEpubStylesheets,
  kDocxReferenceDoc,
};

// A Python exception is already set.
struct PyFailure {};

// Sets an exception whose text may hold any character, U+0000 included.
void set_error(PyObject* type, const std::string& msg) {
  PyObject* text = PyUnicode_DecodeUTF8(msg.data(), static_cast<Py_ssize_t>(msg.size()), "replace");
  if (!text) return;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

// Attaches the note naming the argument to the pending exception and gives up.
[[noreturn]] void fail_arg(int index) {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (value) {
    std::string note = std::string("while processing '") + kArgNames[index] + "'";
    PyObject* r = PyObject_CallMethod(value, "add_note", "s", note.c_str());
    if (r) {
      Py_DECREF(r);
    } else {
      PyErr_Clear();
      PyObject* notes = PyList_New(0);
      PyObject* n = PyUnicode_FromString(note.c_str());
      if (notes && n && PyList_Append(notes, n) == 0) PyObject_SetAttrString(value, "__notes__", notes);
      Py_XDECREF(n);
      Py_XDECREF(notes);
      PyErr_Clear();
    }
  }
  PyErr_Restore(type, value, tb);
  throw PyFailure{};
}

[[noreturn]] void type_error_arg(int index, const std::string& msg) {
  PyErr_SetString(PyExc_TypeError, msg.c_str());
  fail_arg(index);
}

std::string type_name(PyObject* o) { return Py_TYPE(o)->tp_name; }

bool is_none(PyObject* o) { return o == nullptr || o == Py_None; }

std::string extract_str(PyObject* o, int index) {
  if (!PyUnicode_Check(o)) type_error_arg(index, "expected str, got " + type_name(o));
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (!s) fail_arg(index);
  return std::string(s, static_cast<std::size_t>(n));
}

std::optional<std::string> opt_str(PyObject* o, int index) {
  if (is_none(o)) return std::nullopt;
  return extract_str(o, index);
}

bool opt_bool(PyObject* o, int index) {
  if (is_none(o)) return false;
  if (!PyBool_Check(o)) type_error_arg(index, "expected bool, got " + type_name(o));
  return o == Py_True;
}

std::optional<std::uint32_t> opt_u32(PyObject* o, int index) {
  if (is_none(o)) return std::nullopt;
  if (PyBool_Check(o) || !PyIndex_Check(o)) type_error_arg(index, "expected int, got " + type_name(o));
  PyObject* i = PyNumber_Index(o);
  if (!i) fail_arg(index);
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(i, &overflow);
  Py_DECREF(i);
  if (v == -1 && PyErr_Occurred()) fail_arg(index);
  if (overflow != 0 || v < 0 || v > 0xFFFFFFFFLL) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    fail_arg(index);
  }
  return static_cast<std::uint32_t>(v);
}

// A sequence that is not a str, as a fast sequence (new reference).
PyObject* as_sequence(PyObject* o, int index, const char* what) {
  if (PyUnicode_Check(o) || !PySequence_Check(o))
    type_error_arg(index, std::string("expected a sequence of ") + what + ", got " + type_name(o));
  PyObject* seq = PySequence_Fast(o, "expected a sequence");
  if (!seq) fail_arg(index);
  return seq;
}

struct Ref {
  PyObject* p;
  ~Ref() { Py_XDECREF(p); }
};

std::vector<std::string> str_list(PyObject* o, int index) {
  Ref seq{as_sequence(o, index, "str")};
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.p);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) out.push_back(extract_str(PySequence_Fast_GET_ITEM(seq.p, i), index));
  return out;
}

std::vector<std::pair<std::string, std::string>> pair_list(PyObject* o, int index) {
  Ref seq{as_sequence(o, index, "(str, str) tuples")};
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.p);
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(seq.p, i);
    if (!PyTuple_Check(item)) type_error_arg(index, "expected tuple, got " + type_name(item));
    if (PyTuple_GET_SIZE(item) != 2)
      type_error_arg(index, "expected tuple of length 2, got length " + std::to_string(PyTuple_GET_SIZE(item)));
    out.emplace_back(extract_str(PyTuple_GET_ITEM(item, 0), index),
                     extract_str(PyTuple_GET_ITEM(item, 1), index));
  }
  return out;
}

// bytes, bytearray, or a sequence of integers 0 to 255. Returns false (no error set) when the
// object is none of these kinds; raises for a sequence holding something else.
bool byte_list(PyObject* o, std::vector<std::uint8_t>& out, int index, bool strict) {
  if (PyBytes_Check(o)) {
    auto* p = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(o));
    out.assign(p, p + PyBytes_GET_SIZE(o));
    return true;
  }
  if (PyByteArray_Check(o)) {
    auto* p = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(o));
    out.assign(p, p + PyByteArray_GET_SIZE(o));
    return true;
  }
  if (PyUnicode_Check(o) || !PySequence_Check(o)) {
    if (!strict) return false;
    type_error_arg(index, "expected bytes, got " + type_name(o));
  }
  PyObject* seq = PySequence_Fast(o, "expected a sequence");
  if (!seq) {
    if (!strict) {
      PyErr_Clear();
      return false;
    }
    fail_arg(index);
  }
  Ref hold{seq};
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
  out.clear();
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(seq, i);
    if (PyBool_Check(item) || !PyLong_Check(item)) {
      if (!strict) return false;
      type_error_arg(index, "expected int, got " + type_name(item));
    }
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (overflow != 0 || v < 0 || v > 255) {
      if (!strict) return false;
      PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
      fail_arg(index);
    }
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> opt_bytes(PyObject* o, int index) {
  if (is_none(o)) return std::nullopt;
  std::vector<std::uint8_t> out;
  byte_list(o, out, index, true);
  return out;
}

[[noreturn]] void runtime_error(const std::string& msg) {
  set_error(PyExc_RuntimeError, msg);
  throw PyFailure{};
}

std::string names_list(const std::vector<const char*>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    s += "'";
    s += names[i];
    s += "'";
  }
  return s;
}

// Binds positional and keyword arguments to the 26 slots. Returns false with an exception set.
bool bind_args(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, std::array<PyObject*, 26>& slots) {
  slots.fill(nullptr);
  constexpr Py_ssize_t kMax = 26;
  if (nargs > kMax) {
    PyErr_Format(PyExc_TypeError, "convert() takes from 3 to 26 positional arguments but %zd %s given",
                 nargs, nargs == 1 ? "was" : "were");
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<std::size_t>(i)] = args[i];
  if (kwnames) {
    Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nk; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      const char* name = PyUnicode_AsUTF8(key);
      if (!name) return false;
      std::size_t idx = kArgNames.size();
      for (std::size_t j = 0; j < kArgNames.size(); ++j)
        if (std::strcmp(kArgNames[j], name) == 0) { idx = j; break; }
      if (idx == kArgNames.size()) {
        PyErr_Format(PyExc_TypeError, "convert() got an unexpected keyword argument '%s'", name);
        return false;
      }
      if (slots[idx]) {
        PyErr_Format(PyExc_TypeError, "convert() got multiple values for argument '%s'", name);
        return false;
      }
      slots[idx] = args[nargs + k];
    }
  }
  std::vector<const char*> missing;
  for (int i = 0; i < 3; ++i)
    if (!slots[static_cast<std::size_t>(i)]) missing.push_back(kArgNames[static_cast<std::size_t>(i)]);
  if (!missing.empty()) {
    std::string msg = "convert() missing " + std::to_string(missing.size()) + " required positional argument" +
                      (missing.size() == 1 ? "" : "s") + ": " + names_list(missing);
    PyErr_SetString(PyExc_TypeError, msg.c_str());
    return false;
  }
  return true;
}

// The UTF-8 form of a str that is not ASCII and has none cached, encoded into `buffer`; an
// empty view (null data) when the str is ASCII or has its UTF-8 form already (both free to
// ask for), or holds a lone surrogate (left to the caller's error path).
std::string_view utf8_temporary(PyObject* o, std::unique_ptr<char[]>& buffer) {
#if PY_VERSION_HEX < 0x030C0000
  if (PyUnicode_READY(o) < 0) {
    PyErr_Clear();
    return {};
  }
#endif
  if (PyUnicode_IS_ASCII(o) || reinterpret_cast<PyCompactUnicodeObject*>(o)->utf8) return {};
  const auto n = static_cast<std::size_t>(PyUnicode_GET_LENGTH(o));
  const int kind = PyUnicode_KIND(o);
  const void* data = PyUnicode_DATA(o);
  // Room for the longest form: two bytes per Latin-1 character, three per UCS-2 unit, four.
  std::size_t room = n * (kind == PyUnicode_1BYTE_KIND ? 2 : kind == PyUnicode_2BYTE_KIND ? 3 : 4);
  auto buf = std::make_unique_for_overwrite<char[]>(room + 1);
  std::size_t len = brenk::utf_codec::kFailed;
  if (kind == PyUnicode_1BYTE_KIND)
    len = brenk::utf_codec::encode_latin1(static_cast<const std::uint8_t*>(data), n, buf.get());
  else if (kind == PyUnicode_2BYTE_KIND)
    len = brenk::utf_codec::encode_ucs2(static_cast<const std::uint16_t*>(data), n, buf.get());
  else
    len = brenk::utf_codec::encode_ucs4(static_cast<const std::uint32_t*>(data), n, buf.get());
  if (len == brenk::utf_codec::kFailed) return {};
  buffer = std::move(buf);
  return std::string_view(buffer.get(), len);
}

// What one call keeps between the steps of the conversion.
struct CallState {
  // A temporary UTF-8 form of a str input, released as soon as the document is read.
  std::unique_ptr<char[]> encoded;
  // The measure of a large text output, taken when it was written.
  std::optional<brenk::utf_codec::Scan> scan;
};

// A str of `count` characters up to `max` from valid UTF-8 that `scan` measured.
PyObject* str_from_scanned(const std::string& text, const brenk::utf_codec::Scan& scan) {
  namespace codec = brenk::utf_codec;
  PyObject* u = PyUnicode_New(static_cast<Py_ssize_t>(scan.count), scan.max < 0x7F ? 0x7F : scan.max);
  if (!u || scan.count == 0) return u;
  brenk_ast::ast::own_ranges::advise_large_pages(PyUnicode_DATA(u), scan.count * PyUnicode_KIND(u));
  switch (PyUnicode_KIND(u)) {
    case PyUnicode_1BYTE_KIND:
      if (scan.max < 0x80) std::memcpy(PyUnicode_1BYTE_DATA(u), text.data(), text.size());
      else codec::decode_latin1(text.data(), text.size(), PyUnicode_1BYTE_DATA(u));
      break;
    case PyUnicode_2BYTE_KIND: codec::decode_ucs2(text.data(), text.size(), PyUnicode_2BYTE_DATA(u)); break;
    default: codec::decode_ucs4(text.data(), text.size(), PyUnicode_4BYTE_DATA(u)); break;
  }
  return u;
}

// The output as a str: measured first, so that the str is made once at its final width. A
// measure taken before (`known`) is used as it is.
PyObject* str_from_utf8(const std::string& text, const std::optional<brenk::utf_codec::Scan>& known) {
  namespace codec = brenk::utf_codec;
  if (!known) {
    // Most output is ASCII: copied as it is checked, into a str made for it.
    PyObject* ascii = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 0x7F);
    if (!ascii) return nullptr;
    if (text.empty()) return ascii;
    char* data = reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(ascii));
    // Large pages are asked for once the start has shown the text to be ASCII: most text that is
    // not shows it early, and the str made for ASCII is then dropped.
    constexpr std::size_t kProbe = std::size_t{1} << 20;
    const std::size_t head = std::min(text.size(), kProbe);
    if (codec::copy_ascii(text.data(), head, data) == head) {
      brenk_ast::ast::own_ranges::advise_large_pages(data + head, text.size() - head);
      if (head + codec::copy_ascii(text.data() + head, text.size() - head, data + head) == text.size())
        return ascii;
    }
    Py_DECREF(ascii);
  }
  const codec::Scan scan = known ? *known : codec::scan(text.data(), text.size());
  if (!scan.valid) return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  return str_from_scanned(text, scan);
}

// Output this large whose str is four bytes a character (it holds a character beyond U+FFFF) is
// made in the room of the freed document, not in new pages, when the freed document's blocks can
// join into long free ranges (see heap_settle).
constexpr std::size_t kWideSettleFrom = 256 * 1024;

void prepare_for_wide_output(const brenk_core::Output& out, void* context) {
  const auto* text = std::get_if<std::string>(&out);
  if (!text || text->size() < kWideSettleFrom) return;
  // Measured once, here: the str is made from this measure.
  const brenk::utf_codec::Scan scan = brenk::utf_codec::scan(text->data(), text->size());
  static_cast<CallState*>(context)->scan = scan;
  const bool four =
      scan.valid ? scan.max > 0xFFFF : brenk::utf_codec::has_four_byte_lead(text->data(), text->size());
  if (four) brenk::heap_settle::fill_small_block_cache();
  // The str is made once the tree is gone: the pages its lists leave behind make room for it
  // (up to two bytes a character, four with a character above U+FFFF).
  if (auto* session = brenk_ast::ast::tree_memory::current()) session->make_room(text->size() * (four ? 4 : 2));
}

PyObject* convert_impl(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  std::array<PyObject*, 26> a;
  if (!bind_args(args, nargs, kwnames, a)) return nullptr;

  // Argument extraction, in the order of the parameters.
  std::string from = extract_str(a[kFromFormat], kFromFormat);
  std::string to = extract_str(a[kToFormat], kToFormat);
  PyObject* input_obj = a[kInputText];
  auto wrap = opt_str(a[kWrap], kWrap);
  auto columns = opt_u32(a[kColumns], kColumns);
  bool number_sections = opt_bool(a[kNumberSections], kNumberSections);
  bool toc = opt_bool(a[kToc], kToc);
  auto toc_depth = opt_u32(a[kTocDepth], kTocDepth);
  auto math_method = opt_str(a[kMathMethod], kMathMethod);
  auto math_url = opt_str(a[kMathUrl], kMathUrl);
  bool standalone = opt_bool(a[kStandalone], kStandalone);
  auto template_text = opt_str(a[kTemplate], kTemplate);
  auto template_dir = opt_str(a[kTemplateDir], kTemplateDir);
  std::vector<std::pair<std::string, std::string>> variables;
  if (!is_none(a[kVariables])) variables = pair_list(a[kVariables], kVariables);
  std::vector<std::pair<std::string, std::string>> metadata;
  if (!is_none(a[kMetadata])) metadata = pair_list(a[kMetadata], kMetadata);
  auto highlight_style = opt_str(a[kHighlightStyle], kHighlightStyle);
  bool no_highlight = opt_bool(a[kNoHighlight], kNoHighlight);
  bool idiomatic = opt_bool(a[kIdiomaticHighlight], kIdiomaticHighlight);
  bool greedy = opt_bool(a[kGreedyParagraphs], kGreedyParagraphs);
  std::vector<std::string> ext_items;
  if (!is_none(a[kExtensions])) ext_items = str_list(a[kExtensions], kExtensions);
  auto cover = opt_bytes(a[kEpubCoverImage], kEpubCoverImage);
  auto epub_metadata_xml = opt_str(a[kEpubMetadataXml], kEpubMetadataXml);
  auto epub_subdirectory = opt_str(a[kEpubSubdirectory], kEpubSubdirectory);
  auto epub_split_level = opt_u32(a[kEpubSplitLevel], kEpubSplitLevel);
  std::vector<std::string> stylesheets;
  if (!is_none(a[kEpubStylesheets])) stylesheets = str_list(a[kEpubStylesheets], kEpubStylesheets);
  auto reference_doc = opt_bytes(a[kDocxReferenceDoc], kDocxReferenceDoc);

  // 1. Option records.
  brenk_core::ReaderOptions ro;
  ro.greedy_paragraphs = greedy;
  brenk_core::WriterOptions wo;

  // 2. Extension items apply to both sides.
  for (const std::string& item : ext_items) {
    bool on = true;
    std::string_view name = item;
    if (!name.empty() && name[0] == '-') {
      on = false;
      name.remove_prefix(1);
    } else if (!name.empty() && name[0] == '+') {
      name.remove_prefix(1);
    }
    auto e = brenk_core::extensions::from_name(name);
    if (e == brenk_core::Extension::unknown) continue;
    ro.extensions.set(e, on);
    wo.extensions.set(e, on);
  }

  // 3. Wrap mode.
  if (wrap) {
    if (*wrap == "auto") wo.wrap = brenk_core::WrapMode::Auto;
    else if (*wrap == "none") wo.wrap = brenk_core::WrapMode::None;
    else if (*wrap == "preserve") wo.wrap = brenk_core::WrapMode::Preserve;
    else runtime_error("Invalid wrap mode: " + *wrap);
  }

  // 4.
  wo.columns = columns;
  wo.number_sections = number_sections;
  wo.toc = toc;
  wo.toc_depth = toc_depth;

  // 5. Math.
  if (math_method) {
    using K = brenk_core::MathMethod::Kind;
    if (*math_method == "plain") wo.math = {K::Plain, std::nullopt};
    else if (*math_method == "mathjax") wo.math = {K::MathJax, math_url};
    else if (*math_method == "katex") wo.math = {K::KaTeX, math_url};
    else runtime_error("Invalid math method: " + *math_method);
  }

  // 6. Highlighting.
  if (no_highlight) {
    wo.highlight.idiomatic = false;
  } else if (idiomatic) {
    wo.highlight.idiomatic = true;
  } else if (highlight_style) {
    std::optional<brenk_highlight::style::Theme> theme;
    try {
      theme = brenk_highlight::registry::builtin_style(*highlight_style);
      if (!theme) {
        auto bytes = brenk_highlight::style::read_theme_file(*highlight_style);
        if (!bytes) runtime_error("Unknown highlight style: " + *highlight_style);
        theme = brenk_highlight::style::Theme::from_json(*bytes);
      }
    } catch (const brenk_highlight::style::Error& e) {
      runtime_error(e.what());
    }
    wo.highlight.theme = std::make_shared<const brenk_highlight::style::Theme>(std::move(*theme));
    wo.highlight.highlighter = std::make_shared<brenk_highlight::highlighter::Highlighter>();
  }

  // 7. Standalone and templates.
  wo.standalone = standalone;
  if (template_text) {
    wo.template_text = std::make_shared<const std::string>(std::move(*template_text));
    wo.standalone = true;
  }
  wo.template_dir = std::move(template_dir);
  wo.variables = std::move(variables);

  // 8. Metadata: plain strings, later pairs replace earlier ones.
  for (auto& [k, v] : metadata) wo.metadata[k] = brenk_ast::ast::MetaValue::string(std::move(v));

  // 9. EPUB and DOCX.
  auto epub = std::make_shared<brenk_core::EpubOptions>();
  if (cover) epub->cover_image.emplace("cover.jpg", std::move(*cover));
  epub->metadata_xml = std::move(epub_metadata_xml);
  epub->subdirectory = std::move(epub_subdirectory);
  epub->split_level = epub_split_level;
  epub->stylesheets = std::move(stylesheets);
  wo.epub = std::move(epub);
  wo.docx.reference_doc = std::move(reference_doc);

  // 10. Input.
  std::vector<std::uint8_t> owned;
  CallState state;
  std::unique_ptr<char[]>& encoded = state.encoded;
  std::string_view input;
  if (PyUnicode_Check(input_obj) && (input = utf8_temporary(input_obj, encoded)).data()) {
    // Encoded here: the str keeps no UTF-8 copy of itself once the call is over.
  } else if (PyUnicode_Check(input_obj)) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(input_obj, &n);
    if (!s) {
      // The only str that has no UTF-8 form holds a lone surrogate: say which, and where.
      PyErr_Clear();
      Py_ssize_t len = PyUnicode_GetLength(input_obj);
      for (Py_ssize_t i = 0; i < len; ++i) {
        Py_UCS4 c = PyUnicode_ReadChar(input_obj, i);
        if (c >= 0xD800 && c <= 0xDFFF) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "input is not valid Unicode: lone surrogate U+%04X at index %zd",
                        static_cast<unsigned>(c), i);
          PyErr_SetString(PyExc_RuntimeError, buf);
          return nullptr;
        }
      }
      PyErr_SetString(PyExc_RuntimeError, "input is not valid Unicode");
      return nullptr;
    }
    input = std::string_view(s, static_cast<std::size_t>(n));
  } else if (byte_list(input_obj, owned, kInputText, false)) {
    input = std::string_view(reinterpret_cast<const char*>(owned.data()), owned.size());
  } else {
    PyErr_SetString(PyExc_TypeError, "input must be str or bytes");
    return nullptr;
  }

  // A str cannot hold a package: say so instead of reading its text as a broken archive.
  if (PyUnicode_Check(input_obj)) brenk::require_text_reader(from);

  // 11. Convert. A temporary UTF-8 form of the input is released as soon as the document is read.
  brenk::ConvertHooks hooks;
  hooks.after_read = [](void* p) { static_cast<CallState*>(p)->encoded.reset(); };
  hooks.after_write = prepare_for_wide_output;
  hooks.context = &state;
  brenk_core::Output out = brenk::convert(
      from, to, brenk_core::Bytes(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), ro, wo,
      hooks);
  if (auto* text = std::get_if<std::string>(&out)) {
    PyObject* result = str_from_utf8(*text, state.scan);
    // The output's room serves the next call's output (see kept_buffer).
    brenk_base::kept_buffer::give_back(std::move(*text));
    return result;
  }
  auto& bytes = std::get<std::vector<std::uint8_t>>(out);
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* convert(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  try {
    return convert_impl(args, nargs, kwnames);
  } catch (const PyFailure&) {
    return nullptr;
  } catch (const brenk_base::Error& e) {
    set_error(PyExc_RuntimeError, e.message());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    set_error(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "internal error");
  }
  return nullptr;
}

PyMethodDef kConvertDef = {
    "convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&convert)),
    METH_FASTCALL | METH_KEYWORDS,
    "convert(from_format, to_format, input_text, wrap=None, columns=None, number_sections=False, "
    "toc=False, toc_depth=None, math_method=None, math_url=None, standalone=False, template=None, "
    "template_dir=None, variables=None, metadata=None, highlight_style=None, no_highlight=False, "
    "idiomatic_highlight=False, greedy_paragraphs=False, extensions=None, epub_cover_image=None, "
    "epub_metadata_xml=None, epub_subdirectory=None, epub_split_level=None, epub_stylesheets=None, "
    "docx_reference_doc=None)\n--\n\n"};

int exec_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "expected a module object");
    return -1;
  }
  PyObject* name = PyModule_GetNameObject(module);
  if (!name) return -1;
  PyObject* fn = PyCFunction_NewEx(&kConvertDef, module, name);
  Py_DECREF(name);
  if (!fn) return -1;
  if (PyModule_AddObject(module, "convert", fn) < 0) {
    Py_DECREF(fn);
    return -1;
  }
  return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "_native_wrapper", "", 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__native_wrapper(void) { return PyModuleDef_Init(&kModuleDef); }
