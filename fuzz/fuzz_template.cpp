// A template given as an option, rendered for a small fixed document whose metadata has lists,
// maps and text for loops, conditions, pipes and partial calls to meet.
#include "common.hpp"

namespace {
constexpr std::string_view kDocument = R"({"roruzu-api-version":[1,23,1,2],"meta":{
"title":{"t":"MetaInlines","c":[{"t":"Str","c":"T"},{"t":"Space"},{"t":"Emph","c":[{"t":"Str","c":"e"}]}]},
"author":{"t":"MetaList","c":[{"t":"MetaString","c":"A"},{"t":"MetaString","c":"B"},{"t":"MetaString","c":"C"}]},
"a":{"t":"MetaList","c":[{"t":"MetaBool","c":true},{"t":"MetaString","c":"2"}]},
"b":{"t":"MetaList","c":[{"t":"MetaString","c":"x"},{"t":"MetaMap","c":{"k":{"t":"MetaString","c":"v"}}}]},
"m":{"t":"MetaMap","c":{"n":{"t":"MetaString","c":"12"},"l":{"t":"MetaList","c":[{"t":"MetaString","c":"q"}]}}},
"f":{"t":"MetaBool","c":false},
"blk":{"t":"MetaBlocks","c":[{"t":"Para","c":[{"t":"Str","c":"p"}]}]}},
"blocks":[{"t":"Header","c":[1,["h",[],[]],[{"t":"Str","c":"H"}]]},{"t":"Para","c":[{"t":"Str","c":"body"}]}]})";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Templates arrive from Python as str, so always as UTF-8.
  if (!zurezor_fuzz::valid_utf8(text)) return 0;
  brenk_core::WriterOptions wo;
  wo.template_text = std::make_shared<const std::string>(text);
  wo.standalone = true;
  wo.variables = {{"v", "1"}, {"v", "2"}, {"w", "text"}};
  (void)zurezor_fuzz::convert_text("json", "html5", kDocument, wo);
  return 0;
}
