// Typst include, import, eval and data files.
//
// Every file a document names is read under one root: the base directory the caller gives, else
// the working directory. Inside it, relative names resolve against the directory of the file
// being read and absolute names against the root itself, as the Typst compiler reads them;
// nothing outside the root is ever read (see core/files).
#include <filesystem>

#include "base/unicode/utf8.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/data.hpp"
#include "readers/typst/parser.hpp"

namespace brenk_readers::typst {

namespace files_detail {

// Every file a document opens costs at least this much of the evaluation budget, so that files
// including one another under ever new spellings cannot make path resolution the whole work.
constexpr std::uint64_t kOpenCharge = 4096;

// The path a name stands for from a base directory (both under the root), with runs of
// separators made one, so that paths that differ only there compare equal on the include stack.
std::string joined_path(const std::optional<std::string>& base, const std::string& name) {
  std::filesystem::path p = base ? std::filesystem::path(*base) / name : std::filesystem::path(name);
  std::string text = p.generic_string();
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  return out;
}

std::optional<std::string> parent_directory(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().generic_string();
  if (parent.empty()) return std::nullopt;
  return parent;
}

std::string text_of(const Value& v) {
  if (const Str* s = v.get<Str>()) return s->text;
  return Value::as_text(v);
}

// Appended characters are charged at their size in the buffer.
bool charge_chars(std::size_t n) { return eval_budget::charge_bytes(std::uint64_t{n} * sizeof(char32_t)); }

}  // namespace files_detail

std::optional<std::string> adopted_name(const std::string& name, const ImportList& list, const std::string& module) {
  switch (list.kind) {
    case ImportList::Kind::Module:
      return module + "." + name;
    case ImportList::Kind::Wildcard:
      return name;
    case ImportList::Kind::Items:
      for (const auto& [item, bound] : list.items) {
        if (item.empty()) return bound + "." + name;
        if (item == name) return bound;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

brenk_base::files::DocumentFiles& Parser::document_files() {
  if (!files_) {
    // The caller's base directory becomes the root; below it the base directory is relative.
    files_.emplace(brenk_base::files::AbsolutePaths::kUnderRoot, std::move(base_directory_));
    base_directory_.reset();
  }
  return *files_;
}

std::optional<Loaded> Parser::open_source(const std::string& path) {
  if (path.empty() || depth_ >= kMaxDepth) return std::nullopt;
  brenk_base::files::DocumentFiles& files = document_files();
  std::string resolved = files_detail::joined_path(base_directory_, path);
  if (!include_stack_.insert(resolved).second) return std::nullopt;
  if (!eval_budget::charge_bytes(files_detail::kOpenCharge)) {
    include_stack_.erase(resolved);
    return std::nullopt;
  }
  std::optional<std::string> bytes = files.read(resolved);
  if (!bytes || brenk_base::utf8::validate(*bytes)) {
    include_stack_.erase(resolved);
    return std::nullopt;
  }
  std::u32string text = normalize(*bytes);
  bytes.reset();
  if (!files_detail::charge_chars(text.size())) {
    include_stack_.erase(resolved);
    return std::nullopt;
  }
  Loaded loaded;
  loaded.directory = files_detail::parent_directory(resolved);
  loaded.path = std::move(resolved);
  loaded.start = chars_.size();
  loaded.ends_with_newline = !text.empty() && text.back() == '\n';
  chars_.append(text);
  loaded.end = chars_.size();
  return loaded;
}

ast::Blocks Parser::file_blocks(const Loaded& loaded) {
  std::optional<std::string> saved_base = std::move(base_directory_);
  base_directory_ = loaded.directory;
  std::optional<PendingExpression> saved_pending = std::move(pending_expression_);
  pending_expression_.reset();
  std::size_t saved_pos = pos_;
  std::size_t saved_end = end_;
  pos_ = loaded.start;
  end_ = loaded.end;
  ++depth_;
  ast::Blocks result = blocks(0);
  if (depth_ > 0) --depth_;
  pending_expression_ = std::move(saved_pending);
  base_directory_ = std::move(saved_base);
  pos_ = saved_pos;
  end_ = saved_end;
  include_stack_.erase(loaded.path);
  return result;
}

Value Parser::include_statement() {
  skip_blanks();
  Value source = method_chain(primary_expression(), std::nullopt);
  std::optional<Loaded> loaded = open_source(files_detail::text_of(source));
  if (!loaded) return Value::none();
  ast::Blocks content = file_blocks(*loaded);
  if (loaded->ends_with_newline) include_end_ = pos_;
  return Value::blocks(std::move(content));
}

Value Parser::import_statement() {
  skip_blanks();
  Value source = method_chain(primary_expression(), std::nullopt);
  skip_blanks();
  ImportList list;
  auto as_follows = [&] { return at(pos_) == 'a' && at(pos_ + 1) == 's' && is_blank(at(pos_ + 2)); };
  if (at(pos_) == ':' && !at_end()) {
    ++pos_;
    skip_blanks();
    if (at(pos_) == '*' && !at_end()) {
      ++pos_;
      list.kind = ImportList::Kind::Wildcard;
    } else {
      list.kind = ImportList::Kind::Items;
      while (true) {
        skip_blanks();
        std::string name = read_path();
        if (name.empty()) break;
        skip_blanks();
        std::string bound = name;
        if (as_follows()) {
          pos_ += 2;
          skip_blanks();
          bound = read_path();
        }
        list.items.emplace_back(std::move(name), std::move(bound));
        skip_blanks();
        if (at(pos_) != ',' || at_end()) break;
        ++pos_;
      }
    }
  } else if (as_follows()) {
    pos_ += 2;
    skip_blanks();
    list.kind = ImportList::Kind::Items;
    list.items.emplace_back(std::string(), read_path());
  }

  if (const Str* file = source.get<Str>()) {
    std::optional<Loaded> loaded = open_source(file->text);
    if (!loaded) return Value::none();
    // The module sees none of the importer's bindings; what it binds becomes the module.
    std::map<std::string, Value> saved_variables = std::move(variables_);
    std::map<std::string, Function> saved_functions = std::move(functions_);
    variables_.clear();
    functions_.clear();
    file_blocks(*loaded);
    std::map<std::string, Value> module_variables = std::move(variables_);
    std::map<std::string, Function> module_functions = std::move(functions_);
    variables_ = std::move(saved_variables);
    functions_ = std::move(saved_functions);
    std::string module = std::filesystem::path(loaded->path).stem().string();
    if (brenk_base::utf8::validate(module)) module.clear();
    for (auto& [name, value] : module_variables)
      if (auto adopted = adopted_name(name, list, module)) variables_[*adopted] = std::move(value);
    for (auto& [name, function] : module_functions)
      if (auto adopted = adopted_name(name, list, module)) functions_[*adopted] = std::move(function);
    return Value::none();
  }

  std::string module = Value::as_text(source);
  if (const Name* n = source.get<Name>()) module = n->text;
  switch (list.kind) {
    case ImportList::Kind::Module:
      break;
    case ImportList::Kind::Wildcard:
      wildcard_modules_.push_back(module);
      break;
    case ImportList::Kind::Items:
      for (const auto& [name, bound] : list.items) aliases_[bound] = module + "." + name;
      break;
  }
  return Value::none();
}

Value Parser::eval_call(const Args& arguments) {
  const Value* code = first_positional(arguments);
  if (!code) return Value::none();
  std::string text = files_detail::text_of(*code);
  if (text.empty() || depth_ >= kMaxDepth) return Value::none();
  std::u32string chars = normalize(text);
  if (!files_detail::charge_chars(chars.size())) return Value::none();
  std::size_t start = chars_.size();
  chars_.append(chars);
  std::size_t saved_pos = pos_;
  std::size_t saved_end = end_;
  bool saved_newline_stops = newline_stops_;
  pos_ = start;
  end_ = chars_.size();
  newline_stops_ = false;
  ++depth_;
  skip_argument_space();
  Value result = argument_value();
  if (depth_ > 0) --depth_;
  newline_stops_ = saved_newline_stops;
  pos_ = saved_pos;
  end_ = saved_end;
  return result;
}

Value Parser::data_call(const std::string& function, const Args& arguments) {
  const Value* argument = first_positional(arguments);
  if (!argument) return Value::none();
  std::string path = files_detail::text_of(*argument);
  if (path.empty()) return Value::none();
  if (!eval_budget::charge_bytes(files_detail::kOpenCharge)) return Value::none();
  brenk_base::files::DocumentFiles& files = document_files();
  std::optional<std::string> text = files.read(files_detail::joined_path(base_directory_, path));
  if (!text || brenk_base::utf8::validate(*text)) return Value::none();
  std::optional<Value> value = data::load(function, *text);
  return value ? std::move(*value) : Value::none();
}

}  // namespace brenk_readers::typst
