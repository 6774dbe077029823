/*
 * Reports and converts a model's parameters through a table that it only points to, which must
 * therefore outlive the model.
 */
#include "effects/models/ParamTableModel.h"

ParamTableModel::ParamTableModel (const ParamDesc* table, int count, int modelCategory, unsigned char modelFlags, int bytes)
    : params (table), numParams (count), category (modelCategory), flags (modelFlags), memoryBytes (bytes)
{
}

void ParamTableModel::getInfo (ModelInfo& info)
{
    info.params = params;
    info.numParams = numParams;
    info.category = category;
    info.flags = flags;
    info.latency = 0;
    // Adds to the value already there, so the caller must set maxBlock first.
    info.maxBlock += memoryBytes;
}

float ParamTableModel::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (params, numParams, index, value, convertOnly);
}
