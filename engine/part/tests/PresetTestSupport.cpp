/*
 * Helpers shared by the preset tests: they register test effects, build a part, move text to and
 * from disk, and list what a preset document contains. A part is built only after its effect types
 * and temporary folders are in place. The document helpers parse a text through one common visitor
 * and return an empty list when it cannot be opened.
 */
#include "engine/part/tests/PresetTestSupport.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/TestEffectUnit.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ObjectArchive.h"

#include <filesystem>
#include <fstream>
#include <sstream>

void registerTestEffectTypes()
{
    for (int k = 0; k < 4; ++k)
    {
        const std::string name = "Preset Test " + std::to_string(k + 1);
        // Ids count from 101 but names from 1, so id 103 is "Preset Test 3".
        registerEffectType(kTestEffectType + k, name.c_str(), false,
                           TestEffectUnit::make);
    }
}

std::unique_ptr<SynthEngine> makePresetPart()
{
    registerTestEffectTypes();
    makeTempFolder("presets"); // makes sure the temporary XDG folders are set
    return std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 6);
}

std::string dataFolderOf(SynthEngine& part)
{
    XjString path;
    part.getDataFolder(path);
    return path.getText();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps line ends as given, and truncation drops any longer earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that did not open inserts nothing, and str() then gives an empty string.
    text << in.rdbuf();
    return text.str();
}

// The index in the result is the parameter id, so two snapshots compare id by id.
std::vector<float> snapshotParameters(SynthEngine& part)
{
    std::vector<float> values;
    for (int id = 0; id < part.getParameterCount(); ++id)
        values.push_back(part.getParameter(id));
    return values;
}

float distinctValue(int id, int seed)
{
    // Results run from 0.001 to 0.997. As 997 is prime, ids less than 997 apart differ under one
    // seed. Id 10 with seed 1 gives 471 + 1, so 0.472.
    return static_cast<float>((id * 37 + seed * 101) % 997 + 1) / 1000.0f;
}

namespace
{
template <typename Visit> void visitRoot(const std::string& text, Visit visit)
{
    // The archive works on a pointer to this copy, which is declared first so that it outlives the
    // archive.
    XjString copy(text.c_str());
    ObjectArchive archive(&copy);
    ArchiveElement document;
    if (!archive.openForRead(document)) return;
    ArchiveElement root;
    // The visit runs before the close, while the archive is still open for reading.
    if (document.nextChild(root)) visit(root);
    archive.close();
}
} // namespace

std::vector<std::string> rootAttributeNames(const std::string& text)
{
    std::vector<std::string> names;
    visitRoot(text,
              [&](ArchiveElement& root)
              {
                  XjString name, value;
                  // The loop ends at the first index without an attribute.
                  for (int i = 0; root.getAttributeAt(i, name, value); ++i)
                      names.push_back(name.getText());
              });
    return names;
}

std::vector<std::string> rootChildNames(const std::string& text)
{
    std::vector<std::string> names;
    visitRoot(text,
              [&](ArchiveElement& root)
              {
                  ArchiveElement child;
                  // The same child object is refilled on each step, so its name is copied out at
                  // once.
                  while (root.nextChild(child))
                      names.push_back(child.name.getText());
              });
    return names;
}
