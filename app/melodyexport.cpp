// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyexport.h"

#include "enginerender.h"
#include "fluidsynthengine.h"
#include "layout.h"
#include "lessonpage.h"
#include "qtgeometry.h"
#include "regularfile.h"
#include "standardmidifile.h"
#include "wavfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace onkai {

namespace {

// Turns melodies into finished files: MIDI, a PNG of the staff, a PDF of lesson sheets, or sound
// as WAV, FLAC, Opus or MP3. writeExport chooses the form, the whole content is built in memory,
// and commit then puts it at the path in one atomic write, so a melody that cannot be drawn or
// encoded leaves an existing file as it was. Sound is rendered to samples first and then encoded,
// through libsndfile for the compressed forms. An ExportWorker carries a loaded soundfont from one
// melody to the next.
constexpr int kPdfDpi = 300;

bool commit(const QString &path, const QByteArray &bytes, Bilingual *error,
            const ExportWorker *worker = nullptr)
{
    Bilingual why;
    // Only a worker made with leftoversRemoved set skips the removal; without a worker each write
    // is told to do it.
    const Leftovers leftovers =
        worker && worker->leftoversRemoved() ? Leftovers::AlreadyRemoved : Leftovers::Remove;
    if (!writeFileAtomically(path, bytes, &why, nullptr, leftovers)) {
        *error = bilingual(MessageId::CannotWrite, {why});
        return false;
    }
    return true;
}

// A growing file in memory that libsndfile writes through its virtual I/O,
// so that the encoded file reaches the disk atomically like every export.
struct MemoryFile {
    // The callbacks are static because libsndfile takes plain functions and hands the object back
    // as a void pointer.
    QByteArray bytes;
    // The position for the next read or write, which a seek may place beyond the end of bytes.
    sf_count_t at = 0;

    static MemoryFile &of(void *user) { return *static_cast<MemoryFile *>(user); }
    static sf_count_t length(void *user) { return of(user).bytes.size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void *user)
    {
        MemoryFile &file = of(user);
        // With 100 bytes held, an offset of -20 from SEEK_END gives 80. A result below 0 is
        // refused and the position stays put.
        const sf_count_t base = whence == SEEK_CUR   ? file.at
                                : whence == SEEK_END ? file.bytes.size()
                                                     : 0;
        if (base + offset < 0)
            return -1;
        file.at = base + offset;
        return file.at;
    }
    static sf_count_t read(void *to, sf_count_t count, void *user)
    {
        MemoryFile &file = of(user);
        // Gives only what is left: at 90 of 100 bytes a request for 20 returns 10, and at or past
        // the end it returns 0.
        const sf_count_t n = std::clamp<sf_count_t>(file.bytes.size() - file.at, 0, count);
        std::memcpy(to, file.bytes.constData() + file.at, static_cast<size_t>(n));
        file.at += n;
        return n;
    }
    static sf_count_t write(const void *from, sf_count_t count, void *user)
    {
        MemoryFile &file = of(user);
        // Grows only when the write passes the end: 20 bytes at 90 of 100 make 110, while bytes
        // written over an earlier place, such as a header filled in later, leave the size alone.
        if (file.at + count > file.bytes.size())
            file.bytes.resize(file.at + count);
        std::memcpy(file.bytes.data() + file.at, from, static_cast<size_t>(count));
        file.at += count;
        return count;
    }
    static sf_count_t tell(void *user) { return of(user).at; }
};

// WAV has no entry, since writeExport makes it with wavFileBytes.
struct SoundCodec {
    ExportKind kind;
    int format;               // libsndfile's container and encoding
    double compressionLevel;  // libsndfile's 0 (largest, best) to 1 (smallest); < 0: its default
};

// Opus at 0.85 is about 90 kbit/s and MP3 at 0.5 about 120 kbit/s on this
// program's phrases: a sixteenth and a thirteenth of the WAV's size.
constexpr std::array<SoundCodec, 3> kSoundCodecs = {{
    {ExportKind::Flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, -1},
    {ExportKind::Opus, SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.85},
    {ExportKind::Mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.5},
}};

}  // namespace

bool exportLessonSheets(const QString &path, const std::vector<LessonSheet> &sheets,
                        Bilingual *error, const ExportWorker *worker)
{
    const QByteArray pdf = lessonPdf(sheets, kPdfDpi);
    // Checked before commit, so an empty document never replaces a file already at the path.
    if (pdf.isEmpty()) {
        *error = bilingual(MessageId::CannotMakePdf);
        return false;
    }
    return commit(path, pdf, error, worker);
}

std::optional<ExportKind> exportKindOfPath(const QString &path)
{
    // Takes what follows the last dot: "spring.v2.mid" counts as "mid".
    return exportKindOfSuffix(QFileInfo(path).suffix().toStdString());
}

// Takes only kinds listed in kSoundCodecs. An empty result means failure, with the reason in
// *error.
QByteArray encodeSound(const StereoSamples &sound, ExportKind kind, Bilingual *error)
{
    const auto codec = std::find_if(kSoundCodecs.begin(), kSoundCodecs.end(),
                                    [kind](const SoundCodec &c) { return c.kind == kind; });
    // Checked in debug builds only, and the entry is used unchecked below, so a new compressed
    // kind needs its row in the table.
    Q_ASSERT(codec != kSoundCodecs.end());
    SF_INFO info = {};
    info.samplerate = sound.rate;
    info.channels = kWavChannels;
    info.format = codec->format;
    SF_VIRTUAL_IO io = {&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read,
                        &MemoryFile::write, &MemoryFile::tell};
    // Declared before the handle is opened and passed by address, so it must stay in place until
    // sf_close, which may still write to it.
    MemoryFile file;
    SNDFILE *sndfile = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    // The message is fetched before closing, because it belongs to the open handle. A null handle,
    // after a failed open or a finished close, asks for the library's general error.
    const auto failed = [&](SNDFILE *opened) {
        *error =
            bilingual(MessageId::CannotEncodeSound, {QString::fromLatin1(exportFormatOf(kind).name),
                                                     QString::fromUtf8(sf_strerror(opened))});
        if (opened)
            sf_close(opened);
        return QByteArray();
    };
    if (!sndfile)
        return failed(nullptr);
    // Must come before the first samples are written. The -1 of FLAC skips it and leaves the
    // library's default.
    if (codec->compressionLevel >= 0) {
        double level = codec->compressionLevel;
        sf_command(sndfile, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Stops at the end of the shorter channel, so neither is read past its end.
    const size_t frames = std::min(sound.left.size(), sound.right.size());
    constexpr size_t kBlockFrames = 4096;
    std::vector<float> block(kBlockFrames * kWavChannels);
    for (size_t done = 0; done < frames;) {
        // Passes the sound on in blocks: 10000 frames go as 4096, 4096 and 1808.
        const size_t n = std::min(kBlockFrames, frames - done);
        for (size_t i = 0; i < n; ++i) {
            // Interleaves the channels as libsndfile expects: frame 3 of a block lies at 6 for the
            // left and 7 for the right.
            block[2 * i] = sound.left[done + i];
            block[2 * i + 1] = sound.right[done + i];
        }
        if (sf_writef_float(sndfile, block.data(), static_cast<sf_count_t>(n)) !=
            static_cast<sf_count_t>(n))
            return failed(sndfile);
        done += n;
    }
    // The bytes are complete only after this, since closing writes out what the encoder still
    // holds. The handle is gone even on an error, hence the null.
    if (sf_close(sndfile) != 0)
        return failed(nullptr);
    return file.bytes;
}

// Device and inode together name a file whatever path leads to it, and stat follows symbolic
// links, so a link and its target give the same pair. Nothing is returned when the path cannot be
// examined, as for a file not yet made.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString &path)
{
    struct stat status = {};
    if (::stat(encodeFileName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::pair{quint64(status.st_dev), quint64(status.st_ino)};
}

bool isSameFile(const QString &a, const QString &b)
{
    const auto first = fileIdentity(a);
    const auto second = fileIdentity(b);
    if (first && second)
        return *first == *second;
    // When either file cannot be examined only the names are left to compare: "/a/b/../c.mid"
    // equals "/a/c.mid", but links are not followed.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

namespace {

// An offline engine as every export's sound is rendered by; null with
// *error saying why when no soundfont loads.
std::unique_ptr<FluidSynthEngine> makeExportEngine(Bilingual *error)
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::defaultSoundfonts();
    // The compressed forms use the WAV's rate too, as they are encoded from the same samples.
    options.sampleRate = kWavSampleRate;
    QString why;
    std::unique_ptr<FluidSynthEngine> engine = FluidSynthEngine::create(options, &why);
    if (!engine)
        *error = bilingual(MessageId::CannotMakeSound, {why});
    return engine;
}

}  // namespace

// Loads the soundfont anew on each call, which suits a single export; several go through an
// ExportWorker. Empty samples mean that no engine could be made.
StereoSamples renderSound(const MelodyFile &melody, Bilingual *error)
{
    const std::unique_ptr<FluidSynthEngine> engine = makeExportEngine(error);
    if (!engine)
        return {};
    EngineRender synth(*engine);
    return renderPhrase(synth, melody);
}

ExportWorker::ExportWorker(bool leftoversRemoved) : leftoversRemoved_(leftoversRemoved) {}

ExportWorker::~ExportWorker() = default;

StereoSamples ExportWorker::renderSound(const MelodyFile &melody, Bilingual *error)
{
    // Loaded at the first melody that needs sound, so a worker that writes only MIDI or pictures
    // never pays for it. After a failure it stays null and the next melody tries again.
    if (!soundfont_)
        soundfont_ = makeExportEngine(error);
    if (!soundfont_)
        return {};
    QString why;
    // Each melody plays on a copy of its own and soundfont_ itself is never played, so nothing
    // left sounding by one melody can reach the next.
    const std::unique_ptr<FluidSynthEngine> engine = soundfont_->freshCopy(&why);
    if (!engine) {
        *error = bilingual(MessageId::CannotMakeSound, {why});
        return {};
    }
    EngineRender synth(*engine);
    return renderPhrase(synth, melody);
}

// The staff picture is used for PNG alone, and the worker may be null, in which case sound loads
// its own engine.
bool writeExport(const QString &path, ExportKind kind, const MelodyFile &melody,
                 const QString &sourceName, const QImage &staff, Bilingual *error,
                 ExportWorker *worker)
{
    // Every form has its case and none a default, so that a form added to
    // the table without a writer does not compile.
    switch (kind) {
        case ExportKind::Midi:
            return commit(path,
                          toQByteArray(standardMidiFile(
                              melody, QFileInfo(sourceName).completeBaseName().toStdString())),
                          error, worker);
        case ExportKind::Png: {
            const QImage image =
                staff.isNull() ? staffImage(melody.choices, melody.options.scale, *melody.lesson)
                               : staff;
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) {
                *error = bilingual(MessageId::CannotMakePng);
                return false;
            }
            return commit(path, bytes, error, worker);
        }
        case ExportKind::Pdf:
            return exportLessonSheets(path, {{melody, sourceName}}, error, worker);
        case ExportKind::Wav:
        case ExportKind::Flac:
        case ExportKind::Opus:
        case ExportKind::Mp3: {
            const StereoSamples sound =
                worker ? worker->renderSound(melody, error) : renderSound(melody, error);
            // Empty samples are how renderSound reports failure, so nothing is encoded or written.
            if (sound.left.empty())
                return false;
            const QByteArray bytes =
                kind == ExportKind::Wav
                    ? toQByteArray(wavFileBytes(sound.left, sound.right, sound.rate))
                    : encodeSound(sound, kind, error);
            return !bytes.isEmpty() && commit(path, bytes, error, worker);
        }
    }
    // Reached only by a value that is none of the named kinds, as every case above returns.
    return false;
}

}  // namespace onkai
