/*
 * Scans local folders for music files on a worker and lets the user add the checked results to an
 * album. ToggleSearch starts a scan with a MusicSearchJob that MakeJob builds from the options,
 * handing the worker the Target's reference. The worker's messages come back through Target to
 * OnLooking, OnFound and OnSearchDone, and each drops messages whose sequence is not the current
 * scan's. Found entries live in m_entries, and each result row keeps its index there for
 * AddCheckedToAlbum. Showing the dialog stops any scan and starts it fresh; hiding it stops the
 * scan and the path timer.
 */
#include "ui/searchlocalmusicdlg.h"

#include "library/album.h"
#include "library/albumstore.h"
#include "library/entryfactory.h"
#include "library/filekind.h"
#include "library/taginfo.h"
#include "platform/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// The path label is redrawn from m_lastPath at this interval, so many path messages cost one label
// update per tick instead of one each.
constexpr int kPathTimerMs = 100;
constexpr int kFolderRowHeight = 20;
const char kStartText[] = "开始搜索";
const char kStopText[] = "停止搜索";
// The folder a chooser row stands for; the browse row has none.
constexpr int kFolderRole = Qt::UserRole;
// Marks the browse row, which OnFolderChosen treats as a command to open the folder browser rather
// than a place to search.
constexpr int kBrowseRole = Qt::UserRole + 1;
// A result row's index into the found entries.
constexpr int kEntryRole = Qt::UserRole;

QString FoundCountText(int count) {
    return QStringLiteral("已搜索到%1个").arg(count);
}

// The title of a found file: its tag, else its file name up to the first dot.
QString RowTitle(const MusicEntry &entry) {
    if (entry.tags && !entry.tags->title.isEmpty())
        return entry.tags->title;
    // With no tag title, a file named "song.live.mp3" gives "song", since section keeps only the
    // text before the first dot.
    return QFileInfo(entry.localPath).fileName().section(QLatin1Char('.'), 0, 0);
}

}  // namespace

// Forwards the scan's messages to the dialog; the scan's sequence number arrives in wParam, and a
// payload of another type is skipped because PayloadValue then gives null.
class CSearchLocalMusicDlg::Target : public CMessageTarget {
public:
    explicit Target(CSearchLocalMusicDlg *dialog) : CMessageTarget(dialog), m_dialog(dialog) {}

    // Every message returns 0, whether or not it was handled.
    std::intptr_t OnWindowMessage(int message, std::intptr_t wParam, std::intptr_t) override {
        if (message == WM_SEARCH_DONE)
            m_dialog->OnSearchDone(int(wParam));
        return 0;
    }

    void OnPayloadMessage(int message, std::intptr_t wParam, CMessagePayload &payload) override {
        if (message == WM_SEARCH_FOUND) {
            // Moving the pointer out of the payload hands ownership of the found entry to the
            // dialog.
            if (auto *entry = PayloadValue<std::unique_ptr<MusicEntry>>(payload))
                m_dialog->OnFound(int(wParam), std::move(*entry));
        } else if (message == WM_SEARCH_PATH) {
            if (const QString *path = PayloadValue<QString>(payload))
                m_dialog->OnLooking(int(wParam), *path);
        }
    }

private:
    CSearchLocalMusicDlg *m_dialog;
};

// Every widget is parented to the dialog and freed with it; the minimum-duration field starts at
// 60.
CSearchLocalMusicDlg::CSearchLocalMusicDlg(AlbumStore *store, QWidget *parent)
    : QDialog(parent),
      m_store(store),
      m_target(new Target(this)),
      m_folders(new QComboBox(this)),
      m_types(new QTreeWidget(this)),
      m_minOption(new QCheckBox(QStringLiteral("忽略时长小于"), this)),
      m_minSeconds(new QLineEdit(QStringLiteral("60"), this)),
      m_skipOption(new QCheckBox(QStringLiteral("跳过列表中已有的歌曲"), this)),
      m_start(new QPushButton(QString::fromUtf8(kStartText), this)),
      m_foundText(new QLabel(this)),
      m_pathText(new QLabel(this)),
      m_results(new QTreeWidget(this)),
      m_albums(new QComboBox(this)),
      m_add(new QPushButton(QStringLiteral("添加到列表"), this)) {
    setWindowTitle(QStringLiteral("搜索本地音乐"));
    BuildFolderChooser();

    m_types->setHeaderLabels({QStringLiteral("文件类型")});
    m_types->setRootIsDecorated(false);
    m_types->header()->resizeSection(0, 400);
    // Each type row starts checked and keeps its extension list under Qt::UserRole, which MakeJob
    // reads back.
    for (const FileTypeDescription &type : FileTypeDescriptions()) {
        auto *row = new QTreeWidgetItem(m_types, {type.text});
        row->setCheckState(0, Qt::Checked);
        row->setData(0, Qt::UserRole, type.extensions);
    }
    auto *checkAll = new QPushButton(QStringLiteral("全选"), this);
    auto *checkNone = new QPushButton(QStringLiteral("全不选"), this);
    connect(checkAll, &QPushButton::clicked, this, [this] { SetAllTypesChecked(true); });
    connect(checkNone, &QPushButton::clicked, this, [this] { SetAllTypesChecked(false); });

    // The validator allows 0 to 1e6 with one decimal, but the field can still be empty, which
    // MakeJob handles.
    m_minSeconds->setValidator(new QDoubleValidator(0, 1e6, 1, m_minSeconds));
    m_minSeconds->setMaximumWidth(60);
    m_skipOption->setChecked(true);
    connect(m_start, &QPushButton::clicked, this, &CSearchLocalMusicDlg::ToggleSearch);

    m_results->setHeaderLabels({QStringLiteral("歌曲名"), QStringLiteral("歌手"),
                                QStringLiteral("专辑"), QStringLiteral("格式"),
                                QStringLiteral("文件名")});
    // One width per Column in enum order; the array is sized by kColumnCount, so a new column
    // needs a width here.
    const int widths[kColumnCount] = {150, 80, 80, 50, 250};
    for (int column = 0; column < kColumnCount; ++column)
        m_results->header()->resizeSection(column, widths[column]);
    m_results->setRootIsDecorated(false);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The album chooser's item data is the album index that FillAlbumChooser stored.
    connect(m_add, &QPushButton::clicked, this,
            [this] { AddCheckedToAlbum(m_albums->currentData().toInt()); });

    m_pathTimer.setInterval(kPathTimerMs);
    // Each tick elides the path in the middle to fit the label's current width.
    connect(&m_pathTimer, &QTimer::timeout, this, [this] {
        m_pathText->setText(
            m_pathText->fontMetrics().elidedText(m_lastPath, Qt::ElideMiddle, m_pathText->width()));
    });

    auto *typeButtons = new QVBoxLayout;
    typeButtons->addWidget(checkAll);
    typeButtons->addWidget(checkNone);
    typeButtons->addStretch();
    auto *types = new QHBoxLayout;
    types->addWidget(m_types, 1);
    types->addLayout(typeButtons);
    auto *options = new QHBoxLayout;
    options->addWidget(m_minOption);
    options->addWidget(m_minSeconds);
    options->addWidget(new QLabel(QStringLiteral("秒的文件"), this));
    options->addSpacing(16);
    options->addWidget(m_skipOption);
    options->addStretch();
    auto *progress = new QHBoxLayout;
    progress->addWidget(m_start);
    progress->addWidget(m_foundText);
    progress->addWidget(m_pathText, 1);
    auto *adding = new QHBoxLayout;
    adding->addStretch();
    adding->addWidget(new QLabel(QStringLiteral("添加选中的歌曲到:"), this));
    adding->addWidget(m_albums);
    adding->addWidget(m_add);
    auto *layout = new QVBoxLayout(this);
    auto *where = new QHBoxLayout;
    where->addWidget(new QLabel(QStringLiteral("搜索位置:"), this));
    where->addWidget(m_folders, 1);
    layout->addLayout(where);
    layout->addLayout(types);
    layout->addLayout(options);
    layout->addLayout(progress);
    layout->addWidget(m_results, 1);
    layout->addLayout(adding);
    m_types->setMaximumHeight(130);
    m_pathText->setMinimumWidth(100);
    resize(660, 560);
}

// Stops the scan before the dialog and its Target go away.
CSearchLocalMusicDlg::~CSearchLocalMusicDlg() {
    m_search.Stop();
}

// Rows: every fixed drive together, each drive, the user's music and home
// folders, and a last row that opens the folder browser.
void CSearchLocalMusicDlg::BuildFolderChooser() {
    QFileIconProvider icons;
    m_folders->setIconSize(QSize(16, 16));
    m_folders->addItem(icons.icon(QFileIconProvider::Computer), QStringLiteral("所有本地磁盘"),
                       QString());
    for (const QString &root : FixedDriveRoots())
        m_folders->addItem(icons.icon(QFileIconProvider::Drive), root, root);
    for (auto location : {QStandardPaths::MusicLocation, QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        // The music and home folders appear only when the platform reports them and they exist as
        // folders.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            m_folders->addItem(icons.icon(QFileInfo(folder)), QStandardPaths::displayName(location),
                               folder);
    }
    m_folders->addItem(icons.icon(QFileIconProvider::Folder), QStringLiteral("浏览..."));
    // Only the browse row has kBrowseRole set; it has no folder data, so findData in ChooseFolder
    // never matches it.
    m_folders->setItemData(m_folders->count() - 1, true, kBrowseRole);
    for (int row = 0; row < m_folders->count(); ++row)
        m_folders->setItemData(row, QSize(0, kFolderRowHeight), Qt::SizeHintRole);
    m_folders->setCurrentIndex(0);
    // activated fires for user choices only, so the setCurrentIndex calls in ChooseFolder do not
    // re-enter OnFolderChosen.
    connect(m_folders, &QComboBox::activated, this, &CSearchLocalMusicDlg::OnFolderChosen);
}

void CSearchLocalMusicDlg::OnFolderChosen(int row) {
    // An ordinary row is remembered, so a cancelled browse can return to it.
    if (!m_folders->itemData(row, kBrowseRole).toBool()) {
        m_lastFolderRow = row;
        return;
    }
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"), m_lastFolder);
    // A cancelled folder dialog returns an empty string, and the previous row is selected again.
    if (folder.isEmpty())
        m_folders->setCurrentIndex(m_lastFolderRow);
    else
        ChooseFolder(folder);
}

void CSearchLocalMusicDlg::ChooseFolder(const QString &folder) {
    m_lastFolder = folder;
    // Choosing the same folder twice reuses its row instead of adding a duplicate; the match is on
    // the exact string.
    int row = m_folders->findData(folder, kFolderRole);
    if (row < 0) {
        // Inserting at count - 1 puts the new row directly above the browse row, which stays last.
        row = m_folders->count() - 1;  // before the browse row
        m_folders->insertItem(row, QFileIconProvider().icon(QFileInfo(folder)),
                              QDir::toNativeSeparators(folder), folder);
        m_folders->setItemData(row, QSize(0, kFolderRowHeight), Qt::SizeHintRole);
    }
    m_folders->setCurrentIndex(row);
    m_lastFolderRow = row;
}

void CSearchLocalMusicDlg::SetAllTypesChecked(bool checked) {
    for (int row = 0; row < m_types->topLevelItemCount(); ++row)
        m_types->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

MusicSearchJob CSearchLocalMusicDlg::MakeJob() const {
    MusicSearchJob job;
    job.root = m_folders->currentData(kFolderRole).toString();
    if (m_minOption->isChecked()) {
        // An empty or unreadable field drops nothing.
        bool ok = false;
        const double seconds = m_minSeconds->text().trimmed().toDouble(&ok);
        job.minDurationSec = ok ? seconds : std::numeric_limits<int>::min();
    }
    for (int row = 0; row < m_types->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *type = m_types->topLevelItem(row);
        if (type->checkState(0) != Qt::Checked)
            continue;
        for (const QString &extension : type->data(0, Qt::UserRole).toStringList())
            job.extensions.insert(QLatin1Char('.') + extension.toLower());
    }
    // The skip set holds every album's local-file paths after cleanPath, so "a/./b.mp3" and
    // "a/b.mp3" both become "a/b.mp3" and compare equal.
    if (m_skipOption->isChecked() && m_store) {
        for (int i = 0; i < m_store->AlbumCount(); ++i)
            for (const MusicEntry *entry : m_store->AlbumAt(i)->Entries())
                if (entry->type == kEntryLocalFile && !entry->localPath.isEmpty())
                    job.skipPaths.insert(QDir::cleanPath(entry->localPath));
    }
    return job;
}

void CSearchLocalMusicDlg::ToggleSearch() {
    if (m_searching)
        StopSearch();
    else
        StartSearch();
}

void CSearchLocalMusicDlg::StartSearch() {
    ClearResults();
    m_foundText->setText(FoundCountText(0));
    // When Start refuses, m_searching stays false and the button keeps its start text, so the next
    // click tries to start again.
    if (!m_search.Start(MakeJob(), m_target->Ref())) {
        ShowMessage(QStringLiteral("上一次搜索还没有结束，请稍后再试。"), windowTitle(),
                    MessageIcon::Information);
        return;
    }
    m_searching = true;
    m_start->setText(QString::fromUtf8(kStopText));
}

void CSearchLocalMusicDlg::StopSearch() {
    // A worker that is still ending may post late messages; OnFound and OnLooking drop them by
    // checking StopRequested.
    m_search.Stop();
    m_searching = false;
    m_start->setText(QString::fromUtf8(kStartText));
}

void CSearchLocalMusicDlg::ClearResults() {
    m_results->clear();
    m_entries.clear();
    m_found = 0;
    m_lastPath.clear();
    m_foundText->clear();
    m_pathText->clear();
}

// A done message from an older scan, or one after a stop, is ignored, so it cannot reset the
// button of a newer scan.
void CSearchLocalMusicDlg::OnSearchDone(int sequence) {
    if (sequence != m_search.Sequence() || !m_searching)
        return;
    m_searching = false;
    m_start->setText(QString::fromUtf8(kStartText));
}

void CSearchLocalMusicDlg::OnFound(int sequence, std::unique_ptr<MusicEntry> entry) {
    // What a stopped scan still had on its way is not shown.
    if (sequence != m_search.Sequence() || m_search.StopRequested())
        return;
    // The count goes up before it is shown, so the first result reads 1.
    m_foundText->setText(FoundCountText(++m_found));
    // Untagged files fall back to the entry's author for the artist and leave the album empty.
    const TagInfo *tags = entry->tags.get();
    auto *row =
        new QTreeWidgetItem(m_results, {RowTitle(*entry), tags ? tags->artist : entry->author,
                                        tags ? tags->album : QString(),
                                        FileExtension(entry->localPath).mid(1).toUpper(),
                                        QDir::toNativeSeparators(entry->localPath)});
    // New rows start checked, so Add takes every result the user did not uncheck.
    row->setCheckState(kTitle, Qt::Checked);
    // The rows may be sorted: each keeps the index of its entry.
    row->setData(kTitle, kEntryRole, int(m_entries.size()));
    // The index was stored before this push, so it equals the entry's position in m_entries.
    m_entries.push_back(std::move(entry));
}

void CSearchLocalMusicDlg::OnLooking(int sequence, const QString &path) {
    if (sequence == m_search.Sequence() && !m_search.StopRequested())
        m_lastPath = QDir::toNativeSeparators(path);
}

// Returns 0 when the store is null, the album index is invalid or no row is checked; rows are
// walked in display order, not in the order they were found.
int CSearchLocalMusicDlg::AddCheckedToAlbum(int albumIndex) {
    Album *album = m_store ? m_store->AlbumAt(albumIndex) : nullptr;
    if (!album)
        return 0;
    std::vector<std::unique_ptr<MusicEntry>> entries;
    for (int row = 0; row < m_results->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = m_results->topLevelItem(row);
        const int index = item->data(kTitle, kEntryRole).toInt();
        // Rows whose stored index is outside m_entries are skipped rather than read.
        if (item->checkState(kTitle) != Qt::Checked || index < 0 ||
            size_t(index) >= m_entries.size())
            continue;
        const MusicEntry &found = *m_entries[size_t(index)];
        // A cue sheet is read again into its tracks; other results are cloned, so m_entries keeps
        // its originals and a second add still works.
        if (IsCueSheet(found.localPath)) {
            for (auto &track : EntriesFromPaths({found.localPath}))
                entries.push_back(std::move(track));
        } else {
            entries.push_back(CloneEntry(found));
        }
    }
    const size_t wanted = entries.size();
    if (wanted == 0)
        return 0;
    const int added =
        m_insert ? m_insert(album, std::move(entries)) : album->Insert(-1, std::move(entries));
    // When the album takes fewer entries than offered (say 3 of 5), the user is told.
    if (size_t(added) < wanted)
        ShowMessage(QStringLiteral("每个列表不能超过1000首歌曲！"), ProductName(),
                    MessageIcon::Information);
    return added;
}

void CSearchLocalMusicDlg::FillAlbumChooser() {
    // The selection is kept by name across the refill; a name that is gone falls back to the first
    // row, and with no store the list stays empty.
    const QString chosen = m_albums->currentText();
    m_albums->clear();
    for (int i = 0; m_store && i < m_store->AlbumCount(); ++i)
        m_albums->addItem(m_store->AlbumAt(i)->Name(), i);
    const int row = m_albums->findText(chosen);
    m_albums->setCurrentIndex(row >= 0 ? row : 0);
}

// Each showing starts fresh: a running scan is stopped, results are cleared, the album list is
// read again and the path timer starts.
void CSearchLocalMusicDlg::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (m_searching)
        StopSearch();
    ClearResults();
    FillAlbumChooser();
    m_pathTimer.start();
}

// Hiding stops both the scan and the path timer, so neither keeps running while the dialog is not
// visible.
void CSearchLocalMusicDlg::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (m_searching)
        StopSearch();
    m_pathTimer.stop();
}
