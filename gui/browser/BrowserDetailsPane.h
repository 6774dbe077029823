#pragma once

#include "content/index/SimpleEntryDescriptor.h"
#include "gui/toolkit/panes/GOPopupPane.h"

#include <functional>
#include <string>
#include <vector>

class AttributeValueGroup;
class GOCanvas;
class GOCanvasWithBitmapFromDiskFile;
class GOKickButtonInvisible;
class GOListControl;
class GOOnOffButton;
class GOTextDisplay;
class SimpleProjectObjectIndex;
class StandInPicture;

/**
    The size text of an entry from its "size" attribute (bytes): "%.0fkb" below one
    megabyte, "%.1fmb" below ten, whole megabytes with thousands separators above.
    Nothing is written (false) without a positive size.
*/
bool formatSizeText(const AttributeValueGroup& attributes, XjString& out);

/** True for an absolute http or https address with a host and no control characters or blanks. */
bool isWebSiteUrl(const char* url);

/** Starts a program from an argument vector (argv[0] the program); true when it started. */
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;
/** Replaces the launcher of web sites (tests start nothing); an empty one restores xdg-open. */
void setWebSiteLauncher(ProgramLauncher launcher);
/** Opens an http or https address with xdg-open (no shell); false for any other text or when nothing started.
 */
bool openWebSiteUrl(const char* url);

/**
    The popup with the details of one entry: name, picture with its credit, the
    description, one line per attribute and the keywords, with buttons that open
    the entry's web site, the legal information page and the picture file.
*/
class BrowserDetailsPane : public GOPopupPane
{
public:
    /** At (x, y); dataFolder is the product's data folder (for the legal page). */
    BrowserDetailsPane(int x, int y, GOControlListener* parent, const char* dataFolder,
                       const char* defaultPicture, CBitmap* logo, bool emptyPictureWhenNone);
    ~BrowserDetailsPane() override;

    /** Shows the entry as the index knows it; without an index (or an unknown, nameless entry) "(empty)". */
    virtual void showEntry(const SimpleEntryDescriptor* entry, SimpleProjectObjectIndex* index);
    void valueChanged(CDrawContext* context, CControl* control) override;

    /** Opens the entry's "url" (http and https only); otherwise the notice "No web site available". */
    void openWebSite();

    GOTextDisplay* getNameDisplay() const { return nameDisplay; }
    GOListControl* getDetailsList() const { return detailsList; }
    GOTextDisplay* getCreditDisplay() const { return creditDisplay; }
    GOOnOffButton* getWebButton() const { return webButton; }
    GOOnOffButton* getLegalButton() const { return legalButton; }
    GOOnOffButton* getPictureButton() const { return pictureButton; }
    GOKickButtonInvisible* getCloseArea() const { return closeArea; }
    /** The pane's origin (the x, y it was built at, moved with the pane). */
    CPoint getOrigin() const;
    /** The canvas that shows the entry's picture. */
    GOCanvasWithBitmapFromDiskFile* getPicture() const { return picture; }
    bool hasWebSite() const { return webSite; }
    /** The background drawn when the image archive lacks the pane's image, else null. */
    StandInPicture* getDrawnBackground() const { return drawnBackground; }
    /** All lines of the details text joined with "\n". */
    std::string getDetailsText() const;

private:
    void resetPicture();
    /** One of the on/off buttons at (x, y) with the archive's image, else a drawn one of width x height. */
    GOOnOffButton* makeDetailsButton(int x, int y, int imageId, int width, int height, const char* text);
    void setButtons();

    SimpleEntryDescriptor entry;
    SimpleProjectObjectIndex* index = nullptr;
    XjString dataFolder;
    bool emptyPictureWhenNone;
    bool webSite = false;
    StandInPicture* drawnBackground = nullptr;
    GOCanvas* logoCanvas = nullptr;
    GOKickButtonInvisible* closeArea = nullptr;
    GOCanvasWithBitmapFromDiskFile* picture = nullptr;
    GOTextDisplay* nameDisplay = nullptr;
    GOListControl* detailsList = nullptr;
    GOOnOffButton* webButton = nullptr;
    GOOnOffButton* legalButton = nullptr;
    GOOnOffButton* pictureButton = nullptr;
    GOTextDisplay* creditDisplay = nullptr;
};
