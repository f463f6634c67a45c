#pragma once
// CMidiParser: the playing length of a Standard MIDI File, computed from its
// tempo map (all tempo changes of all tracks applied to the last event of
// the longest track) and rounded up to whole seconds.

#include "library/tagparserbase.h"

class CMidiParser : public CTagParserBase {
public:
    using CTagParserBase::CTagParserBase;
    bool Read(TagInfo &info) override;

    // The length in milliseconds, or -1 when the file is not a readable
    // Standard MIDI File.
    qint64 LengthMs();

private:
    qint64 ReadLengthMs();
};
