// Delimited text as one table: the CSV reader (comma, double-quote quoting) and the TSV reader
// (tab, no quoting), and the record parser they share with other readers' csv data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/reader.hpp"

namespace brenk_readers::csv {

using Record = std::vector<std::string>;

// The records of a delimited text in one piece: every field's text one after another in
// `text`, where field f ends at `field_ends[f]` and record r's fields end at index
// `record_ends[r]` of `field_ends`. A line of a million commas costs a word a field here, not
// a string each.
struct Records {
  std::string text;
  std::vector<std::size_t> field_ends;
  std::vector<std::size_t> record_ends;

  std::size_t size() const { return record_ends.size(); }
  bool empty() const { return record_ends.empty(); }
  std::size_t first_field(std::size_t record) const { return record ? record_ends[record - 1] : 0; }
  std::size_t fields(std::size_t record) const { return record_ends[record] - first_field(record); }
  std::string_view field(std::size_t f) const {
    const std::size_t start = f ? field_ends[f - 1] : 0;
    return std::string_view(text).substr(start, field_ends[f] - start);
  }
};

// The records of a delimited text, in order; records may differ in their number of fields.
Records scan_records(std::string_view text, char separator, bool quoting);
std::vector<Record> parse_records(std::string_view text, char separator, bool quoting);

// One table whose head row is the first record; no blocks when there are no records.
brenk_ast::ast::Document build_document(const Records& records, std::size_t input_size);

class CsvReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text, const brenk_core::ReaderOptions& options) const override;
};

class TsvReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text, const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::csv
