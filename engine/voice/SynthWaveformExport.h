#pragma once

// The waveform export of the part engine's tool: a workspace of 64 band tables that the
// tool fills, saved as a user waveform file in the user's home folder.

#include <string>

/** The export workspace (its own buffer, apart from every built-in bank): 64 tables of
    4096 floats. */
void getExportBank(float*& tables, int& tableSize, int& tableCount);

/** The file name for a patch name: " ", "-" and "+" become "_", ".stmwf" is appended.
    Returns false for names that could leave the folder ("/", "\", "..") or are empty. */
bool exportFileName(const char* name, char* out, int outSize);

/** The folder of exports: HOME, or the account's home folder when HOME is unset or empty;
    empty when neither is known. */
std::string exportFolder();

/** Saves the workspace as "<home>/<file name>"; home is HOME, or the account's home folder
    when HOME is unset or empty. Returns 1 when the file was written, 0 when the name is
    refused, no home folder is known or writing failed. */
int exportWaveform(const char* name);
