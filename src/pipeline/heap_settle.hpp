// Help for a caller that frees a large tree of small blocks and then asks for one large block.
#pragma once

namespace brenk::heap_settle {

// The C library keeps the first small blocks freed in a cache of its own for the thread (glibc:
// up to seven of each size to about 1 KB) and hands them out again before anything else. When a
// tree of many small blocks is freed with that cache part empty, the blocks kept are the tree's
// own, scattered over its range: the rest of the range cannot join around them, and a large
// block asked for next (a wide copy of the output) takes new pages instead of the tree's. Called
// just before such a tree is freed, this fills the cache with blocks made one after another, so
// that every block of the tree goes back to the heap and joins its neighbours. Costs some 1800
// allocations; no effect on other allocators beyond those.
void fill_small_block_cache();

}  // namespace brenk::heap_settle
