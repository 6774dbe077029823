#pragma once

/**
    Mix-in of controls that a pane animates: the pane's animation timer calls
    animate on every control registered with addAnimatedControl that has it.
*/
class GOAnimatedControl
{
public:
    virtual ~GOAnimatedControl() = default;
    /** One animation step. */
    virtual void animate() = 0;
};
