// What the downloader answers on its socket: the framing of the answer lines
// (split anywhere across reads) and the status the answers make.
#include "fuzz/fuzzinput.h"
#include "net/downloadbridge.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses how the rest is cut into reads.
    const std::size_t step = 1 + data[0] % 64;
    QByteArray pending;
    for (std::size_t at = 1; at < size; at += step) {
        pending.append(reinterpret_cast<const char *>(data + at),
                       static_cast<qsizetype>(std::min(step, size - at)));
        QByteArray line;
        AnswerLine taken;
        while ((taken = TakeAnswerLine(pending, &line)) == AnswerLine::Complete) {
            const QString text = DecodeCodePage(line);
            FetchStateFor(false, text.toLongLong(), text);
        }
        if (taken == AnswerLine::TooLong)
            pending.clear();
    }
    return 0;
}
