#pragma once

#include "effects/composite/CompositeUnit.h"

class EffAnalogEnhancer;
class Eff1970sClassAConsole;
class EffClassicTube2Band;
class EffVintageBritishDesk;

/**
    The console channel strip of types 67 ("Super Channel") and 97 ("T-Channel"): one set of gain
    and frequency controls drives three console equalizers, of which "EQ Type" runs one (the class-A
    console, the British desk, or a class-A stage into the passive tube equalizer), with an enhancer
    that can be switched in after the console. The two types differ only in their name.

    The reported latency is that of the stages that run, so it follows "EQ Type" and the enhancer.
*/
class EffSuperChannel : public CompositeUnit
{
public:
    /** The "EQ Type" items. */
    enum EqType
    {
        kClassA,
        kBritish,
        kTube
    };

    /** A strip described by description() or tolmereDescription(). */
    explicit EffSuperChannel(const DizurezezDescription& description);

    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;

    /** The parameter table and name of type 67. */
    static const DizurezezDescription& description();
    /** The same table under the name of type 97. */
    static const DizurezezDescription& tolmereDescription();

    /** The "EQ Type" item now in use; items past the list run no console. */
    int getEqType() const { return eqType; }
    bool isEnhancerOn() const { return enhancerOn; }

    /** The inner stages, for the rack's texts and for tests. */
    Eff1970sClassAConsole& preStage() const { return preConsole; }
    Eff1970sClassAConsole& classAConsole() const { return console; }
    EffVintageBritishDesk& britishDesk() const { return desk; }
    EffAnalogEnhancer& enhancer() const { return enhancerUnit; }
    EffClassicTube2Band& tubeEqualizer() const { return tube; }

private:
    void updateChain();
    /** The inner unit and index whose text parameter index shows in the current mode; null for none. */
    EffModule* forwardedText(int index, int& innerIndex) const;
    /** The tube equalizer's menu item of its parameter menuIndex for the curve at x. */
    void writeTubeMenuText(int menuIndex, const MacroCurve& curve, float x, char* text) const;

    Eff1970sClassAConsole& preConsole;
    Eff1970sClassAConsole& console;
    EffVintageBritishDesk& desk;
    EffAnalogEnhancer& enhancerUnit;
    EffClassicTube2Band& tube;
    MacroCurve curves[7];
    int eqType = kClassA;
    bool enhancerOn = false;
};
