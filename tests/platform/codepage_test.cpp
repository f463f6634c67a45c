// One rule for text from other systems: byte-order marks decide, valid UTF-8
// is UTF-8, the rest is the legacy code page; 8-bit tag fields fall back to
// Latin-1 when they do not read as the code page's script.

#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(CodePage, LegacyFilesAndTagFieldsDecodeAsTheyWereWritten) {
    const QString chinese = QString::fromUtf8("歌手 - 歌曲");
    const QString european = QString::fromUtf8("Café Ümlaut");
    const QByteArray utf16le =
        QByteArray("\xFF\xFE") +
        QByteArray(reinterpret_cast<const char *>(chinese.utf16()), chinese.size() * 2);
    const struct {
        const char *what;
        QByteArray bytes;
        int codePage;
        QString file;  // DecodeLegacyText
        QString tag;   // DecodeTagField
    } cases[] = {
        {"ASCII", "Plain text", 936, "Plain text", "Plain text"},
        {"UTF-8 without a mark", chinese.toUtf8(), 936, chinese, chinese},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + chinese.toUtf8(), 936, chinese, QString()},
        {"UTF-16 with a mark", utf16le, 936, chinese, QString()},
        {"GBK", EncodeCodePage(chinese, 936), 936, chinese, chinese},
        {"Big5", EncodeCodePage(chinese, 950), 950, chinese, chinese},
        {"Shift-JIS", EncodeCodePage(QString::fromUtf8("カタカナ"), 932), 932,
         QString::fromUtf8("カタカナ"), QString::fromUtf8("カタカナ")},
        // Latin-1 bytes: GBK would read them as stray ideographs.
        {"Latin-1 under GBK", european.toLatin1(), 936, QString(), european},
        {"Latin-1 under Big5", european.toLatin1(), 950, QString(), european},
        {"Latin-1 under Windows-1252", european.toLatin1(), 1252, european, european},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.isNull()) {
            EXPECT_EQ(DecodeLegacyText(c.bytes, c.codePage), c.file);
        }
        if (!c.tag.isNull()) {
            EXPECT_EQ(DecodeTagField(c.bytes, c.codePage), c.tag);
        }
    }
    EXPECT_TRUE(IsValidUtf8("abc"));
    EXPECT_FALSE(IsValidUtf8("\xC3\x28"));
    EXPECT_FALSE(IsValidUtf8("\xE6\xAD"));  // cut short
}
