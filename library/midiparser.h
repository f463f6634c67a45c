#pragma once
// CMidiParser: the playing length of a Standard MIDI File, as the one MIDI
// reader (library/midifile.h) computes it from the tempo map, rounded up to
// whole seconds.

#include "library/tagparserbase.h"

class CMidiParser : public CTagParserBase {
public:
    using CTagParserBase::CTagParserBase;
    bool Read(TagInfo &info) override;

    // The length in milliseconds, or -1 when the file is not a readable
    // Standard MIDI File.
    qint64 LengthMs();
};
