#pragma once

#include "gui/toolkit/core/GOPane.h"

class GOPopupMenu;
class GOTextDisplayOnOff;
class SignalControl;

/**
    The compact page of one bias source: the key at which it switches, the side of the key on
    which it is active ("Right" or "Left") and its "4X" switch. Key and side travel as one
    value ("br"): encode and decode hold the coding.
*/
class BiasCompactPane : public GOPane
{
public:
    /** Part-local ids of bias j's key-and-side value and its 4X switch. */
    static constexpr int keyId(int j) { return 2478 + j; }
    static constexpr int fourXId(int j) { return 2486 + j; }
    static constexpr int kBiasCount = 8;

    /** The "br" value of key (0..127) on the right or left side. */
    static float encode(int key, bool right);
    /** The key and side a "br" value stands for. */
    static void decode(float value, int& key, bool& right);
    /** The sharp note name of a key with its octave (60: "C4", 0: "C-1"). */
    static void noteName(int key, char* buffer, int size);

    /** partBase: the part's flat first id; bias 0..7; (x, y) the page's origin. */
    BiasCompactPane(int partBase, int bias, int x, int y, GOControlListener* parent);
    ~BiasCompactPane() override;

    /** A choice in either menu sends the encoded key and side as "br"; the 4X switch goes up as it is. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** "br" selects the side and key it decodes to. */
    void setParameterValue(int tag, float value) override;

    GOPopupMenu* getSideMenu() const { return sideMenu; }
    GOPopupMenu* getKeyMenu() const { return keyMenu; }
    GOTextDisplayOnOff* getFourX() const { return fourX; }
    /** The key and side the menus show. */
    int shownKey() const;
    bool shownRight() const;

private:
    int bias;
    int brTag;
    GOPopupMenu* sideMenu;
    GOPopupMenu* keyMenu;
    GOTextDisplayOnOff* fourX;
};
