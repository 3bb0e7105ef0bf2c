// Format names to reader and writer objects.
#pragma once

#include <string_view>

#include "core/reader.hpp"
#include "core/writer.hpp"

namespace brenk::registry {

// Throw Error::unsupported_format for names no registry row has.
brenk_core::AnyReader any_reader_for(std::string_view name);
brenk_core::AnyWriter any_writer_for(std::string_view name);

}  // namespace brenk::registry
