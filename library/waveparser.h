#pragma once
// CWaveParser: the duration of a RIFF WAVE file from its RIFF size and the
// average byte rate of its format chunk.

#include "library/tagparserbase.h"

class CWaveParser : public CTagParserBase {
public:
    using CTagParserBase::CTagParserBase;
    bool Read(TagInfo &info) override;
};
