#pragma once

#include <filesystem>
#include <string>

/** The default soundsource thumbnail's file name, shown for a soundsource without its own picture. */
inline constexpr const char* kDefaultSoundsourceThumbName = "default sound source image_thumb.jpg";
/** The default soundsource thumbnail's size in pixels (twice the zoom page's 125 by 50 picture). */
inline constexpr int kDefaultSoundsourceThumbWidth = 250, kDefaultSoundsourceThumbHeight = 100;

/** The folder of the default images below the product data folder. */
std::filesystem::path factoryImagesFolder();

/**
    Writes the default soundsource thumbnail (a dark panel with a waveform drawn on it) as a JPEG
    into the default images folder below folder. False, with error set, when it cannot be written.
*/
bool writeFactoryImages(const std::filesystem::path& folder, std::string& error);
