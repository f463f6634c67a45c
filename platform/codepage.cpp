#include "platform/codepage.h"

#include <QProcessEnvironment>
#include <QStringDecoder>

#include <iconv.h>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

const char *IconvName(int codePage) {
    switch (codePage) {
        case 936:
            return "GB18030";
        case 950:
            return "BIG5";
        case 949:
            return "CP949";
        case 932:
            return "CP932";
        case 65001:
            return "UTF-8";
        case 1252:
            return "CP1252";
        default:
            return nullptr;
    }
}

int Resolve(int codePage) {
    return codePage == kCodePageAnsi ? SystemAnsiCodePage() : codePage;
}

// Runs iconv over the whole input. An input byte sequence that cannot be
// converted is replaced by `replacement` and skipped one byte at a time, so
// one bad byte never loses the text after it.
QByteArray Convert(const char *from, const char *to, const QByteArray &input,
                   const QByteArray &replacement) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open fails with (iconv_t)-1; compared as an integer, because a
    // pointer made from an integer defeats alias analysis.
    if (reinterpret_cast<std::intptr_t>(cd) == -1)
        return {};
    QByteArray out;
    out.reserve(input.size() * 2 + 16);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<int>(sizeof buffer - dstLeft));
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): skip one byte.
        out.append(replacement);
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char *dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<int>(sizeof buffer - dstLeft));
    iconv_close(cd);
    return out;
}

}  // namespace

int SystemAnsiCodePage() {
    static int codePage = 936;
    static std::once_flag once;
    std::call_once(once, [] {
        bool ok = false;
        const int fromEnv =
            QProcessEnvironment::systemEnvironment().value("QVTUNARO_CODEPAGE").toInt(&ok);
        if (ok && IconvName(fromEnv))
            codePage = fromEnv;
    });
    return codePage;
}

bool IsSupportedCodePage(int codePage) {
    return codePage == kCodePageAnsi || IconvName(codePage) != nullptr;
}

QString DecodeCodePage(const QByteArray &bytes, int codePage) {
    if (bytes.isEmpty())
        return {};
    const int cp = Resolve(codePage);
    const char *name = IconvName(cp);
    if (!name || cp == kCodePageUtf8)
        return QString::fromUtf8(bytes);
    const QByteArray utf8 = Convert(name, "UTF-8", bytes, QByteArray("\xEF\xBF\xBD"));
    return QString::fromUtf8(utf8);
}

bool IsValidUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString DecodeLegacyText(const QByteArray &bytes, int codePage) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return DecodeCodePage(bytes, codePage);
}

namespace {

// Whether a character belongs to the scripts a code page is used for (or is
// common punctuation), so that text decoded in it reads as that script.
bool InScriptOf(int codePage, char32_t c) {
    const auto in = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
    if (c < 0x80 || in(0x2000, 0x206F) || in(0x3000, 0x303F) || in(0xFF00, 0xFFEF))
        return true;
    const bool han = in(0x4E00, 0x9FFF) || in(0x3400, 0x4DBF) || in(0xF900, 0xFAFF);
    switch (codePage) {
        case 936:
        case 950:
            return han || in(0x3100, 0x312F) /* bopomofo */ || in(0x00B7, 0x00B7);
        case 932:
            return han || in(0x3040, 0x30FF) /* kana */;
        case 949:
            return han || in(0xAC00, 0xD7AF) || in(0x1100, 0x11FF) || in(0x3130, 0x318F);
        default:
            return true;  // a Latin code page holds Latin text
    }
}

}  // namespace

QString DecodeTagField(const QByteArray &bytes, int codePage) {
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    const int cp = Resolve(codePage);
    const char *name = IconvName(cp);
    if (name && cp != kCodePageUtf8) {
        // Strictly: a byte that does not decode rules the code page out.
        const QByteArray marker("\xEF\xBF\xBF");  // U+FFFF never occurs in tags
        QString text = QString::fromUtf8(Convert(name, "UTF-8", bytes, marker));
        bool plausible = !text.contains(QChar(0xFFFF));
        for (auto it = text.cbegin(); plausible && it != text.cend(); ++it) {
            char32_t c = it->unicode();
            if (it->isHighSurrogate() && it + 1 != text.cend())
                c = QChar::surrogateToUcs4(*it, *(it + 1)), ++it;
            plausible = InScriptOf(cp, c);
        }
        if (plausible)
            return text;
    }
    return QString::fromLatin1(bytes);
}

QByteArray EncodeCodePage(const QString &text, int codePage) {
    if (text.isEmpty())
        return {};
    const int cp = Resolve(codePage);
    const char *name = IconvName(cp);
    if (!name || cp == kCodePageUtf8)
        return text.toUtf8();
    return Convert("UTF-8", name, text.toUtf8(), QByteArray("?"));
}
