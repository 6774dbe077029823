#pragma once

class GOControlListener;
class SiblingSimpleBrowserListener;
class SimpleBrowserPane;

/**
    The owner of the editor's browsers as a browser sees it: a browser registers
    the part and layer it serves while it lives. The window's browser owner
    implements it; a browser reaches it through its owner (getOwner()).
*/
class BrowserRegistry
{
public:
    virtual ~BrowserRegistry() = default;
    /** The browser serves part (-1: the multi) and layer (-1: the patch browser). */
    virtual void registerBrowser(SimpleBrowserPane* pane, int part, int layer) = 0;
    virtual void forgetBrowser(SimpleBrowserPane* pane) = 0;
};

/**
    The pane at the top of a chain of panes that holds the editor's browsers, as the
    pages below it see it. The window's top pane implements it.
*/
class BrowserHost
{
public:
    virtual ~BrowserHost() = default;
    /** The owner of the browsers, or null while there is none. */
    virtual SiblingSimpleBrowserListener* getBrowserListener() const = 0;
    /** Shows the browser of part (layer -1: its patch browser, 0-3: that layer's soundsource browser). */
    virtual void showPartBrowser(int part, int layer) = 0;
};

/** The browser host above listener in the chain of panes; null when there is none. */
BrowserHost* findBrowserHost(GOControlListener* listener);
/** The browser owner of the host above listener in the chain of panes; null when there is none. */
SiblingSimpleBrowserListener* findBrowserOwner(GOControlListener* listener);
