#pragma once

#include "engine/part/SynthEngine.h"

#include <memory>
#include <string>
#include <vector>

/** Effect types 101..104 ("Preset Test 1".."Preset Test 4"), whose units store their parameters. */
constexpr int kTestEffectType = 101;
void registerTestEffectTypes();
/** A part engine with all six modulation envelopes, as the product builds it; the test effect types are
 * registered. */
std::unique_ptr<SynthEngine> makePresetPart();
/** The part's data folder (below the test's temporary XDG folders), with a trailing "/". */
std::string dataFolderOf(SynthEngine& part);
/** Writes bytes to path, creating the folders above it. */
void writeFile(const std::string& path, const std::string& bytes);
/** The whole file, or "" when it cannot be read. */
std::string readFile(const std::string& path);
/** Every parameter value of the part. */
std::vector<float> snapshotParameters(SynthEngine& part);
/** A value in (0, 1) that differs for each id and seed, exact in the archive's float encoding. */
float distinctValue(int id, int seed);
/** The attribute names of the root element of a document text, in document order. */
std::vector<std::string> rootAttributeNames(const std::string& text);
/** The names of the root element's children, in document order. */
std::vector<std::string> rootChildNames(const std::string& text);
