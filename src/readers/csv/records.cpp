// The record grammar of delimited text, one left-to-right pass.
#include <cstring>

#include "readers/csv/csv.hpp"

namespace brenk_readers::csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_break(char c) { return c == '\n' || c == '\r'; }

}  // namespace

Records scan_records(std::string_view text, char separator, bool quoting) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  Records records;
  std::string& field = records.text;  // every field's text, one after another
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool after_separator = false;
  std::size_t record_start = 0;  // the first field of the open record

  auto end_field = [&] { records.field_ends.push_back(field.size()); };
  auto end_record = [&] {
    records.record_ends.push_back(records.field_ends.size());
    record_start = records.field_ends.size();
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
    end_record();
    after_separator = false;
  }
  const std::size_t last_end = records.field_ends.empty() ? 0 : records.field_ends.back();
  if (field.size() > last_end || records.field_ends.size() > record_start) {
    end_field();
    end_record();
  }
  return records;
}

std::vector<Record> parse_records(std::string_view text, char separator, bool quoting) {
  const Records scanned = scan_records(text, separator, quoting);
  std::vector<Record> records(scanned.size());
  for (std::size_t r = 0; r < scanned.size(); ++r) {
    records[r].reserve(scanned.fields(r));
    for (std::size_t f = scanned.first_field(r); f < scanned.record_ends[r]; ++f)
      records[r].emplace_back(scanned.field(f));
  }
  return records;
}

}  // namespace brenk_readers::csv
