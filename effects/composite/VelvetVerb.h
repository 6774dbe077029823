#pragma once

#include "effects/composite/MacroComposite.h"

class Ambience;
class CZuzir_TapeSlammer;
class EffDizurezezMatrixReverb4x4;
class EffDizurezezMatrixReverb8x8;

/**
    The velvet reverb (type 63): a small or a large matrix reverb into the network reverb, a level
    compensation by room type and time, the output level, a tape stage (driven 10 dB down and made up
    after it) that "Quality" bypasses, a fixed make-up gain and the dry/wet mix. A "Type" menu writes a
    row of the network reverb's room parameters at once; "Highs" also sets how dark the tape is.
*/
class EffVelvetVerb : public MacroComposite
{
public:
    static constexpr int kRoomTypes = 8;

    EffVelvetVerb();

    /** 2 when "Size", "Time" or "Decay" is above its middle, else 1. */
    int getTailKind() const override;

    static const DizurezezDescription& description();

    /** The room type now in use, 0..7. */
    int getRoomType() const { return roomType; }
    bool usesSmallMatrix() const { return useSmallMatrix; }
    /** The targets of the left and right level compensation gains. */
    float getLeftLevel() const { return leftLevel.target(); }
    float getRightLevel() const { return rightLevel.target(); }

protected:
    void applyParameter(int index, float x) override;
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void updateLevelCompensation();
    void updateChain();
    void setBothMatrices(int innerIndex, float x);

    EffDizurezezMatrixReverb4x4& smallMatrix;
    EffDizurezezMatrixReverb8x8& largeMatrix;
    Ambience& ambience;
    CZuzir_TapeSlammer& tape;
    MacroCurve curves[7];
    Polyline2D levelCurves[kRoomTypes];
    CompositeRamp leftLevel, rightLevel, output;
    bool useSmallMatrix = true;
    int roomType = 0;
    bool qualityOn = false;
};
