#pragma once

#if defined(__GNUC__)
/** Marks a function that runs in every render pass. GCC puts such functions side by side (".text.hot"), so
    the code of one pass lies in a compact run of instruction-cache lines instead of spreading over the whole
    library, where many of its lines share a few cache sets and evict each other: a part playing a single
    note otherwise fetches much of its pass's code again at every pass. The attribute moves code; it does not
    change what the code computes. */
#define NIMBRA_HOT_PATH [[gnu::hot]]
/** Marks a function that a render pass calls only on rare paths (a start, a change of settings, an edge case).
    The compiler takes the paths that call it as unlikely and lays them out away from the pass's own code, so a
    hot function's common path runs through fewer cache lines. */
#define NIMBRA_COLD_PATH [[gnu::cold]] [[gnu::noinline]]
/** Marks a function that a plain held note's pass does not run but other patches run at every pass (a moving
    gain, a modulator, a rack): kept out of line, so its caller's common path stays short, and optimised for
    speed like the pass's own code. */
#define NIMBRA_OUT_OF_LINE [[gnu::noinline]] [[gnu::hot]]
#else
#define NIMBRA_HOT_PATH
#define NIMBRA_COLD_PATH
#define NIMBRA_OUT_OF_LINE
#endif
