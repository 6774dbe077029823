/*
 * Keeps ids and texts in two parallel lists, where the index of an id in the first finds its text
 * in the second.
 */
#include "engine/part/ParamArchiver.h"

ParamArchiver::ParamArchiver() = default;

ParamArchiver::~ParamArchiver() = default;

void ParamArchiver::registerStringParameter(int id, const char* text)
{
    const int k = stringIds.indexOf(&id);
    if (k >= 0)
    {
        stringTexts.setAt(k, text != nullptr ? text : "");
        return;
    }
    // Both lists must grow together, or later lookups would return another id's text.
    stringIds.append(&id);
    stringTexts.add(text != nullptr ? text : "");
}

const char* ParamArchiver::getStringParameter(int id) const
{
    const int k = stringIds.indexOf(&id);
    return k >= 0 ? stringTexts.at(k)->getText() : "";
}

void ParamArchiver::setStringParameter(int id, const char* text)
{
    const int k = stringIds.indexOf(&id);
    if (k >= 0) stringTexts.setAt(k, text != nullptr ? text : "");
}
