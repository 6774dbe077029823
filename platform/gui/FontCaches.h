#pragma once

/**
    Cairo and fontconfig keep font caches for the life of the process; this
    releases them at exit (registered once, from any drawing that selects a
    font) so that leak checkers see only real leaks.
*/
void releaseFontCachesAtExit();
