// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "filecontrols.h"

#include "filebuttons.h"
#include "layout.h"
#include "lessonpage.h"
#include "melodyexport.h"
#include "melodyfile.h"
#include "qtgeometry.h"
#include "recoverycopy.h"
#include "regularfile.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>

#include <QScopedValueRollback>

namespace onkai {

namespace {

// Gives the lesson window its file handling: opening, saving, exporting and printing the melody
// through shortcuts, buttons and dropped files, with a question before unsaved changes are lost.
// The melody itself stays in the MelodyView; currentPath_ and unsaved_ record which file it
// belongs to and what that file holds. Opening, saving and restoring set these two and then go
// through showTitle, which brings the title and the recovery copy into line with them. A plain
// window keeps the shortcuts and the drops but has no buttons, status line, title changes or
// questions about unsaved changes.
constexpr int kButtonPixelSize = 16;  // as the designed buttons' captions

QString melodyFilter()
{
    return QStringLiteral("旋律のファイル (*.%1)").arg(QLatin1StringView(kMelodyFileSuffix));
}

// The first local file among dropped URLs; empty if there is none.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        // Web addresses in the same drop are passed over, and files after the first are ignored,
        // since the window holds one melody.
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

QFont gothicFont()
{
    QFont font(QString::fromUtf16(layout::kGothicFace));
    font.setPixelSize(kButtonPixelSize);
    return font;
}

// Whether a drag offers its data as a copy, which is all the window takes.
bool offersCopy(const QDropEvent *event)
{
    // Copy must be among the possible actions, because eventFilter sets the drop action to copy
    // whatever was proposed.
    return (event->possibleActions() & Qt::CopyAction) != 0 &&
           !droppedFile(event->mimeData()).isEmpty();
}

}  // namespace

// The window is the QObject parent, so this object, like the shortcuts and buttons made here, is
// destroyed with it.
FileControls::FileControls(QWidget &window, MelodyView &melody, bool plain)
    : QObject(&window), window_(window), melody_(melody), plain_(plain)
{
    // In the order of FileButton.
    struct Action {
        QKeySequence keys;
        bool (FileControls::*run)();
    };
    // The loop's index also picks each button's caption, object name, place, face colour and slot
    // in buttons_, so a row moved here must move in those tables too.
    const std::array<Action, 4> actions = {{
        {QKeySequence(Qt::CTRL | Qt::Key_O), &FileControls::openAsked},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &FileControls::save},
        {QKeySequence(Qt::CTRL | Qt::Key_E), &FileControls::exportChosen},
        {QKeySequence(Qt::CTRL | Qt::Key_P), &FileControls::print},
    }};
    const auto exports = allExportKinds();
    for (size_t i = 0; i < actions.size(); ++i) {
        const Action &action = actions[i];
        // The method pointer is captured by value, as the table it comes from is gone once the
        // constructor returns. The bool result is dropped here; it matters to direct callers such
        // as mayDiscard.
        const auto run = [this, method = action.run] { (this->*method)(); };
        auto *shortcut = new QShortcut(action.keys, &window_);
        connect(shortcut, &QShortcut::activated, this, run);
        // Tested only after the shortcut is connected, so a plain window still answers to the
        // keys.
        if (plain)
            continue;
        auto *button =
            new QPushButton(QString::fromUtf8(layout::kFileButtonCaptions.at(i)), &window_);
        button->setObjectName(QString::fromLatin1(kFileButtonNames.at(i)));
        button->setToolTip(toQString(fileButtonTip(static_cast<FileButton>(i), exports)));
        button->setFont(gothicFont());
        button->setGeometry(toQRect(layout::kFileButtons.at(i)));
        QPalette face = button->palette();
        face.setColor(QPalette::Button, toQColor(layout::kFileButtonFaces.at(i)));
        button->setPalette(face);
        // In a QDialog a push button is auto-default unless told otherwise, and Enter could then
        // press it.
        button->setAutoDefault(false);
        // The designed tab cycle (staff, buttons, grid, exit, staff) stays as
        // it is; the keyboard reaches these through their shortcuts.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, run);
        buttons_.at(i) = button;
    }
    // Saving under a new name has a shortcut but no button, and works in a plain window too.
    auto *saveAs = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &window_);
    connect(saveAs, &QShortcut::activated, this, &FileControls::saveAs);

    if (!plain) {
        status_ = new QLabel(&window_);
        status_->setObjectName(QStringLiteral("StatusLine"));
        status_->setFont(gothicFont());
        status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        status_->setGeometry(toQRect(layout::kStatusLine));
        status_->setFocusPolicy(Qt::NoFocus);
        statusTimer_.setSingleShot(true);
        statusTimer_.setInterval(layout::kStatusShownMs);
        connect(&statusTimer_, &QTimer::timeout, status_, &QLabel::clear);
    }

    // Without this Qt delivers no drag or drop events to the window, and the filter installed next
    // would see none.
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
}

FileControls::~FileControls() = default;

void FileControls::showFailure(const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(layout::kWindowTitle), message,
                    QMessageBox::Ok, &window_);
    box.exec();
}

void FileControls::setCurrentPath(const QString &path)
{
    // Set before keep, which hands the file name taken from this path to unsaved_.
    currentPath_ = path;
    keep(melody_.currentMelody());
}

// Records the given melody as what the current file holds. It is a parameter so that saveTo can
// pass exactly what it wrote.
void FileControls::keep(const MelodyFile &melody)
{
    if (plain_)
        return;
    unsaved_.keep(melody, currentFileName().toStdString());
    showTitle();
}

bool FileControls::isModified() const
{
    // Never modified when plain, so mayDiscard agrees at once and asks nothing.
    if (plain_)
        return false;
    return unsaved_.isModified(melody_.currentMelody());
}

void FileControls::melodyChanged()
{
    if (!plain_)
        showTitle();
}

void FileControls::showTitle()
{
    // Worked out once, so the title and the recovery copy cannot disagree about whether there are
    // changes.
    const bool modified = isModified();
    window_.setWindowTitle(toQString(windowTitle(unsaved_.fileName(), modified)));
    // Each call either renews the recovery copy or removes it, so a call made while nothing is
    // modified deletes the copy.
    if (recovery_) {
        if (modified)
            recovery_->keep(melody_.currentMelody(), currentPath_);
        else
            recovery_->forget();
    }
}

void FileControls::setRecovery(RecoveryCopy *copy)
{
    // May be null, which turns recovery off. The pointer is used again at each later title update,
    // so the copy must stay alive until it is replaced here.
    recovery_ = plain_ ? nullptr : copy;
    showTitle();
}

void FileControls::restore(const MelodyFile &melody, const QString &belongsTo)
{
    // Compared with its file as that is now; a file gone or spoilt since
    // compares as none.
    currentPath_ = belongsTo;
    const std::optional<MelodyFile> kept =
        belongsTo.isEmpty() ? std::nullopt : readMelodyFile(belongsTo).melody;
    // The baseline is the file's own content, not the restored melody. Were the restored one kept
    // as in open, it would count as saved and showTitle would forget its recovery copy.
    if (kept)
        unsaved_.keep(*kept, currentFileName().toStdString());
    else
        unsaved_.keepUnknown(currentFileName().toStdString());
    melody_.applyMelody(melody);
    showTitle();
}

std::optional<bool> FileControls::askToRestore(const QString &belongsTo)
{
    // While this is set, mayDiscard refuses if there are changes, so a file dropped during the
    // question cannot replace them. The earlier value comes back on each return.
    const QScopedValueRollback<bool> asking(asking_, true);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(layout::kWindowTitle),
                    QStringLiteral("保存されずに終わった旋律があります。復元しますか？"),
                    QMessageBox::NoButton, &window_);
    box.setInformativeText(belongsTo.isEmpty()
                               ? QStringLiteral("まだ保存されていなかった旋律です。")
                               : QStringLiteral("「%1」に保存していなかった変更です。")
                                     .arg(escapedForMessage(QFileInfo(belongsTo).fileName())));
    QPushButton *restore = box.addButton(QStringLiteral("復元"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("破棄"), QMessageBox::DestructiveRole);
    box.setDefaultButton(restore);
    box.exec();
    if (box.clickedButton() == restore)
        return true;
    if (box.clickedButton() == discard)
        return false;
    // Neither button was pressed. This is not a refusal: offerLeftMelodies then releases the copy
    // instead of dropping it.
    return std::nullopt;
}

void FileControls::offerLeftMelodies()
{
    if (!recovery_)
        return;
    std::vector<LeftMelody> left = recovery_->claimLeftMelodies();
    bool restored = false;
    for (LeftMelody &copy : left) {
        // Once one copy is restored the rest are not asked about, as the window can show only one.
        // With three copies, discarding the first and restoring the second drops those two and
        // releases the third unasked.
        const std::optional<bool> answer =
            restored ? std::nullopt : askToRestore(copy.recovered.belongsTo);
        // Two tests, because an answer of false is still an answer: the copy is then dropped but
        // not restored.
        if (answer && *answer) {
            restore(copy.recovered.melody, copy.recovered.belongsTo);
            restored = true;
        }
        // Comes after restore, whose showTitle has by then put a still unsaved melody into this
        // window's own recovery copy.
        if (answer)
            recovery_->drop(copy);
        else
            RecoveryCopy::release(copy);
    }
}

void FileControls::showStatus(const QString &text)
{
    // The label is made only when the window is not plain.
    if (!status_)
        return;
    status_->setText(text);
    // Starting a running timer begins its interval again, so a newer message gets its full time.
    statusTimer_.start();
}

// True means the caller may replace the melody on screen: nothing was unsaved, it has just been
// saved, or the user gave it up.
bool FileControls::mayDiscard()
{
    if (!isModified())
        return true;
    // A question is already open. Refusing keeps a second box from appearing on top of it and
    // leaves the melody alone.
    if (asking_)
        return false;
    // The whole answer, a save's file dialog included, is one question.
    const QScopedValueRollback<bool> asking(asking_, true);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(layout::kWindowTitle),
                    QStringLiteral("保存しますか？"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, &window_);
    box.setInformativeText(currentPath_.isEmpty()
                               ? QStringLiteral("この旋律はまだ保存されていません。")
                               : QStringLiteral("「%1」に保存していない変更があります。")
                                     .arg(QFileInfo(currentPath_).fileName()));
    box.button(QMessageBox::Save)->setText(QStringLiteral("保存"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("保存しない"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    const QAbstractButton *chosen = box.clickedButton();
    // A cancelled file dialog or a failed write makes save return false, so the melody is not
    // given up.
    if (chosen == box.button(QMessageBox::Save))
        return save();
    if (chosen != box.button(QMessageBox::Discard))
        return false;
    // The melody is still on screen at this point. A caller that ends up not replacing it must
    // call showTitle to have it kept again, as openAsked and openDropped do.
    if (recovery_)
        recovery_->forget();
    return true;
}

bool FileControls::open(const QString &path)
{
    // The file is read in full before the view is touched, so one that cannot be used leaves the
    // melody and its path as they were.
    const MelodyReadResult result = readMelodyFile(path);
    if (!result.melody) {
        showFailure(QStringLiteral("「%1」を開けませんでした。\n%2")
                        .arg(escapedForMessage(QFileInfo(path).fileName()), result.error));
        return false;
    }
    // Must come before setCurrentPath, which records the view's melody as the file's content; the
    // other way round, the previous melody would be recorded under the new path.
    melody_.applyMelody(*result.melody);
    setCurrentPath(path);
    return true;
}

QString FileControls::offeredName() const
{
    // completeBaseName drops only the last suffix: a file called "a.b.c" gives "a.b". The
    // resulting name may be empty, and the callers test for that.
    const QString fileBase =
        currentPath_.isEmpty() ? QString() : QFileInfo(currentPath_).completeBaseName();
    return toQString(melodyFileBase(melody_.currentMelody().pupil, fileBase.toStdString()));
}

QString FileControls::currentFileName() const
{
    return currentPath_.isEmpty() ? QString() : QFileInfo(currentPath_).fileName();
}

bool FileControls::openAsked()
{
    if (!mayDiscard())
        return false;
    const QString path = askForMelodyPath(false);
    // An open that fails has already shown its message.
    if (!path.isEmpty() && open(path))
        return true;
    // Still on screen after a 保存しない: kept again.
    showTitle();
    return false;
}

// Returns an empty string when the dialog is cancelled.
QString FileControls::askForMelodyPath(bool saving)
{
    QFileDialog dialog(
        &window_, saving ? QStringLiteral("旋律を保存") : QStringLiteral("旋律を開く"),
        currentPath_.isEmpty() ? QDir::homePath() : QFileInfo(currentPath_).path(), melodyFilter());
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QLatin1StringView(kMelodyFileSuffix));
    // The suffix is added here because the dialog's default one goes only to names that have none:
    // an offered "Song.2" would otherwise pass as already having a suffix.
    if (const QString offered = offeredName(); saving && !offered.isEmpty())
        dialog.selectFile(offered + u'.' + QLatin1StringView(kMelodyFileSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool FileControls::save()
{
    if (currentPath_.isEmpty())
        return saveAs();
    return saveTo(currentPath_);
}

bool FileControls::saveAs()
{
    const QString path = askForMelodyPath(true);
    return !path.isEmpty() && saveTo(path);
}

bool FileControls::saveTo(const QString &path)
{
    QString error;
    // Taken once, so what is kept as saved is exactly what was written.
    const MelodyFile melody = melody_.currentMelody();
    if (!writeMelodyFile(path, melody, &error)) {
        showFailure(QStringLiteral("「%1」に保存できませんでした。\n%2")
                        .arg(escapedForMessage(QFileInfo(path).fileName()), error));
        return false;
    }
    // Changed only after the write succeeded, so a failed save under a new name leaves the melody
    // with its earlier file.
    currentPath_ = path;
    keep(melody);
    showStatus(QStringLiteral("「%1」に保存しました。").arg(QFileInfo(path).fileName()));
    return true;
}

bool FileControls::exportChosen()
{
    QStringList filters;
    for (const ExportFormat &format : kExportFormats)
        filters << QString::fromUtf8(format.filter);
    QFileDialog dialog(&window_, QStringLiteral("書き出し"),
                       currentPath_.isEmpty() ? QDir::homePath() : QFileInfo(currentPath_).path());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // Goes with the first filter, the one selected when the dialog opens.
    dialog.setDefaultSuffix(QString::fromLatin1(kExportFormats[0].suffix));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString &f) {
        // A filter that is not found gives -1, which as size_t is the largest value and so fails
        // the range test below.
        const auto i = static_cast<size_t>(filters.indexOf(f));
        if (i < kExportFormats.size())
            dialog.setDefaultSuffix(QString::fromLatin1(kExportFormats[i].suffix));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return exportTo(dialog.selectedFiles().constFirst());
}

bool FileControls::exportTo(const QString &path)
{
    // The extension alone decides the form, not the filter chosen in the dialog, so a typed name
    // may pick another form.
    const std::optional<ExportKind> kind = exportKindOfPath(path);
    QString error;
    if (!kind) {
        error = QStringLiteral("ファイル名の拡張子で形式を選んでください (%1)。")
                    .arg(toQString(exportSuffixList("、")));
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The page and the MIDI file's track are named after the melody's
        // file, whatever the export itself is called.
        Bilingual why;
        const bool written = writeExport(path, *kind, melody_.currentMelody(), currentFileName(),
                                         melody_.staffImage(), &why);
        // Override cursors are stacked, so this one is taken off exactly once, and before a
        // failure message could appear under a wait cursor.
        QApplication::restoreOverrideCursor();
        error = why.japanese;
        // An export leaves currentPath_ and unsaved_ alone, so unsaved changes still count as
        // unsaved.
        if (written)
            return true;
    }
    showFailure(QStringLiteral("「%1」に書き出せませんでした。\n%2")
                    .arg(escapedForMessage(QFileInfo(path).fileName()), error));
    return false;
}

bool FileControls::print()
{
    QPrinter printer(QPrinter::HighResolution);
    return printWith(printer);
}

bool FileControls::printWith(QPrinter &printer)
{
    setUpLessonPage(printer);
    // Coordinates then start at the paper's corner instead of the printable area's.
    printer.setFullPage(true);
    // The print dialog offers a print into a file under the document's name.
    const QString offered = offeredName();
    // (its last suffix dropped, so it is given as the melody file's name).
    printer.setDocName(offered.isEmpty() ? QString::fromUtf8(layout::kLabel1.text)
                                         : offered + u'.' + QLatin1StringView(kMelodyFileSuffix));
    QPrintDialog dialog(&printer, &window_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog may have changed the paper; the page is drawn on A4 landscape.
    setUpLessonPage(printer);
    const std::vector<LessonSheet> sheets{{melody_.currentMelody(), currentFileName()}};
    // Only a PDF file with a name takes this way; other output is painted straight onto the
    // printer below.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Printing into a file: the whole document is made first and then
        // takes the file's name in one step, so a full disk or a missing
        // folder leaves the earlier file as it was, and is said.
        const QString path = printer.outputFileName();
        const QByteArray pdf = lessonPdf(sheets, printer.resolution());
        // This text stands when the page itself could not be made, since the test below then skips
        // the write that is given `why` to fill in.
        QString why = QStringLiteral("PDF を作れませんでした");
        if (pdf.isEmpty() || !writeFileAtomically(path, pdf, &why)) {
            showFailure(
                QStringLiteral("「%1」に印刷できませんでした。\n書き出せませんでした (%2)。")
                    .arg(QFileInfo(path).fileName(), why));
            return false;
        }
        return true;
    }
    if (!paintLessonPages(printer, sheets)) {
        showFailure(QStringLiteral("印刷できませんでした。"));
        return false;
    }
    return true;
}

void FileControls::openDropped(const QString &path)
{
    // A refused question needs nothing more, but after a failed open the recovery copy may already
    // have been forgotten by mayDiscard, and showTitle keeps the melody again.
    if (mayDiscard() && !open(path))
        showTitle();
}

bool FileControls::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &window_)
        return QObject::eventFilter(watched, event);
    // Whatever the drag proposes (a move, with Shift held), the file is taken
    // as a copy: the source must never delete the pupil's file afterwards.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!offersCopy(drag))
            return QObject::eventFilter(watched, event);
        drag->setDropAction(Qt::CopyAction);
        // Plain accept keeps the action just set; acceptProposedAction would put the proposed one
        // back.
        drag->accept();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        // The path is read into the queued call while the event still lives, because its mime data
        // may be gone by the time the call runs.
        auto *drop = static_cast<QDropEvent *>(event);
        if (!offersCopy(drop))
            return QObject::eventFilter(watched, event);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Not inside the drag's own event: the question and a refusal's
        // message are modal, and the drop source is still waiting for its
        // answer.
        QMetaObject::invokeMethod(
            this, [this, path = droppedFile(drop->mimeData())] { openDropped(path); },
            Qt::QueuedConnection);
        // True ends the event here, so the window's own drop handling does not see it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace onkai
