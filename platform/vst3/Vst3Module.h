#pragma once

/**
    The module entry points a Linux VST 3 host calls around GetPluginFactory:
    ModuleEntry with the library's handle right after loading it, ModuleExit
    before unloading it. Calls nest: only the first entry and the last exit count.
*/
extern "C"
{
    __attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle);
    __attribute__((visibility("default"))) bool ModuleExit();
}

/** The handle given to the first ModuleEntry; null before it and after the last ModuleExit. */
void* getVst3ModuleHandle();
