#pragma once
// Conversion between text and the legacy code pages that LRC files, cue
// sheets, ID3v1 tags and M3U lists from Windows machines arrive in.
//
// Code page numbers: 0 = the process-wide "system ANSI code page" (936 by
// default, overridden by the environment variable QVTUNARO_CODEPAGE),
// 936 (GB18030), 950 (Big5), 949 (EUC-KR/CP949), 932 (Shift-JIS),
// 65001 (UTF-8), 1252 (Windows Latin-1). Invalid bytes never stop a
// conversion: each undecodable byte becomes U+FFFD and the rest is kept.

#include <QByteArray>
#include <QString>

constexpr int kCodePageAnsi = 0;
constexpr int kCodePageUtf8 = 65001;

// The code page that 0 stands for in this process.
int SystemAnsiCodePage();

// True for the code pages listed above (0 included).
bool IsSupportedCodePage(int codePage);

QString DecodeCodePage(const QByteArray &bytes, int codePage = kCodePageAnsi);

// True when bytes are well-formed UTF-8 (plain ASCII included).
bool IsValidUtf8(const QByteArray &bytes);

// The text of a file that may come from any system (play lists, cue sheets,
// lyrics): a UTF-8 or UTF-16 byte-order mark decides; bytes that are valid
// UTF-8 read as UTF-8; anything else is in the legacy code page.
QString DecodeLegacyText(const QByteArray &bytes, int codePage = kCodePageAnsi);

// An 8-bit tag field (ID3v1, ISO-8859-1 frames), which writers fill with
// whatever their system used: valid UTF-8 reads as UTF-8; otherwise the
// legacy code page, but only when the bytes decode in it whole and as the
// script it is for (a European name in Latin-1 decodes as a few stray
// ideographs in GBK); otherwise Latin-1.
QString DecodeTagField(const QByteArray &bytes, int codePage = kCodePageAnsi);
QByteArray EncodeCodePage(const QString &text, int codePage = kCodePageAnsi);
