/*
 * Reads and writes a synth part's custom controls, their scenes and page titles, and the routings
 * that tie controls to parameters. Controls lie in one CustomData2 element, while routings are
 * attributes named after each parameter's key, so readCustomData must fill the slots before
 * readTargetAttributes attaches curves to them. beforeArchiveRead and afterArchiveRead bracket a
 * read; between them both stages share a pending reset and a refusal flag. A remap table
 * translates the document's control numbers into slots when only part of a document is loaded, and
 * marks the selection when a file of chosen controls is written.
 */
#include "engine/part/XjSynthEngine.h"

#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/** n when tag is prefix followed by decimal digits only, else -1. */
int numberedTag(const char* tag, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    // Nine digits at most keep the number within int, so atoi cannot overflow. With the prefix
    // Custom, Custom12 gives 12, CustomData2 gives -1 at the D, and the bare prefix gives -1 as
    // well.
    if (std::strncmp(tag, prefix, n) != 0 || tag[n] == '\0' || std::strlen(tag + n) > 9)
        return -1;
    for (const char* p = tag + n; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return -1;
    return std::atoi(tag + n);
}

bool isBlank(const XjString& text)
{
    for (const char* p = text.getText(); *p != '\0'; ++p)
        if (*p != ' ')
            return false;
    return true;
}

/** The attribute name prefix of the n-th target of a parameter. */
std::string targetName(const char* key, const char* alternate, int n)
{
    // Key K with target 2 gives K_Cstm_2_, and the closing underscore keeps the target number
    // apart from the point number that follows, as in K_Cstm_2_0X.
    XjString name("");
    if (alternate != nullptr)
        name.appendFormat("%s_%sCstm_%d_", key, alternate, n);
    else
        name.appendFormat("%s_Cstm_%d_", key, n);
    return name.getText();
}

std::string suffixed(const std::string& base, const char* format, int k)
{
    XjString name("");
    name.appendFormat(format, base.c_str(), k);
    return name.getText();
}
} // namespace

//==============================================================================
int XjSynthEngine::beforeArchiveRead(int flags)
{
    pendingParameterFlag = 0;
    customDataRefused = false;
    // The patch's controls are replaced only once its custom data has passed the checks.
    pendingControlReset = testLoadMask(kPatchControlsBit) && replaceMode != 0 ? 1 : -1;
    return XjEngine::beforeArchiveRead(flags);
}

int XjSynthEngine::afterArchiveRead(int flags)
{
    // The remap table belongs to one read; left filled it would narrow every later write to its selection.
    clearRemap();
    // Covers a document for which no earlier call has carried out the reset. After a refusal the
    // value is already -1 and nothing happens.
    applyPendingControlReset();
    customDataRefused = false;
    if (pendingParameterFlag != 0 && pendingParameterId >= 0)
    {
        pendingParameterFlag = 0;
        setParameterAndNotify(pendingParameterId, 1.0f, 1);
    }
    return XjEngine::afterArchiveRead(flags);
}

// Several places call this, and the first to come does the reset. Setting the value to -1 makes
// the later calls do nothing; otherwise afterArchiveRead would reset controls that were just read.
void XjSynthEngine::applyPendingControlReset()
{
    if (pendingControlReset < 0)
        return;
    resetCustomControls(pendingControlReset);
    clearAllScenes();
    pendingControlReset = -1;
}

//==============================================================================
void XjSynthEngine::writeCustomData(ArchiveElement& parent)
{
    arrivedWithMulti.store(false);
    parent.writeStart("CustomData2");
    parent.endStartTag();
    if (hasCustomControls())
    {
        bool sceneControl = false;
        // Controls on the multi page are written in full only to a controls file or for a
        // listener; otherwise their slot goes out in its reset state.
        const bool writeMulti = customControlArchiving != 0 || archiveListener != nullptr;
        for (int i = 0; i < kControlCount; ++i)
        {
            if (!isControlSelected(i))
                continue;
            // A copy, so that the reset below changes what is written and not the slot itself.
            CustomControlInfo c = controls[i];
            if (c.page == kMultiPage && !writeMulti)
                c.reset(true, false);
            sceneControl = sceneControl || CustomControlInfo::isSceneControlKind(c.kind);
            XjString tag("");
            tag.appendFormat("Custom%d", i);
            parent.writeStart(tag.getText());
            parent.writeAttribute("Label", c.label.getText());
            const std::pair<const char*, int> ints[] = {
                {"Kind", c.kind},     {"Page", c.page},          {"DLyr", c.layer},   {"Polarity", c.polarity},
                {"PrfTar", c.preferredTarget}, {"PosX", c.x},    {"PosY", c.y},       {"labOff", c.labelOffset},
                {"disN", c.showName}, {"width", c.width},        {"style", c.style},  {"lsz", c.labelSize}};
            for (const auto& [name, value] : ints)
                parent.writeInt(name, value);
            parent.endStartTag();
            for (int k = 0; k < c.getChoiceCount(); ++k)
            {
                parent.writeStart("ENUMCHOICETEXT");
                parent.writeAttribute("TEXT", c.choices.stringAt(k)->getText());
                parent.endStartTag();
                parent.writeEnd("ENUMCHOICETEXT");
            }
            parent.writeEnd(tag.getText());
        }
        // The reader numbers scenes by their order, so an unused scene is written as an element
        // without values. Were it left out, scene 3 would come back as scene 2.
        if (sceneControl)
            for (int s = 0; s < kSceneCount; ++s)
            {
                parent.writeStart("Scene");
                for (int i = 0; i < kControlCount && sceneUsed[s] != 0; ++i)
                {
                    XjString name("");
                    name.appendFormat("p%d", i);
                    parent.writeFloat(name.getText(), sceneValues[s][i]);
                }
                parent.endStartTag();
                parent.writeEnd("Scene");
            }
        for (int page = 0; page < pageTitles.count && page < kPageCount; ++page)
        {
            const XjString* title = pageTitles.stringAt(page);
            if (title == nullptr || title->getLength() == 0)
                continue;
            XjString tag("");
            tag.appendFormat("Page%d", page);
            parent.writeStart(tag.getText());
            parent.writeAttribute("Title", title->getText());
            parent.endStartTag();
            parent.writeEnd(tag.getText());
        }
    }
    parent.writeEnd("CustomData2");
}

//==============================================================================
void XjSynthEngine::readCustomData(ArchiveElement& element, const int* octaveIds, int octaveCount)
{
    arrivedWithMulti.store(false);
    if (enabled == 0)
        return;
    if (testLoadMaskBase() && pendingParameterId >= 0)
        pendingParameterFlag = 1;
    const bool patchBit = testLoadMask(kPatchControlsBit);
    const bool multiBit = testLoadMask(kMultiControlsBit);
    if (!patchBit && !multiBit)
        return;

    std::lock_guard<std::recursive_mutex> guard(stateLock);
    if (!isValidCustomData(element))
    {
        // The part keeps the controls it has, and the routings beside the parameters are not read.
        customDataRefused = true;
        // Without this, afterArchiveRead would still carry out the reset and the kept controls
        // would be lost.
        pendingControlReset = -1;
        return;
    }
    applyPendingControlReset();
    // A partial load leaves other controls in place, so the document's numbers may be taken
    // already and each control moves to a free slot. A full load resets the slots and uses the
    // numbers unchanged.
    const bool remapping = !(patchBit && multiBit);
    // With both bits set any page is taken, with the multi bit alone only kMultiPage, with the
    // patch bit alone every page but that one.
    const auto pageFits = [&](int page) {
        if (multiBit)
            return patchBit || page == kMultiPage;
        return page != kMultiPage;
    };

    clearRemap();
    if (!remapping)
        resetCustomControls(2);
    else
    {
        // First pass: give every control of the document that will be read a free slot.
        int next = 0;
        // A pass of its own, because Scene and Group elements also refer to controls by number and
        // need the finished table wherever they stand in the document.
        ArchiveElement child;
        while (element.nextChild(child))
        {
            const int n = numberedTag(child.name.getText(), "Custom");
            if (n < 0 || n >= kControlCount)
                continue;
            const int page = child.getIntOr("Page", 0);
            if (page < 0 || child.getIntOr("Kind", 0) == 0 || !pageFits(page))
                continue;
            // A slot handed out here stays free until the second pass fills it, so the search goes
            // on behind the last one. With slots 0 to 4 in use, document controls 3 and 9 get
            // slots 5 and 6.
            const int slot = nextFreeSlot(next);
            if (slot < 0 || !addRemapEntry(n, slot))
                continue;
            next = slot + 1;
        }
    }

    int sceneIndex = 0;
    bool groupSeen = false;
    int dividingLines[8] = {};
    ArchiveElement child;
    while (element.nextChild(child))
    {
        const char* tag = child.name.getText();
        if (std::strcmp(tag, "Scene") == 0)
        {
            if (!patchBit)
                continue;
            // Documents hold eight scenes; further "Scene" children have no place and are ignored.
            const int s = sceneIndex++;
            if (s >= kSceneCount)
                continue;
            sceneUsed[s] = 0;
            for (int d = 0; d < kControlCount; ++d)
            {
                XjString name("");
                name.appendFormat("p%d", d);
                float value = 0.0f;
                if (!child.getFloat(name.getText(), value))
                    continue;
                const int slot = remapCount > 0 ? remapControlIndex(d, true) : d;
                if (slot < 0)
                    continue;
                sceneValues[s][slot] = value;
                sceneUsed[s] = 1;
            }
            continue;
        }
        if (const int page = numberedTag(tag, "Page"); page >= 0)
        {
            XjString title("");
            if (patchBit && replaceMode != 0 && page < kPageCount && child.getAttribute("Title", title))
                setPageTitle(page, title.getText());
            continue;
        }
        if (const int n = numberedTag(tag, "Custom"); n >= 0)
        {
            // Control numbers beyond the 128 slots have no place and are ignored.
            if (n >= kControlCount || !pageFits(child.getIntOr("Page", -1)))
                continue;
            const int slot = remapping ? remapControlIndex(n, true) : n;
            if (slot < 0)
                continue;
            CustomControlInfo& c = controls[slot];
            c.reset(false, true);
            readControlAttributes(child, c, n);
            // Only controls that follow a Group element are laid out the older way. The document
            // number decides the place on the page, so it is passed instead of the slot.
            if (groupSeen)
                applyOlderLayout(c, n);
            continue;
        }
        if (const int g = numberedTag(tag, "Group"); g >= 0 && g < 8 && patchBit)
        {
            const int d = child.getIntOr("DividingLine", 0);
            dividingLines[g] = d;
            groupSeen = true;
            // Groups 0 to 7 belong to controls 11 to 18.
            const int slot = remapping ? remapControlIndex(g + 11, true) : g + 11;
            if (slot < 0)
                continue;
            CustomControlInfo& c = controls[slot];
            if (d < 0)
                c.markLeft = c.markRight = -999;
            else if (g == 0)
            {
                c.markLeft = 306;
                c.markRight = 576;
            }
            else
            {
                const int t = dividingLines[g - 1] * 101 - 303;
                const bool adjacent = dividingLines[g - 1] == d - 1;
                c.markLeft = adjacent ? t + 129 : t + 137;
                c.markRight = adjacent ? t + 149 : d * 101 - 266;
            }
        }
    }
    // Comes last, when the document's controls occupy their slots, so that the search for free
    // ones cannot give away a slot still waiting to be filled.
    if (groupSeen)
        addOlderLayoutControls(octaveIds, octaveCount);
}

// Changes nothing, so it can run before any reset. A missing Kind or Page counts as 0, and a
// control number past the slots is ignored, but a single bad kind or a page beyond kLastPage
// refuses the whole element.
bool XjSynthEngine::isValidCustomData(const ArchiveElement& element)
{
    int controlCount = 0;
    ArchiveElement child;
    while (element.nextChild(child))
    {
        const int n = numberedTag(child.name.getText(), "Custom");
        if (n < 0 || n >= kControlCount)
            continue;
        // A slot named twice still counts twice: more than the part's slots is no page of ours.
        if (++controlCount > kControlCount)
            return false;
        const int kind = child.getIntOr("Kind", 0);
        if (kind < 0 || kind >= CustomControlInfo::kKindCount || child.getIntOr("Page", 0) > CustomControlInfo::kLastPage)
            return false;
    }
    return true;
}

bool XjSynthEngine::isValidCustomControlsRoot(const ArchiveElement& root)
{
    if (root.node == nullptr || root.name.getText() == nullptr || std::strcmp(root.name.getText(), "CustomControls") != 0)
        return false;
    // The custom data lies in the part's archive inside the root: look a few levels down.
    const auto validBelow = [](const auto& self, const ArchiveElement& parent, int depth) -> bool {
        ArchiveElement child;
        while (parent.nextChild(child))
        {
            const char* tag = child.name.getText();
            if (std::strcmp(tag, "CustomData2") == 0 || std::strcmp(tag, "CustomData") == 0)
            {
                if (!isValidCustomData(child))
                    return false;
            }
            else if (depth > 0 && !self(self, child, depth - 1))
                return false;
        }
        // Also reached when no custom data turned up, so a root without any is accepted.
        return true;
    };
    // Depth 3 covers four levels below the root, as the depth runs 3, 2, 1, 0. Custom data lying
    // deeper is not checked.
    return validBelow(validBelow, root, 3);
}

bool XjSynthEngine::isValidCustomControlsFile(const char* path)
{
    std::string text;
    if (path == nullptr || !readWholeFile(path, text) || text.empty())
        return false;
    XjString memory(text.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement document;
    ArchiveElement root;
    const bool ok = archive.openForRead(document) && document.nextChild(root) && isValidCustomControlsRoot(root);
    archive.close();
    return ok;
}

// Missing attributes take a default instead of leaving the slot's old value, except for the two
// marks, which keep what the slot holds. Kind has to be read before lsz, whose default depends on
// it.
void XjSynthEngine::readControlAttributes(const ArchiveElement& child, CustomControlInfo& c, int number)
{
    child.getAttribute("Label", c.label, "");
    c.kind = child.getIntOr("Kind", 0);
    c.page = child.getIntOr("Page", 0);
    c.layer = child.getIntOr("DLyr", number);
    c.polarity = child.getIntOr("Polarity", 0);
    c.preferredTarget = child.getIntOr("PrfTar", 0);
    // Positions, the label offset and the width are kept within the page.
    c.x = std::clamp(child.getIntOr("PosX", 0), 0, CustomControlInfo::kPageWidth);
    c.y = std::clamp(child.getIntOr("PosY", 0), 0, CustomControlInfo::kPageHeight);
    c.markLeft = child.getIntOr("markL", c.markLeft);
    c.markRight = child.getIntOr("markR", c.markRight);
    c.labelOffset = std::clamp(child.getIntOr("labOff", 0), -CustomControlInfo::kPageHeight,
                               CustomControlInfo::kPageHeight);
    c.showName = child.getIntOr("disN", 1);
    c.width = std::clamp(child.getIntOr("width", 1), -1, CustomControlInfo::kMaxWidth);
    c.style = child.getIntOr("style", 0);
    c.labelSize = std::clamp(child.getIntOr("lsz", c.kind == 5 ? 2 : 1), 0, 5);
    c.choices.removeAll();
    ArchiveElement choice;
    while (child.nextChild(choice) && c.choices.count < CustomControlInfo::kMaxChoices)
    {
        if (std::strcmp(choice.name.getText(), "ENUMCHOICETEXT") != 0)
            continue;
        // A choice without TEXT is added all the same, so that the choices after it keep their
        // index.
        XjString text("");
        choice.getAttribute("TEXT", text, "");
        c.choices.add(text.getText());
    }
}

void XjSynthEngine::applyOlderLayout(CustomControlInfo& c, int i)
{
    // Numbers 0 to 3 form the front row at y 462, and 4 to 10 a second row at y 339. Control 2
    // lands at x 89 * 2 + 286 = 464, control 6 at 101 * 2 + 109 = 311.
    if (i <= 10)
    {
        const bool front = i <= 3;
        c.labelSize = 1;
        c.x = front ? 89 * i + 286 : 101 * (i - 4) + 109;
        c.y = front ? 462 : 339;
        if (c.kind == 1 || c.kind == 2)
        {
            // Kinds 1 and 2 both become kind 7, and the style now carries row and polarity: a
            // front control with nonzero polarity gets 2 + 1 = 3.
            c.kind = 7;
            c.style = (front ? 2 : 0) + (c.polarity != 0 ? 1 : 0);
        }
        else if (c.kind == 4)
        {
            c.x += front ? 5 : 12;
            c.y = front ? 462 : 354;
        }
        return;
    }
    if (isBlank(c.label))
    {
        c.kind = 0;
        return;
    }
    if (c.kind != 5 && c.kind != 6)
        c.kind = 5;
    c.x = c.markLeft;
    c.width = c.markRight - c.markLeft;
    c.y = i == 11 ? 444 : 323;
}

void XjSynthEngine::addOlderLayoutControls(const int* octaveIds, int octaveCount)
{
    struct Layout
    {
        int kind, width, labelSize, x, y;
    };
    // A picture, the octave selector and a frame, as the older pages always showed them.
    const Layout layouts[] = {{16, 119, 2, 92, 480}, {15, 83, 1, 668, 470}, {14, 54, 0, 107, 460}};
    for (const Layout& layout : layouts)
    {
        // The search may start at 0 each time because the slot is filled before the next round.
        // When no slot is left, the remaining controls are not added.
        const int slot = nextFreeSlot(0);
        if (slot < 0)
            return;
        CustomControlInfo c;
        c.kind = layout.kind;
        c.width = layout.width;
        c.labelSize = layout.labelSize;
        c.x = layout.x;
        c.y = layout.y;
        c.layer = slot;
        if (c.kind == 16)
            c.showName = 0;
        if (c.kind == 15)
        {
            c.label = "OCTAVE";
            for (const char* text : {"+2", "+1", "0", "-1", "-2"})
                c.choices.add(text);
            // Position p carries step p, so by index the first choice, +2, goes with step 0 and
            // the choice 0 with step 2. Without octaveIds the selector is still added, but gets no
            // targets.
            for (int k = 0; k < octaveCount && octaveIds != nullptr; ++k)
            {
                CustomParameterTarget t;
                t.parameterId = octaveIds[k];
                for (int p = 0; p < CustomParameterTarget::kPositionCount; ++p)
                    t.positions[p] = intToParam(p);
                c.addTargetCurve(t, true);
            }
        }
        controls[slot] = c;
    }
}

//==============================================================================
void XjSynthEngine::archiveCustomControlKeys(ArchiveElement& archive, const char* key, int id, bool writing,
                                             int /*alternateKey*/, int allowMultiPage)
{
    if (key == nullptr)
        return;
    if (writing)
    {
        for (int n = 0;; ++n)
        {
            const int c = findControlTargeting(id, n);
            if (c < 0)
                break;
            if (!isControlSelected(c) || (controls[c].page == kMultiPage && allowMultiPage == 0))
                continue;
            const std::string name = targetName(key, nullptr, n);
            archive.writeInt(name.c_str(), c);
            const CustomParameterTarget* t = nullptr;
            for (const CustomParameterTarget& candidate : controls[c].targets)
                if (candidate.parameterId == id && t == nullptr)
                    t = &candidate;
            for (int j = 0; j < t->count; ++j)
            {
                archive.writeFloat(suffixed(name, "%s%dX", j).c_str(), t->pointAt(j)->x);
                archive.writeFloat(suffixed(name, "%s%dY", j).c_str(), t->pointAt(j)->y);
            }
            // A position that is not set holds -1, which the reader also fills in for a missing
            // one; comparing with -0.5 avoids a test for exact float equality. When the first is
            // not set, none is written.
            if (t->positions[0] >= -0.5f)
                for (int k = 0; k < CustomParameterTarget::kPositionCount; ++k)
                    if (t->positions[k] >= -0.5f)
                        archive.writeFloat(suffixed(name, "%sSV%d", k).c_str(), t->positions[k]);
        }
        return;
    }
    // After a refusal the slots still hold the earlier controls, so the document's control numbers
    // would point at the wrong ones.
    if (enabled != 0 && !customDataRefused && testLoadMask(kPatchControlsBit | kMultiControlsBit))
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock);
        // A document without custom data still replaces the patch's controls before its routings are read.
        applyPendingControlReset();
        readTargetAttributes(archive, key, nullptr, id);
    }
}

// Walks the numbered routings of one parameter until a number is missing and adds a curve to each
// control named. The controls must be loaded by then, because a slot of kind 0 gets no target.
void XjSynthEngine::readTargetAttributes(ArchiveElement& archive, const char* key, const char* alternate, int id)
{
    // Every name looked for below holds "Cstm": an element without one has no control routing to read.
    if (!archive.hasAttributeNameContaining("Cstm")) return;
    const bool patchBit = testLoadMask(kPatchControlsBit);
    const bool multiBit = testLoadMask(kMultiControlsBit);
    for (int n = 0; n < kControlCount; ++n)
    {
        std::string name = targetName(key, alternate, n);
        int c = -1;
        if (!archive.getInt(name.c_str(), c, -1))
        {
            if (n != 0)
                break;
            // The older form has no number, as in K_Cstm, and is tried only when target 0 is
            // missing. Its name then serves as the base for the suffixes, giving K_CstmL or
            // K_CstmSV1.
            XjString older("");
            if (alternate != nullptr)
                older.appendFormat("%s_%sCstm", key, alternate);
            else
                older.appendFormat("%s_Cstm", key);
            if (!archive.getInt(older.getText(), c, -1))
                break;
            name = older.getText();
        }
        if (c < 0)
            continue;
        const int slot = remapControlIndex(c, false);
        CustomControlInfo& control = controls[slot];
        // The same page rule as in readCustomData, so that loading a patch alone adds no targets
        // to multi-page controls.
        const bool fits = multiBit ? (patchBit || control.page == kMultiPage) : control.page != kMultiPage;
        if (control.kind == 0 || !fits)
            continue;

        CustomParameterTarget target;
        target.removeAll();
        float low = 0.0f;
        if (archive.getFloat((name + "L").c_str(), low))
        {
            const float high = archive.getFloatOr((name + "H").c_str(), 1.0f);
            const float middle = archive.getFloatOr((name + "M").c_str(), 0.5f);
            target.addPoint(0.0f, low);
            // A middle on the straight line needs no point of its own. Low 0.2 and high 0.8
            // average 0.5: a middle of 0.5 leaves two points, one of 0.7 makes three.
            if (std::fabs(middle - (low + high) / 2.0f) >= 0.001f)
                target.addPoint(0.5f, middle);
            target.addPoint(1.0f, high);
        }
        else
        {
            float x = 0.0f;
            float y = 0.0f;
            for (int j = 0; archive.getFloat(suffixed(name, "%s%dX", j).c_str(), x) &&
                            archive.getFloat(suffixed(name, "%s%dY", j).c_str(), y);
                 ++j)
                target.addPoint(x, y);
        }
        if (target.count >= 2)
        {
            // A curve has to span 0 to 1, so the end points are moved there; with fewer than two
            // points it becomes the straight line from 0 to 1.
            target.pointAt(0)->x = 0.0f;
            target.pointAt(target.count - 1)->x = 1.0f;
        }
        else
        {
            target.removeAll();
            target.addPoint(0.0f, 0.0f);
            target.addPoint(1.0f, 1.0f);
        }
        for (int k = 0; k < CustomParameterTarget::kPositionCount; ++k)
            target.positions[k] = archive.getFloatOr(suffixed(name, "%sSV%d", k).c_str(), -1.0f);
        target.parameterId = id;
        control.addTargetCurve(target, true);
    }
}

//==============================================================================
int XjSynthEngine::readCustomControls(const char* path, bool replace, int page)
{
    clearRemap();
    setLoadMask(page == kMultiPage ? int(0xEFFFFFFE) : int(0xDFFFFFFE));

    int answer = 0;
    std::string text;
    if (path != nullptr && readWholeFile(path, text))
    {
        XjString memory(text.c_str());
        ObjectArchive archive(&memory);
        ArchiveElement document;
        ArchiveElement root;
        // The whole file is checked before a control is reset: a refused file leaves the page as it was.
        if (archive.openForRead(document) && document.nextChild(root) && isValidCustomControlsRoot(root))
        {
            replaceMode = 0;
            if (replace)
            {
                replaceMode = 1;
                // Has to come before the search for slots below, so that the freed ones can be
                // handed out again.
                resetCustomControls(page == kMultiPage ? 0 : 1);
                clearAllScenes();
            }
            int next = 0;
            for (int i = 0; i < kControlCount; ++i)
            {
                XjString name("");
                name.appendFormat("CP%d", i);
                int number = -1;
                if (!root.getInt(name.getText(), number, -1) || number < 0 || number >= kControlCount)
                    continue;
                const int slot = nextFreeSlot(next);
                if (slot < 0 || !addRemapEntry(number, slot))
                    continue;
                next = slot + 1;
            }
            readArchiveLocked(root, 0, nullptr);
            answer = 1;
        }
        archive.close();
    }
    clearRemap();
    // Set back on every path, a refused file included. Left at 0, the next patch load would
    // neither schedule a control reset nor take page titles.
    replaceMode = 1;
    return answer;
}

int XjSynthEngine::writeCustomControlsFile(const char* path, const int* selection, int count)
{
    if (path == nullptr)
        return 0;
    clearRemap();
    XjString text("");
    ObjectArchive archive(&text);
    ArchiveElement root;
    archive.openForWrite(root);
    root.writeStart("CustomControls");
    for (int k = 0; k < count && selection != nullptr; ++k)
    {
        if (!validSlot(selection[k]))
            continue;
        XjString name("");
        name.appendFormat("CP%d", selection[k]);
        root.writeInt(name.getText(), selection[k]);
        // Mapping a slot to itself changes no number and serves only to mark it as selected.
        addRemapEntry(selection[k], selection[k]);
    }
    root.endStartTag();
    // Lets writeCustomData put out multi-page controls in full. It is taken back right after, so
    // that later writes without a listener reset them again.
    customControlArchiving = 1;
    archiveContents(root, 0, true, nullptr);
    customControlArchiving = 0;
    root.writeEnd("CustomControls");
    archive.close();
    clearRemap();
    return writeFileAtomically(path, text.getText(), text.getLength()) ? 1 : 0;
}
