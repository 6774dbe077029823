// The tuning-file menu over a bare part engine: what it shows for the part's tuning file and the text
// answer of its value.

#include "gui/toolkit/ScaleMenu.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each test gets its own data and cache folders and preferences file below folder, set before the
// body builds an engine or a menu.
class ScaleMenuTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        loadPreferences((folder + "/prefs.xml").c_str());
    }
};
} // namespace

TEST_F(ScaleMenuTest, ShowsEqualTemperamentOrThePartsTuningFile)
{
    SynthEngine part(nullptr, 128, 2936, true, 0, true, 4);
    ScaleMenu menu(&part, 10, 20, nullptr, 663);
    EXPECT_EQ(menu.getTag(), 663);
    EXPECT_STREQ(menu.getDisplayText(), "Equal Temperament");
    const struct
    {
        const char* path;
        const char* shown;
    } cases[] = {{"Scales/Werckmeister III.tun", "Werckmeister III"},
                 {"x", "Equal Temperament"},
                 {"", "Equal Temperament"},
                 {"Just.tun", "Just"}};
    // One menu goes through the rows in order, so a fallback row also shows that an older name is
    // replaced: after "Werckmeister III", "x" brings back "Equal Temperament".
    for (const auto& c : cases)
    {
        part.setTuningFile(c.path, true);
        menu.showTuningFile();
        EXPECT_STREQ(menu.getDisplayText(), c.shown) << c.path;
        XjString text;
        // The answer is a fixed code rather than a length or an index; the shown name itself comes
        // back in text.
        EXPECT_EQ(menu.valueText(text), ScaleMenu::kTextValue);
        EXPECT_STREQ(text.getText(), c.shown);
    }
    // The menu may be made without a part, and must then show the fallback straight from its
    // constructor.
    ScaleMenu alone(nullptr, 0, 0, nullptr, 1);
    EXPECT_STREQ(alone.getDisplayText(), "Equal Temperament");
}
