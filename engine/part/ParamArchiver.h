#pragma once

#include "foundation/XjArray.h"
#include "foundation/XjStringList.h"

class ArchiveElement;

/**
    The root of the engine classes: declares the archiving operations that the
    engine implements and keeps the engine's text-valued parameters (a text per
    registered id).
*/
class ParamArchiver
{
public:
    ParamArchiver();
    virtual ~ParamArchiver();

    /** Writes or reads one float parameter; see XjEngine. */
    virtual int archiveParameter(ArchiveElement& archive, const char* key, int id, float def, bool writing,
                                 const char* alternateKey, int apply) = 0;
    /** Writes or reads one text; see XjEngine. */
    virtual void archiveStringParameter(ArchiveElement& archive, const char* key, XjString& text,
                                        bool writing, const char* defaultText, int id) = 0;
    /** Returns the load mask and sets it to 1. */
    virtual int beginSubPresetLoad() = 0;

    /** Registers id as text-valued with the given text (replaces the text when already registered). */
    void registerStringParameter(int id, const char* text);
    /** The text registered for id; the empty text when id is not registered. */
    const char* getStringParameter(int id) const;
    /** Replaces the text of a registered id; other ids are ignored. */
    void setStringParameter(int id, const char* text);
    /** Whether id is text-valued. */
    bool isStringParameter(int id) const { return stringIds.contains(id); }

protected:
    XjIntArray stringIds;
    XjStringList stringTexts;
};
