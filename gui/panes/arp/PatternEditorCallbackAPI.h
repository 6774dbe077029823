#pragma once

struct CPoint;
class GOPopupMenu;
class SliceSequence;

/**
    What a pattern editor asks of the part editor that shows it: auditioning a
    row's pitch, the length of one step in ticks, and taking an edited pattern
    as the arpeggiator's user pattern. Every operation has a harmless default.
*/
class PatternEditorCallbackAPI
{
public:
    virtual ~PatternEditorCallbackAPI() = default;

    /** An entry of a row's menu was chosen over row (the row index + 36). */
    virtual void rowMenuChosen(int row, int entry, GOPopupMenu* menu, const CPoint& where)
    {
        (void)row, (void)entry, (void)menu, (void)where;
    }
    /** Plays pitch once. */
    virtual void auditionNote(int pitch) { (void)pitch; }
    /** Ticks of one step of the pattern. */
    virtual int getTicksPerStep() { return 120; }
    /** The user added an event. */
    virtual void patternEdited() {}
    /** Installs the sequence (its last element is the end marker) as the user pattern. */
    virtual void setPattern(const SliceSequence& sequence, int reference, int lock)
    {
        (void)sequence, (void)reference, (void)lock;
    }
};
