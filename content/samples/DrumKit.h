#pragma once

#include "content/samples/DatabaseRecord.h"
#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "content/samples/SampledInstrument.h"

/** Module kinds of drum pieces. */
enum DrumModuleKind : int
{
    kDrumSideStick = 0,
    kDrumSnare = 1,
    kDrumKick = 2,
    kDrumToms = 3,
    kDrumCymbals = 4,
    kDrumHiHat = 5,
};

/** Appends the name of a piece number ("Tom-3-Rimshot" for 19; "(Unnamed)" outside 0..53). */
void appendPieceName(int pieceNumber, XjString& text);
/** Appends the name of a module kind and variant ("Tom 2", "Cymbal Ride", "HiHat"). */
void moduleKindName(int kind, int variant, XjString& text);
/** The first piece number of a module kind; -1 for other kinds. */
int firstPieceOfKind(int kind);
/** The module kind of a piece number; -1 outside 0..53. */
int moduleKindOfPiece(int pieceNumber);

/** Writes a piece reference's names: the element "DrumKitPieceAndUpNames" with "DrumKitPiece" and "SampleLibrary". */
void writeDrumKitPieceAndUpNames(ArchiveElement& element, const XjString& pieceName, const XjString& libraryName);
/** Reads the names of every child "DrumKitPieceAndUpNames" of element (the last one wins); absent names stay. */
void readDrumKitPieceAndUpNames(const ArchiveElement& element, XjString& pieceName, XjString& libraryName);

//==============================================================================
/** One piece of a kit recording (snare, kick, a tom ...): a sound group. */
class DrumKitSessionPiece : public SoundGroup
{
public:
    int32_t moduleKind = -1;
    int32_t pieceKind = -1;

    explicit DrumKitSessionPiece(const char* pieceName = "dummyName") : SoundGroup(pieceName) {}

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "DrumKitSessionPiece"; }
    DatabaseRecord* create() const override { return new DrumKitSessionPiece(); }
};

/** A kit recording: a folder of pieces. */
class DrumKitSession : public DatabaseRecord
{
public:
    DatabaseRecordArray pieces;

    explicit DrumKitSession(const char* sessionName = "dummyName") : DatabaseRecord(sessionName) {}

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement&) override { return 1; }
    const char* elementName() const override { return "DrumKitSession"; }
    DatabaseRecord* create() const override { return new DrumKitSession(); }
    int hasOwnDocument() const override { return 1; }

    DrumKitSessionPiece* pieceAt(int i) const { return pieces.at<DrumKitSessionPiece>(i); }
    int pieceCount() const { return pieces.size(); }
    /** Adds unless a piece of that name exists; 0 when refused. */
    int addPiece(DrumKitSessionPiece* piece) { return pieces.addRecord(piece, true); }
    void removePiece(DrumKitSessionPiece* piece) { pieces.removeRecord(piece, true); }
    /** The n-th piece of the module kind, or null. */
    DrumKitSessionPiece* pieceOfKind(int n, int kind) const;
};

/** A module's reference to a piece by names; the database resolves piece. */
class DrumKitSessionPieceWithNames : public DatabaseRecord
{
public:
    DrumKitSessionPiece* piece = nullptr;
    XjString pieceName{nullptr};
    XjString sessionName{nullptr};
    XjString libraryName{nullptr};

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "DrumKitSessionPieceWithNames"; }
    DatabaseRecord* create() const override { return new DrumKitSessionPieceWithNames(); }
    void copyFrom(const DrumKitSessionPieceWithNames& other);
};

//==============================================================================
/** A kit module: pieces of one kind, referenced by name from any recording. */
class DrumKitModule : public LoadableDBobject
{
public:
    float level = 1.0f;
    XjString moduleAttributeText{nullptr};
    /** References to pieces (DrumKitSessionPieceWithNames). */
    DatabaseRecordArray pieces;

    explicit DrumKitModule(const char* moduleName = "dummyName") : LoadableDBobject(moduleName) {}

    /** The level is written as "VolumeLevel"; documents that carry only "Level" still read. */
    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "DrumKitModule"; }
    DatabaseRecord* create() const override { return new DrumKitModule(); }

    /** 0 for null or for a resolved piece of another kind than the module's; else appends. */
    int addPiece(DrumKitSessionPieceWithNames* reference);
    /** The moduleKind of the first resolved piece, or -1. */
    int moduleKind() const;
    DrumKitSessionPieceWithNames* pieceReferenceAt(int i) const { return pieces.at<DrumKitSessionPieceWithNames>(i); }
    int pieceReferenceCount() const { return pieces.size(); }
    /** The i-th resolved piece. */
    DrumKitSessionPiece* resolvedPieceAt(int i) const;
    int resolvedPieceCount() const;
    /** Empties the list without deleting the references. */
    void removeAllPieceReferences();
    /** Removes and deletes every reference to piece. */
    void removeReferencesTo(const DrumKitSessionPiece* piece);
    void copyFrom(const DrumKitModule& other);
};

/** A kit's reference to a module by names; the database resolves module. */
class DrumKitModuleWithNames : public DatabaseRecord
{
public:
    /** Kit slots a module may start at. */
    static constexpr int kMaxSlot = 127;

    DrumKitModule* module = nullptr;
    XjString moduleName{nullptr};
    XjString libraryName{nullptr};
    /** The kit slot of the module's first piece; further pieces follow. */
    int32_t pieceStartingSlot = 0;

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "DrumKitModuleWithNames"; }
    DatabaseRecord* create() const override { return new DrumKitModuleWithNames(); }
};

/** A drum kit: modules by name, placed at kit slots. */
class DrumKit : public LoadableDBobject
{
public:
    static constexpr int kPreferredModules = 6;

    DatabaseRecordArray modules;
    int32_t preferredModules[kPreferredModules] = {};

    /** A new kit is marked modified. */
    explicit DrumKit(const char* kitName = "dummyName");

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "DrumKit"; }
    DatabaseRecord* create() const override { return new DrumKit(); }
    int hasOwnDocument() const override { return 1; }
    int isDrumKit() const override { return 1; }

    DrumKitModuleWithNames* moduleReferenceAt(int i) const { return modules.at<DrumKitModuleWithNames>(i); }
    int moduleReferenceCount() const { return modules.size(); }
    /** The i-th resolved module. */
    DrumKitModule* resolvedModuleAt(int i) const;
    /** The n-th resolved module of kind (-1 any). */
    DrumKitModule* resolvedModuleOfKind(int n, int kind) const;
    int moduleCountOfKind(int kind) const;
    void removeAllModules();
    /**
        Places a resolved module at slot (-1: after the modules of its kind). An
        overlap with a module of the same kind refuses (0) unless replace, which
        removes the last overlapping one first.
    */
    int addModule(DrumKitModuleWithNames* reference, int slot, bool replace);
    void removeReferencesTo(const DrumKitModule* module);
    /** The piece of a module of moduleKind at slot (and pieceKind), else the nearest by piece kind. */
    DrumKitSessionPiece* findPiece(int slot, int pieceKind, int moduleKind, DrumKitModule** moduleOut) const;
    /** The n-th resolved piece over the resolved modules. */
    DrumKitSessionPiece* pieceAt(int n) const;
    int pieceCount() const;
    int preferredModule(int i) const { return i >= 0 && i < kPreferredModules ? preferredModules[i] : 0; }
    void setPreferredModule(int i, int value)
    {
        if (i >= 0 && i < kPreferredModules) preferredModules[i] = value;
    }
    /** The samples of the piece for a note (its module kind from the note as a piece number). */
    void collectPlayInfo(int note, int pieceKind, int slot, int velocity, PlayInfoCrossfadePairsPerLayer& out,
                         DrumKitSessionPiece** pieceOut);
    /** Keeps its own name; copies the rest, re-placing the module references. */
    void copyFrom(const DrumKit& other);
};
