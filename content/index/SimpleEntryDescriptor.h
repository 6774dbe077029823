#pragma once

#include "content/index/AttributeValueGroup.h"
#include "foundation/XjString.h"

/**
    The identity of one browsable object as the object index stores it: its name
    (file name without extension), its library's name, the folder holding its
    file (absolute, '/' separators) and its attribute pairs.
*/
struct SimpleEntryDescriptor
{
    XjString name{nullptr};
    XjString library{nullptr};
    XjString folderPath{nullptr};
    AttributeValueGroup attributes;
};
