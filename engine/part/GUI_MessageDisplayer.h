#pragma once

/**
    The message slots through which engine code talks to the editor: a text or
    a request per slot, drained by the editor's idle.
*/
class GUI_MessageDisplayer
{
public:
    /** Message slots. */
    static constexpr int kSlotCount = 7;

    virtual ~GUI_MessageDisplayer() = default;

    /** Copies the text into a slot (0..6) and marks it pending. */
    virtual void displayMessage(const char* text, int slot) = 0;
    /** Stores an object and an integer for a slot and marks it pending. */
    virtual void postRequest(void* object, int slot, int value) = 0;
};
