// Cutting a document into section divisions and the divisions into chapters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::epub::sections {

struct Chapter {
  std::string file;  // ch001.xhtml
  std::string id;    // ch001_xhtml
  brenk_ast::ast::Blocks blocks;
};

// The identifiers in use, and for each base the next suffix worth trying.
class UsedIds {
 public:
  void add(const std::string& id) { used_.insert(id); }
  bool contains(const std::string& id) const { return used_.count(id) != 0; }
  // `base` when unused, else the first unused base-1, base-2, …; it is in use afterwards.
  std::string unique_id(const std::string& base);

 private:
  std::unordered_set<std::string> used_;
  std::unordered_map<std::string, std::uint64_t> next_;
};

brenk_ast::ast::Blocks make_sections(brenk_ast::ast::Blocks blocks, const brenk_ast::ast::Inlines& title);

std::vector<brenk_ast::ast::Blocks> split_chapters(brenk_ast::ast::Blocks sections, std::int64_t split_level);

std::vector<Chapter> build_chapter_files(std::vector<brenk_ast::ast::Blocks> chapters);

// "ch" and n (from 1) zero-filled to three digits, ".xhtml".
std::string chapter_file_name(std::size_t n);

// The value of the first class "level" + signed decimal number.
std::optional<std::int64_t> level_class(const std::vector<std::string>& classes);

}  // namespace brenk_writers::epub::sections
