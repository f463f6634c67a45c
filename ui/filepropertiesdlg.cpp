/*
 * Shows the properties of one play-list entry and lets the user edit its tags, writing them to
 * disk through a copy that replaces the file only after it reads back correctly. The constructor
 * reads the file's tags into m_tags once and decides editability; then Build creates the widgets
 * and Fill loads them, so Build must come first. On OK, accept calls Apply, which compares
 * EditedTags with the entry and m_tags and calls SaveTagsSafely. On success Apply updates m_tags
 * and the entry and sets m_written, which ShowFilePropertiesDialog returns to its caller.
 */
#include "ui/filepropertiesdlg.h"

#include "library/filekind.h"
#include "library/filepropertytext.h"
#include "library/musicentry.h"
#include "library/tagreader.h"
#include "platform/messagebox.h"
#include "platform/reveal.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// Room a tag rewrite may need beyond the copy of the file.
constexpr qint64 kTagRoomBytes = 4LL * 1024 * 1024;

// Copies every byte of source into the open descriptor; false on any
// failed or short read or write (a full disk included).
bool CopyInto(const QByteArray &source, int out) {
    // source is an encoded path, not the data. It is opened read-only here and closed before
    // returning, while out stays open for the caller to close.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // Reads and writes go in chunks of 1 MiB.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // A read cut short by a signal is retried rather than treated as an error.
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is the end of the file and ends the copy with success; a negative result
        // ends it with failure.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // write may take fewer bytes than asked, so this loop writes the rest. For example, got
        // 1048576 and put 600000 makes the next write start at offset 600000 with 448576 bytes.
        for (ssize_t done = 0; done < got && ok;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes counts as a failure, so the loop cannot spin without progress.
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
    }
    ::close(in);
    return ok;
}

// Bytes a new file in folder may take: the free space of its file system,
// bounded by the process's file-size limit.
qint64 RoomForCopy(const QString &folder) {
    // Starts unbounded, so a failed statvfs together with no file-size limit sets no bound.
    qint64 room = std::numeric_limits<qint64>::max();
    struct statvfs fs {};
    // f_bavail counts the blocks free to unprivileged users, each f_frsize bytes; for example,
    // 1000 blocks of 4096 gives 4096000 bytes.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0)
        room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    rlimit limit{};
    // An infinite limit is skipped; otherwise the smaller of the two bounds wins.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room = std::min(room, qint64(limit.rlim_cur));
    return room;
}

// Reopens the copy by path, after the tag writer has finished with it, to flush it to disk. The
// result is true only when both fsync and close succeed, and close runs even after a failed fsync.
bool SyncFile(const QByteArray &path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// The copy must read back with the new texts and keep the file's kind and
// length: the tag writer reports no failed write of its own.
bool ReadsBackAs(const QString &copy, const TagInfo &wanted, int kind, int durationSec) {
    TagInfo read;
    // The content kind must still match the original, not just the extension.
    if (DetectFileKind(copy) != kind || !ReadTagInfo(copy, read))
        return false;
    // Only title, artist and album are compared. The duration may differ by one second: 241
    // against 240 passes, 238 fails.
    return read.title == wanted.title && read.artist == wanted.artist &&
           read.album == wanted.album && std::abs(read.durationSec - durationSec) <= 1;
}

// Zero or negative gives an empty text. For example, 3725 gives "1:02:05" and 125 gives "02:05".
QString DurationText(int seconds) {
    if (seconds <= 0)
        return {};
    if (seconds >= 3600)
        return QString::asprintf("%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

// Online and URL entries get fixed texts. A local file's extension, without its first character,
// is looked up in the description table, where the first match wins. An unknown extension is shown
// upper-cased with a suffix.
QString TypeText(const MusicEntry &entry) {
    if (entry.type == kEntryOnlineTrack)
        return QStringLiteral("在线音乐");
    if (entry.type == kEntryUrl)
        return QStringLiteral("网络音频");
    const QString ext = FileExtension(entry.localPath).mid(1);
    for (const FileTypeDescription &type : FileTypeDescriptions())
        if (type.extensions.contains(ext))
            return type.text;
    return ext.isEmpty() ? QStringLiteral("未知类型") : ext.toUpper() + QStringLiteral(" 文件");
}

// A local-file entry with an empty path does not count.
bool IsLocalTrack(const MusicEntry &entry) {
    return entry.type == kEntryLocalFile && !entry.localPath.isEmpty();
}

}  // namespace

// Steps in order: resolve the path, check that it is a writable regular file with room to spare,
// copy it to a hidden temporary beside it, write and verify the tags there, then rename the copy
// over the target. Any failure after the copy exists deletes the copy.
TagSaveResult SaveTagsSafely(const QString &path, const TagInfo &info) {
    if (path.isEmpty())
        return TagSaveResult::Missing;
    // A link is followed: the file it names gets the new tags.
    const QFileInfo file(QFileInfo(path).canonicalFilePath());
    // An empty canonical path means the path does not resolve. A dangling link or an absent file
    // counts as Missing, anything else as Failed.
    if (file.filePath().isEmpty())
        return QFileInfo(path).isSymLink() || !QFileInfo::exists(path) ? TagSaveResult::Missing
                                                                       : TagSaveResult::Failed;
    const QByteArray target = QFile::encodeName(file.filePath());
    struct stat st {};
    // The resolved file is checked again, since it may vanish after canonicalisation.
    if (::stat(target.constData(), &st) != 0)
        return errno == ENOENT ? TagSaveResult::Missing : TagSaveResult::Failed;
    // Directories, devices and other non-regular files are refused.
    if (!S_ISREG(st.st_mode))
        return TagSaveResult::Failed;
    // A file without write permission is left alone even for a user the
    // permissions do not bind.
    if (::access(target.constData(), W_OK) != 0 || (st.st_mode & 0222) == 0)
        return TagSaveResult::ReadOnly;
    // The tag writer does not notice a write that fails half-way, so the
    // copy must fit with room to spare before it is made.
    if (RoomForCopy(file.absolutePath()) < qint64(st.st_size) + kTagRoomBytes)
        return TagSaveResult::Failed;
    // The result of ReadTagInfo is ignored. Only the duration in before is used, as the length the
    // copy must keep.
    TagInfo before;
    ReadTagInfo(file.filePath(), before);
    const int kind = DetectFileKind(file.filePath());

    // The copy keeps the extension: the tag writer looks at it.
    const QByteArray suffix = QFile::encodeName(FileExtension(file.fileName()));
    // The temporary lives in the same folder, so the final rename stays on one file system and
    // replaces the target in a single step.
    QByteArray copy = QFile::encodeName(file.absolutePath()) + "/.qvtags-XXXXXX" + suffix;
    // mkstemps fills in the six X's inside copy and keeps the suffix's characters at the end.
    const int fd = ::mkstemps(copy.data(), int(suffix.size()));
    if (fd < 0)
        return TagSaveResult::Failed;
    // Same owner and permissions as the file it replaces (the owner only
    // where the user may give it).
    ::fchmod(fd, st.st_mode & 07777);
    // When the owner cannot be given away, the set-id and sticky bits are dropped; for example,
    // mode 04755 becomes 0755.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0)
        ::fchmod(fd, st.st_mode & 0777);
    // The copy is taken from the resolved target, so a link at path keeps pointing at the replaced
    // file.
    const bool copied = CopyInto(target, fd);
    // The result of close is checked, because a delayed write error can show up only there.
    const bool closed = ::close(fd) == 0;
    const QString copyPath = QFile::decodeName(copy);
    // The && chain short-circuits, so each step runs only after all earlier ones succeeded, and
    // the rename comes last.
    const bool saved = copied && closed && WriteTagInfo(copyPath, info) && SyncFile(copy) &&
                       ReadsBackAs(copyPath, info, kind, before.durationSec) &&
                       ::rename(copy.constData(), target.constData()) == 0;
    // The original was never opened for writing, so removing the copy leaves it unchanged.
    if (!saved) {
        ::unlink(copy.constData());
        return TagSaveResult::Failed;
    }
    return TagSaveResult::Saved;
}

// The cheap checks on the entry and its path come first; content detection runs only on an
// existing file with a writable extension.
bool CanEditTags(const MusicEntry &entry) {
    if (!IsLocalTrack(entry) || entry.subtk > 0 || IsCueSheet(entry.localPath) ||
        IsCachedTrack(entry.localPath) || !IsTagWritableFile(entry.localPath) ||
        !QFileInfo(entry.localPath).isFile())
        return false;
    // The extension may lie: only content the tag writer knows is edited.
    switch (DetectFileKind(entry.localPath)) {
        case kFileKindMpeg:
        case kFileKindAsf:
        case kFileKindFlac:
        case kFileKindTta:
        case kFileKindWavPack:
            return true;
        default:
            return false;
    }
}

// Tags are read only for a local entry whose subtk is 0; otherwise m_tags keeps its defaults.
// m_editable is set before Build, which uses it to add the read-only note.
CFilePropertiesDlg::CFilePropertiesDlg(MusicEntry *entry, QWidget *parent)
    : QDialog(parent), m_entry(entry) {
    setWindowTitle(QStringLiteral("属性"));
    if (m_entry && IsLocalTrack(*m_entry) && m_entry->subtk == 0)
        ReadTagInfo(m_entry->localPath, m_tags);
    m_editable = m_entry && CanEditTags(*m_entry);
    Build();
    Fill();
}

void CFilePropertiesDlg::Build() {
    auto *form = new QFormLayout;
    m_title = new QLineEdit(this);
    m_artist = new QLineEdit(this);
    m_album = new QLineEdit(this);
    m_year = new QLineEdit(this);
    m_track = new QLineEdit(this);
    m_genre = new QLineEdit(this);
    m_comment = new QLineEdit(this);
    // Empty means "none" (0); the tag formats keep no larger numbers.
    m_year->setValidator(new QIntValidator(0, 9999, m_year));
    m_track->setValidator(new QIntValidator(0, 999, m_track));
    form->addRow(QStringLiteral("标题："), m_title);
    form->addRow(QStringLiteral("歌手："), m_artist);
    form->addRow(QStringLiteral("专辑："), m_album);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(m_year, 1);
    numbers->addWidget(new QLabel(QStringLiteral("音轨："), this));
    numbers->addWidget(m_track, 1);
    form->addRow(QStringLiteral("年份："), numbers);
    form->addRow(QStringLiteral("流派："), m_genre);
    form->addRow(QStringLiteral("备注："), m_comment);
    // The labels must stay in the order of the Info enum, since row doubles as the index into both
    // arrays.
    const char *const labels[kInfoCount] = {"时长：",     "比特率：", "采样率：", "声道：",
                                            "文件大小：", "类型：",   "位置："};
    for (int row = 0; row < kInfoCount; ++row) {
        m_info[row] = new QLabel(this);
        m_info[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Only the location row wraps, has a minimum width, and gets the reveal button beside it.
        if (row != kLocation) {
            form->addRow(QString::fromUtf8(labels[row]), m_info[row]);
            continue;
        }
        m_info[row]->setWordWrap(true);
        m_info[row]->setMinimumWidth(280);
        m_reveal = new QPushButton(QStringLiteral("打开所在目录"), this);
        auto *line = new QHBoxLayout;
        line->addWidget(m_info[row], 1);
        line->addWidget(m_reveal, 0, Qt::AlignTop);
        form->addRow(QString::fromUtf8(labels[row]), line);
    }
    // The lambda dereferences m_entry. Fill enables the button only for a local file that exists,
    // which needs a non-null entry.
    connect(m_reveal, &QPushButton::clicked, this, [this] { RevealFile(m_entry->localPath); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CFilePropertiesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFilePropertiesDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The note is added only when the tags cannot be edited.
    if (!m_editable) {
        auto *note = new QLabel(QStringLiteral("这首歌曲的信息不能修改。"), this);
        note->setEnabled(false);
        layout->addWidget(note);
    }
    layout->addWidget(buttons);
}

// Without an entry the widgets stay empty.
void CFilePropertiesDlg::Fill() {
    if (!m_entry)
        return;
    const MusicEntry &entry = *m_entry;
    const bool local = IsLocalTrack(entry);
    // An online entry's title gets a fixed prefix; such entries are never editable, so the prefix
    // is never written.
    m_title->setText(entry.type == kEntryOnlineTrack ? QStringLiteral("在线音乐：") + entry.name
                                                     : entry.name);
    m_artist->setText(entry.author);
    // A file that cannot be read (cue track, online entry) shows the album
    // the entry was made with.
    m_album->setText(!m_editable && m_tags.album.isEmpty() && entry.tags ? entry.tags->album
                                                                         : m_tags.album);
    m_year->setText(YearOrTrackText(m_tags.year));
    m_track->setText(YearOrTrackText(m_tags.track));
    m_genre->setText(m_tags.genre);
    m_comment->setText(m_tags.comment);
    // Cursor position 0 makes a long text show its start.
    for (QLineEdit *edit : {m_title, m_artist, m_album, m_year, m_track, m_genre, m_comment}) {
        edit->setReadOnly(!m_editable);
        edit->setCursorPosition(0);
    }
    // The entry's own duration wins whenever it is positive.
    m_info[kDuration]->setText(
        DurationText(entry.durationSec > 0 ? entry.durationSec : m_tags.durationSec));
    // Whether the file's content is ASF is passed on to the bitrate text.
    m_info[kBitrate]->setText(
        BitrateText(m_tags.bitrate, local && DetectFileKind(entry.localPath) == kFileKindAsf));
    m_info[kSampleRate]->setText(SampleRateText(m_tags.sampleRate));
    m_info[kChannels]->setText(ChannelsText(m_tags.channels));
    const QFileInfo file(entry.localPath);
    // The size on disk is used for an existing local file, otherwise the size kept in the entry; 0
    // or less shows nothing.
    const qint64 size = local && file.exists() ? file.size() : entry.fileSize;
    m_info[kSize]->setText(size > 0 ? FileSizeText(size) : QString());
    m_info[kType]->setText(TypeText(entry));
    m_info[kLocation]->setText(local ? entry.localPath : entry.onlinePath);
    m_reveal->setEnabled(local && file.exists());
}

QString CFilePropertiesDlg::InfoText(Info row) const {
    // An index out of range gives an empty text instead of reading past m_info.
    return row >= 0 && row < kInfoCount ? m_info[row]->text() : QString();
}

TagInfo CFilePropertiesDlg::EditedTags() const {
    // Starting from m_tags carries the fields the dialog does not edit (duration, bitrate and the
    // like) into the saved tags.
    TagInfo info = m_tags;
    info.title = m_title->text().trimmed();
    info.artist = m_artist->text().trimmed();
    info.album = m_album->text().trimmed();
    // An empty or invalid year parses to 0, which means "none".
    info.year = m_year->text().trimmed().toUInt();
    info.track = m_track->text().trimmed().toUInt();
    info.genre = m_genre->text().trimmed();
    info.comment = m_comment->text().trimmed();
    return info;
}

bool CFilePropertiesDlg::Changed(const TagInfo &edited) const {
    // Title and artist are compared with the entry, since Fill filled those fields from the entry
    // rather than from m_tags.
    return edited.title != m_entry->name || edited.artist != m_entry->author ||
           edited.album != m_tags.album || edited.year != m_tags.year ||
           edited.track != m_tags.track || edited.genre != m_tags.genre ||
           edited.comment != m_tags.comment;
}

bool CFilePropertiesDlg::Apply() {
    if (!m_editable || !m_entry)
        return false;
    const TagInfo info = EditedTags();
    if (!Changed(info))
        return false;
    // Each result other than Saved shows its message and leaves both the entry and m_tags
    // untouched.
    switch (SaveTagsSafely(m_entry->localPath, info)) {
        case TagSaveResult::Saved:
            break;
        case TagSaveResult::Missing:
            ShowMessage(QStringLiteral("文件不存在，无法保存歌曲信息！"), QStringLiteral("错误"),
                        MessageIcon::Error);
            return false;
        case TagSaveResult::ReadOnly:
            ShowMessage(QStringLiteral("文件是只读的，无法保存歌曲信息！"), QStringLiteral("错误"),
                        MessageIcon::Error);
            return false;
        case TagSaveResult::Failed:
            ShowMessage(QStringLiteral("保存歌曲信息失败，文件没有被修改！"),
                        QStringLiteral("错误"), MessageIcon::Error);
            return false;
    }
    // Updating m_tags makes a second Apply with the same fields find nothing changed.
    m_tags = info;
    // An empty title falls back to the file's title for the entry's name.
    m_entry->name = info.title.isEmpty() ? FileTitle(m_entry->localPath) : info.title;
    m_entry->author = info.artist;
    // The entry gets a new shared TagInfo instead of a change to the one it held.
    m_entry->tags = std::make_shared<const TagInfo>(info);
    m_written = true;
    return true;
}

void CFilePropertiesDlg::accept() {
    // If nothing has been written yet and Apply fails, the dialog stays open only while the fields
    // still differ from what was read. A dialog with unchanged fields, or one that has already
    // written once, closes.
    if (m_editable && !Apply() && !m_written) {
        // A failed write keeps the dialog open; an unchanged one closes.
        if (Changed(EditedTags()))
            return;
    }
    QDialog::accept();
}

bool ShowFilePropertiesDialog(MusicEntry *entry, QWidget *parent) {
    if (!entry)
        return false;
    CFilePropertiesDlg dialog(entry, parent);
    // The exec result is ignored; the caller only learns whether tags were written.
    dialog.exec();
    return dialog.Written();
}
