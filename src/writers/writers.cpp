// Writers register in pipeline/registry.cpp.
