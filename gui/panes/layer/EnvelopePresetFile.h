#pragma once

class SynthEngine;

/**
    Envelope presets ("env" documents with the root "ENV") read into and written from one envelope of a
    part, as the envelope pages' preset menus do it. User-interface thread only.
*/
namespace EnvelopePresetFile
{
/** The tag under which recording stays suppressed while a preset is put in place. */
constexpr int kUndoTag = 11356;

/**
    Reads the preset at path into the envelope whose first part-local id is envelopeId, inside one undo
    step "Envelope Preset" and the part's render lock; false (and the envelope unchanged) when the file is
    no envelope document, the envelope does not exist or part is null.
*/
bool load(SynthEngine* part, int partBase, int envelopeId, const char* path);
/** Writes the envelope as an envelope document to path; nothing for a null part or envelope id below 0. */
void save(SynthEngine* part, int envelopeId, const char* path);
} // namespace EnvelopePresetFile
