#include "content/index/ThinningRule.h"

ThinningRule::ThinningRule(int kind)
{
    if (kind == 1)
    {
        set(5, 28, 1, 1);
        ThinVelRange = 65;
    }
}

void ThinningRule::set(int velocity, int pitch, int roundRobin, int layers)
{
    ThinV = velocity;
    ThinP = pitch;
    ThinRR = roundRobin;
    ThinL = layers;
}

void ThinningRule::enableSublayer(int i, bool on)
{
    if (i < 0 || i > 3) return;
    if (on)
        sublayerMask |= 1 << i;
    else
        sublayerMask &= ~(1 << i);
}

bool ThinningRule::isSublayerEnabled(int i) const
{
    return i >= 0 && i <= 3 && (sublayerMask & (1 << i)) != 0;
}

bool ThinningRule::operator==(const ThinningRule& o) const
{
    return ThinV == o.ThinV && ThinP == o.ThinP && ThinRR == o.ThinRR && ThinRelRR == o.ThinRelRR &&
           ThinL == o.ThinL && sublayerMask == o.sublayerMask && ThinVelRange == o.ThinVelRange;
}
