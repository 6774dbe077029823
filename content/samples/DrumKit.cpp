/*
 * Stores drum kits as nested references and answers which piece sounds for a note. A kit lists
 * module references, each with a starting slot; a module lists piece references and takes its kind
 * from the first resolved one. The documents of kits and modules store names in place of pointers,
 * and lookups pass over references whose pointer is null. Piece numbers 0 to 53 are split into
 * blocks, one per module kind. collectPlayInfo turns a note into such a kind, lets findPiece
 * choose by slot and piece kind, and has the chosen piece fill the result.
 */
#include "content/samples/DrumKit.h"

#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{
// The hi-hat block starts at 41 and has 13 names, so its last number is 41 + 12 = 53. A change to
// that table has to change this limit too.
constexpr int kLastPieceNumber = 53;
constexpr int kMaxKitSlot = 20;

/** A reference's names element: one name attribute and "SampleLibrary". */
void writeAndUpNames(ArchiveElement& element, const char* elementName, const char* nameAttribute,
                     const XjString& recordName, const XjString& libraryName)
{
    // Attributes belong to the start tag, so they are written between writeStart and endStartTag.
    element.writeStart(elementName);
    element.writeAttribute(nameAttribute, recordName.getText());
    element.writeAttribute("SampleLibrary", libraryName.getText());
    element.endStartTag();
    element.writeEnd(elementName);
}

/** The names of every child elementName of element; the last one wins. */
void readAndUpNames(const ArchiveElement& element, const char* elementName, const char* nameAttribute,
                    XjString& recordName, XjString& libraryName)
{
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare(elementName) != 0) continue;
        // An absent or refused attribute leaves the value of an earlier child standing, so the two
        // names may come from different children.
        readNameAttribute(child, nameAttribute, recordName);
        readNameAttribute(child, "SampleLibrary", libraryName);
    }
}
} // namespace

//==============================================================================
void appendPieceName(int n, XjString& text)
{
    // The position of a name in its table is its number within the block, so reordering a table
    // gives existing piece numbers other names.
    static const char* const sideOrKick[] = {"A", "B"};
    static const char* const snares[] = {"A", "B", "Buzz", "Flam", "Other"};
    static const char* const toms[] = {"Hit", "Flam", "Rimshot", "Other"};
    static const char* const cymbals[] = {"Hit", "Bell", "Choke", "Other"};
    static const char* const hiHats[] = {"Effect", "Extra Tight", "Closed", "Open 25%", "Medium", "Open 75%", "Open",
                                         "Almost Totally Sep", "Totally Separated", "Pedal", "Pea Soup", "Choke",
                                         "Other"};
    // Numbers outside 0..53 give kind -1 and land in default, which keeps the table indexes below
    // in bounds. Each case subtracts the first number of its block: 4 is a snare, and 4 - 2 = 2
    // gives "Snare-Buzz".
    switch (moduleKindOfPiece(n))
    {
        case kDrumSideStick: text.append("Side-"); text.append(sideOrKick[n]); break;
        case kDrumSnare: text.append("Snare-"); text.append(snares[n - 2]); break;
        case kDrumKick: text.append("Kick-"); text.append(sideOrKick[n - 7]); break;
        case kDrumToms:
            // Each tom takes four numbers, starting at 9. For n = 18, 9 / 4 + 1 = 3 and 9 % 4 = 1,
            // which gives "Tom-3-Flam".
            text.appendFormat("Tom-%d-", (n - 9) / 4 + 1);
            text.append(toms[(n - 9) % 4]);
            break;
        case kDrumCymbals:
            // The same scheme starting at 25: for n = 31, 6 / 4 + 1 = 2 and 6 % 4 = 2, which gives
            // "Cym-2-Choke".
            text.appendFormat("Cym-%d-", (n - 25) / 4 + 1);
            text.append(cymbals[(n - 25) % 4]);
            break;
        case kDrumHiHat: text.append("HiHat-"); text.append(hiHats[n - 41]); break;
        default: text.append("(Unnamed)"); break;
    }
}

// Appends to text and does not clear it. variant counts from 0, so tom variant 2 gives "Tom 3" and
// cymbal variant 1 gives "Cymbal Ride". A variant outside the table, such as -1, leaves the bare
// kind name, and an unknown kind adds nothing.
void moduleKindName(int kind, int variant, XjString& text)
{
    static const char* const cymbals[] = {" Crash", " Ride", " China", " Splash", " Other"};
    switch (kind)
    {
        case kDrumSideStick: text.append("SideStick"); break;
        case kDrumSnare: text.append("Snare"); break;
        case kDrumKick: text.append("Kick"); break;
        case kDrumToms:
            text.append("Tom");
            if (variant >= 0 && variant <= 3) text.appendFormat(" %d", variant + 1);
            break;
        case kDrumCymbals:
            text.append("Cymbal");
            if (variant >= 0 && variant <= 4) text.append(cymbals[variant]);
            break;
        case kDrumHiHat: text.append("HiHat"); break;
        default: break;
    }
}

int firstPieceOfKind(int kind)
{
    // Indexed by kind. moduleKindOfPiece relies on the rising order, and appendPieceName repeats
    // these numbers as its offsets, so they must change together.
    static const int firsts[] = {0, 2, 7, 9, 25, 41};
    return kind >= 0 && kind <= kDrumHiHat ? firsts[kind] : -1;
}

int moduleKindOfPiece(int n)
{
    if (n < 0 || n > kLastPieceNumber) return -1;
    // Going down from the highest kind, the first block start not above n is the right one: 24 is
    // below 41 and 25 but not below 9, so it is a tom.
    for (int kind = kDrumHiHat; kind >= 0; --kind)
        if (n >= firstPieceOfKind(kind)) return kind;
    return -1;
}

void writeDrumKitPieceAndUpNames(ArchiveElement& element, const XjString& pieceName, const XjString& libraryName)
{
    writeAndUpNames(element, "DrumKitPieceAndUpNames", "DrumKitPiece", pieceName, libraryName);
}

void readDrumKitPieceAndUpNames(const ArchiveElement& element, XjString& pieceName, XjString& libraryName)
{
    readAndUpNames(element, "DrumKitPieceAndUpNames", "DrumKitPiece", pieceName, libraryName);
}

//==============================================================================
int DrumKitSessionPiece::write(ArchiveElement& element)
{
    element.writeStart("DrumKitSessionPiece");
    element.writeInt("ModuleKind", moduleKind);
    element.writeInt("PieceKind", pieceKind);
    element.writeFloat("Level", level);
    element.endStartTag();
    element.writeEnd("DrumKitSessionPiece");
    return 1;
}

int DrumKitSessionPiece::read(const ArchiveElement& element)
{
    // A value out of range does not reject the piece: the helpers report it, keep the earlier
    // value, and the result is still 1. Both kinds accept -1.
    readIntInRange(element, "ModuleKind", moduleKind, -1, kDrumHiHat);
    readIntInRange(element, "PieceKind", pieceKind, -1, INT_MAX);
    readFiniteFloat(element, "Level", level);
    return 1;
}

int DrumKitSession::write(ArchiveElement& element)
{
    element.writeStart("DrumKitSession");
    element.endStartTag();
    element.writeEnd("DrumKitSession");
    return 1;
}

DrumKitSessionPiece* DrumKitSession::pieceOfKind(int n, int kind) const
{
    // n drops only when the kind matches, because && stops before it otherwise. With n = 1 the
    // first match is skipped and the second returned; an n beyond the last match gives null.
    for (int i = 0; i < pieceCount(); ++i)
        if (pieceAt(i)->moduleKind == kind && n-- == 0) return pieceAt(i);
    return nullptr;
}

//==============================================================================
int DrumKitSessionPieceWithNames::write(ArchiveElement& element)
{
    element.writeStart("DrumKitSessionPieceWithNames");
    element.endStartTag();
    // The session element sits inside the piece element, and read depends on that nesting. The
    // piece pointer is not written; the names stand for it.
    element.writeStart("DrumKitSessionPieceAndUpNames");
    element.writeAttribute("DrumKitSessionPiece", pieceName.getText());
    element.endStartTag();
    element.writeStart("DrumKitSessionAndUpNames");
    element.writeAttribute("DrumKitSession", sessionName.getText());
    element.writeAttribute("SampleLibrary", libraryName.getText());
    element.endStartTag();
    element.writeEnd("DrumKitSessionAndUpNames");
    element.writeEnd("DrumKitSessionPieceAndUpNames");
    element.writeEnd("DrumKitSessionPieceWithNames");
    return 1;
}

int DrumKitSessionPieceWithNames::read(const ArchiveElement& element)
{
    ArchiveElement pieceNames;
    while (element.nextChild(pieceNames))
    {
        if (pieceNames.name.compare("DrumKitSessionPieceAndUpNames") != 0) continue;
        // Only the names are filled in. The piece pointer stays as it was, and looking the names
        // up is left to the caller.
        readNameAttribute(pieceNames, "DrumKitSessionPiece", pieceName);
        ArchiveElement sessionNames;
        while (pieceNames.nextChild(sessionNames))
        {
            if (sessionNames.name.compare("DrumKitSessionAndUpNames") != 0) continue;
            readNameAttribute(sessionNames, "DrumKitSession", sessionName);
            readNameAttribute(sessionNames, "SampleLibrary", libraryName);
        }
    }
    return 1;
}

void DrumKitSessionPieceWithNames::copyFrom(const DrumKitSessionPieceWithNames& other)
{
    // Both references now point at the same piece object; the piece is not duplicated.
    piece = other.piece;
    pieceName = other.pieceName;
    sessionName = other.sessionName;
    libraryName = other.libraryName;
}

//==============================================================================
int DrumKitModule::write(ArchiveElement& element)
{
    element.writeStart("DrumKitModule");
    element.writeAttribute("ATTRIB_VALUE_DATA", moduleAttributeText.getText());
    element.writeFloat("VolumeLevel", level);
    element.endStartTag();
    for (int i = 0; i < pieces.size(); ++i)
        pieces.recordAt(i)->write(element);
    element.writeEnd("DrumKitModule");
    return 1;
}

int DrumKitModule::read(const ArchiveElement& element)
{
    readText(element, "ATTRIB_VALUE_DATA", moduleAttributeText);
    // Earlier documents stored the level as "Level"; "VolumeLevel" wins when both are there.
    readFiniteFloat(element, "Level", level);
    readFiniteFloat(element, "VolumeLevel", level);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("DrumKitSessionPieceWithNames") != 0) continue;
        auto* reference = new DrumKitSessionPieceWithNames();
        // addPiece takes the reference over only when it returns nonzero, so a refused one has to
        // be freed here.
        if (reference->read(child) == 0 || addPiece(reference) == 0) delete reference;
    }
    return 1;
}

int DrumKitModule::addPiece(DrumKitSessionPieceWithNames* reference)
{
    if (reference == nullptr) return 0;
    // Once the list has entries, a resolved piece must match the module's kind. A reference
    // without a piece has no kind to compare and passes.
    if (pieces.size() > 0 && reference->piece != nullptr && reference->piece->moduleKind != moduleKind()) return 0;
    markModified();
    return pieces.addRecord(reference, false);
}

int DrumKitModule::moduleKind() const
{
    // The first resolved piece speaks for the whole module. With none resolved the kind is -1.
    const DrumKitSessionPiece* first = resolvedPieceAt(0);
    return first != nullptr ? first->moduleKind : -1;
}

// i counts resolved references only: with the references unresolved, A, B, index 0 gives A and
// index 1 gives B. Such an index must not be used with pieceReferenceAt, which counts the
// unresolved ones too.
DrumKitSessionPiece* DrumKitModule::resolvedPieceAt(int i) const
{
    for (int j = 0; j < pieceReferenceCount(); ++j)
        if (DrumKitSessionPiece* piece = pieceReferenceAt(j)->piece; piece != nullptr && i-- == 0) return piece;
    return nullptr;
}

int DrumKitModule::resolvedPieceCount() const
{
    int resolved = 0;
    for (int j = 0; j < pieceReferenceCount(); ++j)
        if (pieceReferenceAt(j)->piece != nullptr) ++resolved;
    return resolved;
}

void DrumKitModule::removeAllPieceReferences()
{
    pieces.releaseAll();
    markModified();
}

void DrumKitModule::removeReferencesTo(const DrumKitSessionPiece* piece)
{
    // Running backwards keeps the indexes still to be visited valid when a removal closes its gap.
    for (int j = pieceReferenceCount() - 1; j >= 0; --j)
        if (pieceReferenceAt(j)->piece == piece) pieces.removeRecord(pieceReferenceAt(j), true);
    markModified();
}

void DrumKitModule::copyFrom(const DrumKitModule& other)
{
    level = other.level;
    moduleAttributeText = other.moduleAttributeText;
    // The old references go first, so addPiece compares kinds among the copies alone. other must
    // be a different module, since its own list would be emptied here too.
    pieces.deleteAll();
    for (int j = 0; j < other.pieceReferenceCount(); ++j)
    {
        auto* copy = new DrumKitSessionPieceWithNames();
        copy->copyFrom(*other.pieceReferenceAt(j));
        if (addPiece(copy) == 0) delete copy;
    }
    markModified();
}

//==============================================================================
int DrumKitModuleWithNames::write(ArchiveElement& element)
{
    element.writeStart("DrumKitModuleWithNames");
    element.writeInt("PieceStartingSlot", pieceStartingSlot);
    element.endStartTag();
    writeAndUpNames(element, "DrumKitModuleAndUpNames", "DrumKitModule", moduleName, libraryName);
    element.writeEnd("DrumKitModuleWithNames");
    return 1;
}

int DrumKitModuleWithNames::read(const ArchiveElement& element)
{
    readIntInRange(element, "PieceStartingSlot", pieceStartingSlot, 0, kMaxSlot);
    readAndUpNames(element, "DrumKitModuleAndUpNames", "DrumKitModule", moduleName, libraryName);
    return 1;
}

//==============================================================================
DrumKit::DrumKit(const char* kitName) : LoadableDBobject(kitName)
{
    // A newly built kit counts as unsaved until saveRecordToFile resets the flag.
    modified = 1;
}

int DrumKit::write(ArchiveElement& element)
{
    element.writeStart("DrumKit");
    element.writeAttribute("ATTRIB_VALUE_DATA", attributeText.getText());
    for (int i = 0; i < kPreferredModules; ++i)
    {
        XjString attribute;
        // The index is part of the attribute name: "PreferredModule-0", "PreferredModule-1" and so
        // on. read builds the same names, so the two must change together.
        attribute.appendFormat("PreferredModule-%d", i);
        element.writeInt(attribute.getText(), preferredModules[i]);
    }
    element.endStartTag();
    for (int i = 0; i < modules.size(); ++i)
        modules.recordAt(i)->write(element);
    element.writeEnd("DrumKit");
    return 1;
}

int DrumKit::read(const ArchiveElement& element)
{
    readText(element, "ATTRIB_VALUE_DATA", attributeText);
    for (int i = 0; i < kPreferredModules; ++i)
    {
        XjString attribute;
        attribute.appendFormat("PreferredModule-%d", i);
        element.getInt(attribute.getText(), preferredModules[i]);
    }
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("DrumKitModuleWithNames") != 0) continue;
        auto* reference = new DrumKitModuleWithNames();
        // The reference goes straight into the list, because addModule returns 0 for one whose
        // module pointer is null, and the document supplies only names.
        if (reference->read(child) == 1)
            modules.addRecord(reference, false);
        else
            delete reference;
    }
    return 1;
}

DrumKitModule* DrumKit::resolvedModuleAt(int i) const
{
    return resolvedModuleOfKind(i, -1);
}

DrumKitModule* DrumKit::resolvedModuleOfKind(int n, int kind) const
{
    for (int j = 0; j < moduleReferenceCount(); ++j)
    {
        DrumKitModule* module = moduleReferenceAt(j)->module;
        // Kind -1 accepts modules of any kind. n drops only for a module that passes the tests
        // before it, so it counts matches and not list positions.
        if (module != nullptr && (kind == -1 || module->moduleKind() == kind) && n-- == 0) return module;
    }
    return nullptr;
}

int DrumKit::moduleCountOfKind(int kind) const
{
    int found = 0;
    // Asks for match 0, 1, 2 and so on; the first index that gives null equals the count.
    while (resolvedModuleOfKind(found, kind) != nullptr)
        ++found;
    return found;
}

void DrumKit::removeAllModules()
{
    modules.deleteAll();
    markModified();
}

// Slots are counted separately for each module kind, and a module takes one slot per resolved
// piece from its starting slot on. The pieces must therefore be resolved before the call, or the
// range comes out too short. After a 0 the reference still belongs to the caller; after a 1 the
// list owns it.
int DrumKit::addModule(DrumKitModuleWithNames* reference, int slot, bool replace)
{
    if (reference == nullptr || reference->module == nullptr) return 0;
    const int kind = reference->module->moduleKind();
    const int pieceTotal = reference->module->resolvedPieceCount();
    if (slot == -1)
    {
        // Slot -1 asks for the first slot behind all modules of this kind. With one at slot 0
        // holding 3 pieces and one at slot 3 holding 2, slot becomes 3 and then 5.
        slot = 0;
        for (int j = 0; j < moduleReferenceCount(); ++j)
        {
            const DrumKitModuleWithNames* other = moduleReferenceAt(j);
            if (other->module != nullptr && other->module->moduleKind() == kind)
                slot = std::max(slot, other->pieceStartingSlot + other->module->resolvedPieceCount());
        }
        replace = false;
    }
    // The last slot is inclusive: 3 pieces from slot 4 cover 4..6.
    const int last = slot + pieceTotal - 1;
    DrumKitModuleWithNames* overlapping = nullptr;
    for (int j = 0; j < moduleReferenceCount(); ++j)
    {
        DrumKitModuleWithNames* other = moduleReferenceAt(j);
        if (other == reference || other->module == nullptr || other->module->moduleKind() != kind) continue;
        const int otherLast = other->pieceStartingSlot + other->module->resolvedPieceCount() - 1;
        // Two inclusive ranges overlap when each starts no later than the other ends: 4..6 and
        // 6..8 do, 4..6 and 7..9 do not.
        if (slot <= otherLast && other->pieceStartingSlot <= last) overlapping = other;
    }
    if (overlapping != nullptr)
    {
        // The refusal comes before anything is changed, so the kit and the reference stay as they
        // were.
        if (!replace) return 0;
        modules.removeRecord(overlapping, true);
    }
    reference->pieceStartingSlot = slot;
    markModified();
    return modules.addRecord(reference, false);
}

void DrumKit::removeReferencesTo(const DrumKitModule* module)
{
    for (int j = 0; j < moduleReferenceCount(); ++j)
        if (moduleReferenceAt(j)->module == module)
        {
            modules.removeRecord(moduleReferenceAt(j), true);
            // The removal moves later references down, so the loop ends here and does not go on
            // with a stale j.
            break;
        }
    markModified();
}

// One pass gathers three answers, in falling order of preference: a piece at the wanted slot whose
// kind fits, the first piece of the wanted kind at any slot, and the piece with the nearest kind
// number. Only modules of moduleKind take part, so null means that none of them has a resolved
// piece. moduleOut may be null; otherwise it receives the module of the returned piece, or null
// along with it.
DrumKitSessionPiece* DrumKit::findPiece(int slot, int pieceKind, int moduleKind, DrumKitModule** moduleOut) const
{
    DrumKitSessionPiece* firstOfKind = nullptr;
    DrumKitModule* firstModule = nullptr;
    DrumKitSessionPiece* nearest = nullptr;
    DrumKitModule* nearestModule = nullptr;
    int nearestDistance = INT_MAX;
    for (int j = 0; j < moduleReferenceCount(); ++j)
    {
        const DrumKitModuleWithNames* reference = moduleReferenceAt(j);
        DrumKitModule* module = reference->module;
        if (module == nullptr || module->moduleKind() != moduleKind) continue;
        for (int i = 0; i < module->resolvedPieceCount(); ++i)
        {
            DrumKitSessionPiece* piece = module->resolvedPieceAt(i);
            // A module starting at slot 3 has its piece i = 2 at slot 5. A pieceKind of -1 takes
            // whatever piece is at the slot.
            if (reference->pieceStartingSlot + i == slot && (pieceKind == -1 || piece->pieceKind == pieceKind))
            {
                if (moduleOut != nullptr) *moduleOut = module;
                return piece;
            }
            if (firstOfKind == nullptr && piece->pieceKind == pieceKind)
            {
                firstOfKind = piece;
                firstModule = module;
            }
            const int distance = std::abs(piece->pieceKind - pieceKind);
            // The strict comparison keeps the earlier piece on a tie: for kind 4 and pieces of
            // kind 2, 7, 5 and 3, the distances 2, 3, 1 and 1 select the 5.
            if (distance < nearestDistance)
            {
                nearestDistance = distance;
                nearest = piece;
                nearestModule = module;
            }
        }
    }
    if (moduleOut != nullptr) *moduleOut = firstOfKind != nullptr ? firstModule : nearestModule;
    return firstOfKind != nullptr ? firstOfKind : nearest;
}

DrumKitSessionPiece* DrumKit::pieceAt(int n) const
{
    for (int j = 0; j < moduleReferenceCount(); ++j)
    {
        const DrumKitModule* module = moduleReferenceAt(j)->module;
        if (module == nullptr) continue;
        const int here = module->resolvedPieceCount();
        // n runs over the resolved pieces of all modules in list order. With modules of 3 and 2
        // pieces, n = 4 becomes 4 - 3 = 1 after the first, which is the second piece of the second
        // module.
        if (n < here) return module->resolvedPieceAt(n);
        n -= here;
    }
    return nullptr;
}

int DrumKit::pieceCount() const
{
    int total = 0;
    for (int j = 0; j < moduleReferenceCount(); ++j)
        if (const DrumKitModule* module = moduleReferenceAt(j)->module) total += module->resolvedPieceCount();
    return total;
}

void DrumKit::collectPlayInfo(int note, int pieceKind, int slot, int velocity, PlayInfoCrossfadePairsPerLayer& out,
                              DrumKitSessionPiece** pieceOut)
{
    // Input outside the limits counts as the nearest limit, so velocity 200 becomes 127.
    note = std::clamp(note, 0, 127);
    velocity = std::clamp(velocity, 0, 127);
    slot = std::clamp(slot, 0, kMaxKitSlot);
    // Cleared before the search, so out holds nothing from an earlier call when no piece is found.
    out.clear();
    // The note serves as a piece number: 10 lies in the tom block, so only tom modules are
    // searched. Notes 54 to 127 belong to no block and find no piece.
    DrumKitSessionPiece* piece = findPiece(slot, pieceKind, moduleKindOfPiece(note), nullptr);
    if (pieceOut != nullptr) *pieceOut = piece;
    if (piece != nullptr) piece->collectPlayInfo(roundRobinMode, velocity, note, 0, out, -1, false, nullptr);
}

void DrumKit::copyFrom(const DrumKit& other)
{
    folder = other.folder;
    attributeText = other.attributeText;
    roundRobinMode = other.roundRobinMode;
    roundRobinValue = other.roundRobinValue;
    thinningRule = other.thinningRule;
    std::copy(std::begin(other.preferredModules), std::end(other.preferredModules), std::begin(preferredModules));
    // other must be a different kit, because its references would be deleted here before they are
    // copied.
    modules.deleteAll();
    for (int j = 0; j < other.moduleReferenceCount(); ++j)
    {
        const DrumKitModuleWithNames* source = other.moduleReferenceAt(j);
        auto* copy = new DrumKitModuleWithNames();
        // Both kits then refer to the same module object; only the reference is new.
        copy->module = source->module;
        copy->moduleName = source->moduleName;
        copy->libraryName = source->libraryName;
        copy->pieceStartingSlot = source->pieceStartingSlot;
        if (addModule(copy, -1, true) == 0) delete copy;
    }
    markModified();
}
