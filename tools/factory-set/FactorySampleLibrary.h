#pragma once

#include <filesystem>
#include <string>

/*
    The factory sample library: a plucked tone recorded at a few root keys (24-bit WAV files made
    here), sampled instruments holding them and a multisample whose zones spread them over the
    keyboard. Written with the sample database's own document code.
*/

/** The library's folder name below the soundsource folder. */
constexpr const char* kFactorySampleLibraryName = "Nimbra Plucks";
/** The name of the library's multisample. */
constexpr const char* kFactoryMultisampleName = "Plucked Tone";
/** The soundsource folder below the product data folder. */
constexpr const char* kSoundsourceSubfolder = "Soundsources";

/** The root keys of the recorded samples, lowest first. */
constexpr int kFactorySampleRootKeys[] = {48, 60, 72};

/**
    The plucked tone at frequency hz for t seconds after the pluck: a fundamental with two softer
    harmonics, each dying away exponentially (the upper ones sooner).
*/
float factoryPluckSample(double hz, double t);

/**
    Writes the library into soundsourceFolder/kFactorySampleLibraryName (files already there are
    replaced). False, with error set, when a file cannot be written.
*/
bool writeFactorySampleLibrary(const std::filesystem::path& soundsourceFolder, std::string& error);
