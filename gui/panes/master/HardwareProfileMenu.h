#pragma once

#include "gui/panes/master/MasterLearnServices.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

#include <functional>
#include <string>

class GOHierMenu;
class KestrinMasterPane;
class MasterLearnLinks;

/**
    The top pane's hardware-profile menu: "None", a submenu per maker listing
    the profiles found on disk, the user-tweak commands, the default multi, the
    profile guide and the GUI-link switch. Choosing a profile makes it current
    in the engine and loads its multi and its learn template (a user tweak of
    either wins). Profile folders and files are user data: names are checked
    before they become paths and files are size-bounded before they are read.

    The pane is only a listener; its menu lies on the top pane, in the header beside the main menu.
    Editor thread only.
*/
class HardwareProfileMenu : public GOPane, private GOMouseClickCallback
{
public:
    /** What the menu lists at most, and the largest profile file read. */
    static constexpr int kMaxMakers = 48;
    static constexpr int kMaxProfilesPerMaker = 200;
    static constexpr uint64_t kMaxFileBytes = 32u * 1024u * 1024u;
    /** The maker's guide page, opened when the current profile names none. */
    static constexpr const char* kGuideUrl = "https://www.halcyra.com/hardware-profiles";

    HardwareProfileMenu (KestrinMasterPane& top, MasterLearnServices& services, MasterLearnLinks& links);
    ~HardwareProfileMenu() override;

    GOHierMenu* getMenu() const { return menu; }
    /** Rebuilds the entries from the profiles folder and the engine's state (before the menu opens). */
    void prepare();
    /** Carries out the leaf at flatIndex. */
    void choose (int flatIndex);
    /** Makes the profile maker/name current (as choosing it does); false when its data were not found. */
    bool selectProfile (const char* maker, const char* name);

    /** Whether a profile is loaded (the top pane's profile switch). */
    bool isSwitchOn() const { return switchOn; }
    /** The leaf titled text in the menu, -1 when none. */
    int findEntry (const char* text) const;
    /** The folders: the factory profiles, and the user tweaks (made when missing). */
    std::string profilesFolder() const;
    std::string userFolder() const;
    /** The factory multi and template of the current profile (empty when none). */
    const std::string& getFactoryMulti() const { return factoryMulti; }
    const std::string& getFactoryTemplate() const { return factoryTemplate; }

    void valueChanged (CDrawContext* context, CControl* control) override;

private:
    void mouseClicked (CControl* control, int detail, int phase, const CPoint& where) override;
    /** Takes up the profile the engine holds (restored with the instance). */
    void findCurrentProfile();
    void chooseNone();
    void saveUserTweaks();
    void clearUserTweaks();
    void saveAsDefaultMulti();
    void openGuide();
    void leaveProfile();
    void selectCurrentEntry();
    /** The user tweak of a factory file: the file of the same name in the user folder; empty when none. */
    std::string userTweakOf (const std::string& factoryFile) const;
    /** Loads a profile file (bounded); false when it is missing, too large or unreadable. */
    bool loadFile (const std::string& path, bool learnOnly);
    void status (const char* text);
    void notice (const char* text);
    bool confirm (const char* text);

    KestrinMasterPane& top;
    MasterLearnServices& services;
    MasterLearnLinks& links;
    GOHierMenu* menu = nullptr;
    bool switchOn = false;
    std::string factoryMulti, factoryTemplate;
    MasterLearnServices::ProfileAttributes attributes;
};
