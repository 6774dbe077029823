#pragma once

class GOPane;

/**
    The interface of controls made of several views: they add each of their
    views to a container pane and take them out again.
*/
class CompositeControl
{
public:
    virtual ~CompositeControl() = default;
    /** Adds each of the control's views to the pane. */
    virtual void addToContainer(GOPane* pane) = 0;
    /** Takes the views out of the pane and deletes the parts the control owns; the default does nothing. */
    virtual void removeFromContainer(GOPane*) {}
};
