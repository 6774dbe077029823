#pragma once

#include <string>
#include <vector>

/**
    What the remote-control service needs of the master engine. Flat ids as the
    master engine numbers them: master ids below 662, then each part's ids.
    Every operation except getParameter is called from the service's thread.
*/
class RemoteControlHost
{
public:
    virtual ~RemoteControlHost() = default;

    virtual int getPartCount() = 0;
    virtual int getParamsPerPart() = 0;
    /** The current value of a flat id; callable from any thread, never blocks. */
    virtual float getParameter(int flatId) = 0;
    /** Hands a change to the host as one made by the engine, so the host applies and records it. */
    virtual void reportParameterChange(int flatId, float value) = 0;
    /** The master engine's control change (the live switches). */
    virtual void applyControlChange(int id, float value) = 0;
    /** The name of part's patch. */
    virtual std::string getPatchName(int part) = 0;
    /** Steps the multi browser: -1 next, -2 previous, n >= 0 loads entry n. */
    virtual void stepMultiBrowser(int step) = 0;
    /** Steps part's browser like stepMultiBrowser. */
    virtual void stepPartBrowser(int part, int step) = 0;
    /** Up to maxCount names of the multi browser's list. */
    virtual void collectMultiNames(std::vector<std::string>& names, int maxCount) = 0;
    /** Up to maxCount names of part's browser list. */
    virtual void collectPartBrowserNames(int part, std::vector<std::string>& names, int maxCount) = 0;
};
