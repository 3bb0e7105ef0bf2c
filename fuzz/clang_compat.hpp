// Force-included into every C++ file of the fuzz build only. clang with libstdc++ 12 trips over
// the YAML tree's recursive types (a pair holding a Yaml inside Mapping's vector) when
// Mapping's defaulted comparison is the first thing to need its destructor; defining that
// destructor first here lets the same code build. GCC builds do not see this file.
#pragma once

#include "readers/yaml/yaml.hpp"

inline void zurezor_fuzz_define_yaml_mapping_destructor(brenk_readers::yaml::Mapping* m) { m->~Mapping(); }
