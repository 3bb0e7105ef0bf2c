// The three passes over the raw text before parsing: tabs, comments, behaviour switches.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_readers::mediawiki::preprocess {

std::string expand_tabs(std::string_view text);
std::string strip_comments(std::string_view text);
// The text without the switches, and the switch names in lower case, in order of appearance.
std::pair<std::string, std::vector<std::string>> extract_behavior_switches(std::string_view text);

}  // namespace brenk_readers::mediawiki::preprocess
