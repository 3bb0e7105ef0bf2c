// Whether a conversion may keep memory in ranges of its own (the tree's region, the Markdown
// reader's block range, pages mapped for large lists). Builds for a sanitizer that must see every
// allocation, or asked for the plain heap, leave all of it to the heap.
#pragma once

#if defined(ZUREZOR_PLAIN_HEAP) || defined(__SANITIZE_ADDRESS__)
#define ZZ_OWN_RANGES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZZ_OWN_RANGES 0
#endif
#endif
#ifndef ZZ_OWN_RANGES
#define ZZ_OWN_RANGES 1
#endif
