#pragma once

#include <string>
#include <vector>

class CControl;
class GOKickButton;
class GOKickButtonInvisible;
class GOPane;
class GOControlListener;
class GORectangularPane;
class SplashPaneTwoModes;
class TabbedPane;
class XjEngine;

/**
    The top pane's picture page (tab 11) and information page (tab 12), and the
    clicks that move between them and back to the page the user came from.

    The pages are made on their tab's first selection and then belong to the tab
    area. Editor thread only.
*/
class MasterInfoPages
{
public:
    /** The tag with which a page asks the top pane for the information page. */
    static constexpr int kShowInformationTag = -16;
    /** Where the picture page's small button lies. */
    static constexpr int kSmallButtonX = 30, kSmallButtonY = 300;
    /** The picture page's image and the buttons' image. */
    static constexpr int kPictureImage = 7001;
    static constexpr int kButtonImage = 6376;

    /** tabs: the top pane's tab area; listener: the top pane; top: where the pages start. */
    MasterInfoPages (TabbedPane& tabs, GOControlListener* listener, XjEngine* engine, int top);
    /** Frees the buttons it put on the pages; the pages themselves went with the tab area before. */
    ~MasterInfoPages();

    /** The page of tab 11 or 12, made now (owned by the caller's tab area); null for other tabs. */
    GOPane* makePage (int tab);

    /**
        A click of the top pane: the pages' buttons and any control with kShowInformationTag. browserShown says
        that a browser is on screen (then the information page is not shown). False for other controls.
    */
    bool handle (CControl* control, bool browserShown);
    /** Shows the information page on its first page and remembers the tab to go back to. */
    void showInformation();

    int getReturnTab() const { return returnTab; }
    SplashPaneTwoModes* getInformationPage() const { return information; }
    GORectangularPane* getPicturePage() const { return picture; }
    GOKickButton* getSmallButton() const { return smallButton; }
    GOKickButtonInvisible* getCoveringButton() const { return covering; }
    /** The information page's buttons: back to the return tab, and on to the picture page. */
    GOKickButton* getBackButton() const;
    GOKickButton* getPictureButton() const { return pictureButton; }

    /**
        The information page's lines for the installed libraries of kind (0 the product's own, 1 and 2 the
        add-on kinds): "<name> Patches v<version>" ("<name> <version>" for a version that does not start with a
        digit), and "<name> Soundsources v<version>" when the library names its soundsources' version.
    */
    static std::vector<std::string> libraryLines (XjEngine* engine, int kind);

private:
    void fillInstruments();

    TabbedPane& tabs;
    GOControlListener* listener;
    XjEngine* engine;
    int top;
    int returnTab = 0;
    GORectangularPane* picture = nullptr;
    GOKickButtonInvisible* covering = nullptr;
    GOKickButton* smallButton = nullptr;
    SplashPaneTwoModes* information = nullptr;
    GOKickButton* pictureButton = nullptr;
};
