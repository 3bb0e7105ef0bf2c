// Delimited text as one table: the CSV reader (comma, double-quote quoting) and the TSV reader
// (tab, no quoting), and the record parser they share with other readers' csv data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/reader.hpp"

namespace brenk_readers::csv {

using Record = std::vector<std::string>;

// The records of a delimited text, in order; records may differ in their number of fields.
std::vector<Record> parse_records(std::string_view text, char separator, bool quoting);

// One table whose head row is the first record; no blocks when there are no records.
brenk_ast::ast::Document build_document(std::vector<Record> records, std::size_t input_size);

class CsvReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text, const brenk_core::ReaderOptions& options) const override;
};

class TsvReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text, const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::csv
