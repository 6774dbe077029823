#pragma once

#include <memory>

/**
    The pump's envelopes: one point-list envelope per compressor band, playing a row of the pump shape
    bank at the host tempo. Kept apart from the composite frame's headers, whose block toolkit uses
    names that the engine's modulation headers also use.
*/
class QuaddonPumpBands
{
public:
    static constexpr int kBands = 4;

    /** What one band's envelope gave over a run. */
    struct Run
    {
        /** The level at the band's value index (the sample of its last segment event). */
        float level;
        bool event;
        /** The envelope rests at its end or has ended. */
        bool ended;
    };

    QuaddonPumpBands();
    ~QuaddonPumpBands();

    /**
        Copies the point lists of shape row into the bands (one band for the one-slot rows, all four
        for the others) and turns every band's point times into segment lengths in samples at rate and
        bpm (0.01 of time is one beat). Parses nothing and allocates nothing.
    */
    void loadRow(int row, float rate, float bpm);
    /** The length in samples of one loop of band b's shape. */
    int shapeLength(int b) const;
    /** (Re)starts band b's envelope offset samples in (scaled or not by the speed), looping or not. */
    void start(int b, int offset, int flag, bool loop, float bpm, float speedKnob);
    /** The playback speed knob of every band. */
    void setSpeed(float knob);
    /** How far band b's envelope has run, in samples. */
    float position(int b) const;
    /** Renders frames (at most 32) of band b's envelope. */
    Run render(int b, int frames);
    /** Back to sample 0 for each band's value index. */
    void clearValueIndexes();

private:
    struct State;
    std::unique_ptr<State> state;
};
