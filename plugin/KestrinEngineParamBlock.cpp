/*
 * Keeps one parameter definition table for the whole process, set up on first need; applyDefaults
 * and archive do no more than make sure that it is defined.
 */
#include "plugin/KestrinEngineParamBlock.h"

#include <mutex>

namespace
{
ParamDefinitionTable& table()
{
    static ParamDefinitionTable definitions;
    return definitions;
}

std::mutex& tableMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void KestrinEngineParamBlock::defineParameters()
{
    std::lock_guard<std::mutex> guard(tableMutex());
    ParamDefinitionTable& definitions = table();
    // Tested under the lock, so two parts starting together cannot both run init.
    if (definitions.defined != 0) return;
    definitions.init(kParameterCount);
    definitions.defined = 1;
}

ParamDefinitionTable& KestrinEngineParamBlock::definitionTable()
{
    return table();
}

void KestrinEngineParamBlock::applyDefaults(XjEngine&)
{
    defineParameters();
}

void KestrinEngineParamBlock::archive(ArchiveElement&, bool, XjEngine&, const char*)
{
    defineParameters();
}
