/*
 * Replaces controller learning with a fixed map between automation slots and parameters, and logs
 * the parameters passed to learnParameter so that a test can ask for them later.
 */
#pragma once

#include "control/MidiLearnTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

/** Host automation learns only: slot to engine parameter; notes every touched parameter. */
class SlotLearnTable : public MidiLearnTable
{
public:
    explicit SlotLearnTable(std::map<int, int> slots) : slots(std::move(slots)) {}

    void parseController(int, int, int, bool, LearnControllerParse&) override {}
    bool capture(int, int, int, int, bool) override { return false; }
    bool applyControllerInput(int, int, int, int, bool) override { return false; }
    int getParamForHostAutomationId(int slot) override
    {
        const auto it = slots.find(slot);
        /* -1 stands for a slot without a parameter. */
        return it != slots.end() ? it->second : -1;
    }
    int getHostAutomationIdForParam(int id) override
    {
        /* The map runs in ascending order, so the lowest slot wins when several share a parameter. */
        for (const auto& [slot, param] : slots)
            if (param == id) return slot;
        return -1;
    }
    void learnParameter(int id) override
    {
        /* Guards touched alone; slots does not change after construction. */
        std::lock_guard<std::mutex> guard(lock);
        touched.push_back(id);
    }
    bool wasTouched(int id)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(touched.begin(), touched.end(), id) != touched.end();
    }

private:
    std::map<int, int> slots;
    std::mutex lock;
    std::vector<int> touched;
};
