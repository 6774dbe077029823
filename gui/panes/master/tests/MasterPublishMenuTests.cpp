// The main menu's "Publish Library" submenu: present only when the menu opens with Alt held, it lists the
// user's libraries after the magnifications, and its entries map to the publish command and their library.

#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterPublishCommands.h"

#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOHierMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MasterPublishMenu, TheAltSubmenuListsTheLibrariesAfterTheMagnificationsAndChoosesThem)
{
    GOHierMenu menu(0, 0, nullptr, -1, false, 0);
    MainMenuCommands::buildMainMenu(menu, true);
    const int plain = menu.getEntryCount();
    XjString text;
    ASSERT_TRUE(menu.getEntryText(plain - 1, text, false));
    ASSERT_STREQ(text.getText(), "Magnify Window 2x");
    EXPECT_EQ(MainMenuCommands::commandForEntry(menu, plain - 1), MainMenuCommands::kFirstMagnify + 8);
    EXPECT_EQ(MasterPublishCommands::chosenEntry(menu, plain - 1), -1);

    // Opened with Alt: the libraries follow; the second one is entry 1 of the publish command.
    MasterPublishCommands::prepareMenu(menu, true, {"Gig Sounds", "My Sounds"});
    ASSERT_EQ(menu.getEntryCount(), plain + 2);
    ASSERT_TRUE(menu.getEntryText(plain + 1, text, false));
    EXPECT_STREQ(text.getText(), "My Sounds");
    EXPECT_EQ(MainMenuCommands::commandForEntry(menu, plain + 1), MainMenuCommands::kPublishLibrary);
    EXPECT_EQ(MasterPublishCommands::chosenEntry(menu, plain + 1), 1);
    EXPECT_EQ(MasterPublishCommands::chosenEntry(menu, 0), -1);

    // Opened again with Alt the submenu is made afresh (once); without Alt it is gone.
    MasterPublishCommands::prepareMenu(menu, true, {"Solo"});
    EXPECT_EQ(menu.getEntryCount(), plain + 1);
    MasterPublishCommands::prepareMenu(menu, false, {"Solo"});
    EXPECT_EQ(menu.getEntryCount(), plain);
    EXPECT_EQ(MainMenuCommands::commandForEntry(menu, plain - 1), MainMenuCommands::kFirstMagnify + 8);
}
