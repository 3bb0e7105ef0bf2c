// Readers register in pipeline/registry.cpp.
