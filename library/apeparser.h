#pragma once
// CApeParser: reads the channels, sample rate, duration and bitrate of a
// Monkey's Audio file from its header (both the old header of versions
// before 3.98 and the descriptor + header of later versions). Tags of
// Monkey's Audio files are not read here.

#include "library/tagparserbase.h"

class CApeParser : public CTagParserBase {
public:
    using CTagParserBase::CTagParserBase;
    bool Read(TagInfo &info) override;

private:
    bool ReadHeader(TagInfo &info);
    qint64 HeaderOffset();
};
