#pragma once

/** Marks a function that runs in every render pass. GCC puts such functions side by side (".text.hot"), so
    the code of one pass lies in a compact run of instruction-cache lines instead of spreading over the whole
    library, where many of its lines share a few cache sets and evict each other: a part playing a single
    note otherwise fetches much of its pass's code again at every pass. The attribute moves code; it does not
    change what the code computes. */
#if defined(__GNUC__)
#define NIMBRA_HOT_PATH [[gnu::hot]]
#else
#define NIMBRA_HOT_PATH
#endif
