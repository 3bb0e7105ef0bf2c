// The record grammar of delimited text, one left-to-right pass.
#include <cstring>

#include "readers/csv/csv.hpp"

namespace brenk_readers::csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_break(char c) { return c == '\n' || c == '\r'; }

}  // namespace

std::vector<Record> parse_records(std::string_view text, char separator, bool quoting) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<Record> records;
  Record record;
  std::string field;
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool after_separator = false;

  auto end_field = [&] {
    record.push_back(std::move(field));
    field.clear();
  };

  while (i < n) {
    // At the start of a field.
    if (after_separator) {
      while (i < n && (text[i] == ' ' || text[i] == '\t') && text[i] != separator) ++i;
    }
    if (quoting && i < n && text[i] == '"') {
      ++i;
      for (;;) {
        const char* q = static_cast<const char*>(std::memchr(text.data() + i, '"', n - i));
        if (!q) {  // never closed: the rest of the text
          field.append(text.substr(i));
          i = n;
          break;
        }
        std::size_t at = static_cast<std::size_t>(q - text.data());
        field.append(text.substr(i, at - i));
        if (at + 1 < n && text[at + 1] == '"') {
          field.push_back('"');
          i = at + 2;
          continue;
        }
        i = at + 1;
        break;
      }
    }
    // The unquoted rest of the field, up to a separator or a line break.
    std::size_t start = i;
    while (i < n && text[i] != separator && !is_break(text[i])) ++i;
    field.append(text.substr(start, i - start));
    if (i == n) break;
    if (text[i] == separator) {
      end_field();
      after_separator = true;
      ++i;
      continue;
    }
    // A line break: LF, CR, or CR LF.
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    ++i;
    end_field();
    records.push_back(std::move(record));
    record.clear();
    after_separator = false;
  }
  if (!field.empty() || !record.empty()) {
    end_field();
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace brenk_readers::csv
