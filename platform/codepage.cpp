#include "platform/codepage.h"

#include <QProcessEnvironment>

#include <iconv.h>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

const char *IconvName(int codePage) {
    switch (codePage) {
    case 936: return "GB18030";
    case 950: return "BIG5";
    case 949: return "CP949";
    case 932: return "CP932";
    case 65001: return "UTF-8";
    case 1252: return "CP1252";
    default: return nullptr;
    }
}

int Resolve(int codePage) { return codePage == kCodePageAnsi ? SystemAnsiCodePage() : codePage; }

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

QByteArray EncodeCodePage(const QString &text, int codePage) {
    if (text.isEmpty())
        return {};
    const int cp = Resolve(codePage);
    const char *name = IconvName(cp);
    if (!name || cp == kCodePageUtf8)
        return text.toUtf8();
    return Convert("UTF-8", name, text.toUtf8(), QByteArray("?"));
}
