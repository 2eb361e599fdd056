// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The lesson's core as the page sees it. The page owns time: every call
// passes performance.now() in milliseconds, and the page calls advance()
// when nextDueMs() comes. Messages go to the page's sound as they are sent,
// each with the time (same clock) at which it is meant to sound.
#include "drawscore.h"
#include "eventlesson.h"
#include "layout.h"
#include "lesson.h"
#include "lessonsheet.h"
#include "melodyfilenames.h"
#include "melodyformat.h"
#include "melodylink.h"
#include "messages.h"
#include "midimessage.h"
#include "midiout.h"
#include "module1.h"
#include "pairmelody.h"
#include "phrase.h"
#include "phraseevents.h"
#include "pupil.h"
#include "qrcode.h"
#include "scale.h"
#include "standardmidifile.h"
#include "undosteps.h"
#include "unsavedstate.h"
#include "wavfile.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using emscripten::val;

namespace onkai {

namespace {

constexpr double kNsPerMs = 1e6;

std::int64_t ToNs(double ms)
{
    return static_cast<std::int64_t>(std::llround(ms * kNsPerMs));
}

val Bytes(const std::string &bytes)
{
    // A copy the page owns, not a view into the module's memory.
    return val::global("Uint8Array")
        .new_(emscripten::typed_memory_view(bytes.size(),
                                            reinterpret_cast<const unsigned char *>(bytes.data())));
}

// A PupilName from the page's {grade, group, number, name}; a part that is
// missing or no string reads as empty.
PupilName PupilFrom(const val &entry)
{
    const auto part = [&entry](const char *key) {
        const val value = entry.isNull() || entry.isUndefined() ? val::undefined() : entry[key];
        return value.isString() ? value.as<std::string>() : std::string();
    };
    return {part("grade"), part("group"), part("number"), part("name")};
}

val PupilValue(const PupilName &pupil)
{
    val out = val::object();
    out.set("grade", pupil.grade);
    out.set("group", pupil.group);
    out.set("number", pupil.number);
    out.set("name", pupil.name);
    return out;
}

// A short message's bytes in sending order, as many as it has.
val MessageBytes(std::uint32_t message)
{
    val bytes = val::array();
    const auto all = shortMessageBytes(message);
    for (int i = 0; i < shortMessageLength(message); ++i)
        bytes.call<void>("push", all.at(static_cast<std::size_t>(i)));
    return bytes;
}

// The page's staff canvas, called with DrawScore's operations as they come.
class PageSurface final : public StaffSurface {
public:
    explicit PageSurface(val surface) : surface_(std::move(surface)) {}
    void clear() override { surface_.call<void>("clear"); }
    void setDrawWidth(int px) override { surface_.call<void>("setDrawWidth", px); }
    void setFillStyle(FillStyle style) override
    {
        surface_.call<void>("setFillStyle",
                            std::string(style == FillStyle::Solid ? "solid" : "transparent"));
    }
    void setFillColor(Rgba c) override { surface_.call<void>("setFillColor", c.r, c.g, c.b, c.a); }
    void line(float x1, float y1, float x2, float y2, Rgba c) override
    {
        surface_.call<void>("line", x1, y1, x2, y2, Colour(c));
    }
    void circle(float cx, float cy, float radius, Rgba c, float aspect) override
    {
        surface_.call<void>("circle", cx, cy, radius, Colour(c), aspect);
    }
    void arc(float cx, float cy, float radius, Rgba c, float start, float end,
             float aspect) override
    {
        surface_.call<void>("arc", cx, cy, radius, Colour(c), start, end, aspect);
    }
    // The points as one flat array, x then y of each.
    void polygon(std::span<const StaffPoint> points, Rgba c) override
    {
        val xy = val::array();
        for (const StaffPoint &p : points)
            xy.call<void>("push", p.x, p.y);
        surface_.call<void>("polygon", xy, Colour(c));
    }

private:
    static val Colour(Rgba c)
    {
        val colour = val::array();
        colour.call<void>("push", c.r, c.g, c.b, c.a);
        return colour;
    }
    val surface_;
};

// The page's sound: each message's bytes with the time it is meant for.
class PageOut final : public MidiOut {
public:
    PageOut(val sink, const EventLesson *&lesson) : sink_(std::move(sink)), lesson_(lesson) {}
    std::string name() const override { return "FluidSynth (WebAssembly)"; }
    int outputCount() override { return 1; }
    MidiHandle openDefault() override
    {
        open_ = true;
        return kHandle;
    }
    bool sendShort(MidiHandle handle, std::uint32_t message) override
    {
        if (handle != kHandle || !open_)
            return false;
        const double atMs = lesson_ ? double(lesson_->nowNs()) / kNsPerMs : 0;
        sink_.call<void>("send", MessageBytes(message), atMs);
        return true;
    }
    void close(MidiHandle handle) override
    {
        if (handle == kHandle && open_) {
            open_ = false;
            sink_.call<void>("close");
        }
    }

private:
    static constexpr MidiHandle kHandle = 1;
    val sink_;
    const EventLesson *&lesson_;
    bool open_ = false;
};

// Module1's clock on the page: the lesson's own time.
class LessonClock final : public TickClock {
public:
    explicit LessonClock(const EventLesson *&lesson) : lesson_(lesson) {}
    std::int64_t nowNs() override { return lesson_ ? lesson_->nowNs() : 0; }

private:
    const EventLesson *&lesson_;
};

// Never called: the page's lesson does not wait in Module1::WaitMs.
class NoPump final : public EventPump {
public:
    void pump(std::chrono::nanoseconds) override {}
};

}  // namespace

// One lesson on the page: the model, the sound path and the handlers, run by
// events. `view` shows pictures and holds the staff surface; `sink` takes
// messages. Both are the page's and outlive the lesson.
class WebLesson final : public LessonView {
public:
    WebLesson(val view, val sink)
        : view_(std::move(view)),
          surface_(view_["staff"]),
          out_(std::move(sink), eventsPtr_),
          clock_(eventsPtr_),
          sound_(out_, clock_, pump_),
          lesson_(model_, sound_, *this),
          events_(lesson_, sound_)
    {
        eventsPtr_ = &events_;
        events_.pickEnded = [this] {
            undo_.edited(pickBefore_.back(), model_.SlotChoice);
            pickBefore_.pop_back();
        };
        // As the window's start-up does with an output present.
        sound_.openDefault();
        clearChoices(model_);
        fillPitchOffsets(model_, ScaleId::Minyo);
        lesson_.applyOptions(LessonOptions{}, true);
    }
    WebLesson(const WebLesson &) = delete;
    WebLesson &operator=(const WebLesson &) = delete;

    // A click and a reset are edits that undo() can take back, each from the
    // slots it began with, as the desktop's window keeps them: a clear and a
    // reset at once, a pick when its note has sounded. The waits due by now
    // end first, as the handler's own call would have them end.
    void click(int index, double nowMs)
    {
        if (index < 0 || index >= kGridButtonCount)
            return;
        events_.advance(ToNs(nowMs));
        const UndoSteps::Slots before = model_.SlotChoice;
        const int depth = events_.depth();
        events_.click(index, ToNs(nowMs));
        if (events_.depth() > depth)
            pickBefore_.push_back(before);  // a pick: edited once its note has sounded
        else
            undo_.edited(before, model_.SlotChoice);
    }
    void play(int steps, double nowMs)
    {
        const LessonPlan &plan = lesson_.plan();
        if (steps == plan.twoBarSteps || steps == plan.fourBarSteps)
            events_.play(steps, ToNs(nowMs));
    }
    void reset(double nowMs)
    {
        events_.advance(ToNs(nowMs));
        const UndoSteps::Slots before = model_.SlotChoice;
        events_.reset(ToNs(nowMs));
        undo_.edited(before, model_.SlotChoice);
    }
    void exit(double nowMs)
    {
        events_.exit(ToNs(nowMs));
        pickBefore_.clear();
    }
    // Ctrl+Z: takes back the latest edit that changed the melody, showing the
    // slots as they were before it, silently; repeated, the one before that,
    // up to UndoSteps::kDepth steps back. False when nothing is left to take
    // back, and once the lesson has ended.
    bool undo(double nowMs)
    {
        events_.advance(ToNs(nowMs));
        if (events_.ended())
            return false;
        const std::optional<UndoSteps::Slots> previous = undo_.takeBack(model_.SlotChoice);
        if (!previous)
            return false;
        lesson_.setMelody(*previous);
        return true;
    }
    void advance(double nowMs) { events_.advance(ToNs(nowMs)); }
    // When advance() is next due, or -1 when nothing waits.
    double nextDueMs() const
    {
        const std::optional<std::int64_t> due = events_.nextDueNs();
        return due ? double(*due) / kNsPerMs : -1;
    }
    int depth() const { return events_.depth(); }
    bool ended() const { return events_.ended(); }

    void applyOptions(int scale, int instrument, int quarterMs)
    {
        lesson_.applyOptions({ScaleId(scale), InstrumentId(instrument), quarterMs}, false);
        DrawScore();
    }
    val options() const
    {
        val options = val::object();
        options.set("scale", int(lesson_.options().scale));
        options.set("instrument", int(lesson_.options().instrument));
        options.set("quarterMs", lesson_.options().quarterMs);
        return options;
    }
    val slotChoices() const
    {
        return val::array(model_.SlotChoice.begin(), model_.SlotChoice.end());
    }
    bool buttonOn(int index) const { return model_.ButtonOn.at(std::size_t(index)) != 0; }

    MelodyFile melody() const
    {
        return {model_.SlotChoice, lesson_.options(), names_.melody(), &lesson_.plan()};
    }
    // The melody file's bytes (UTF-8 text).
    std::string melodyText() const { return melodyBytes(melody()); }
    // Opens a melody file's text: "" when it was taken, else why not (in
    // Japanese); a refused file leaves the melody as it was. A melody taken
    // starts afresh: no edit before it can be taken back.
    std::string openMelody(const std::string &text) { return take(parseMelodyBytes(text)); }
    // The melody on screen is now the one the file named `fileName` holds
    // ("" for none, as a link's melody): opened from it or saved to it.
    void keepMelody(const std::string &fileName) { unsaved_.keep(melody(), fileName); }
    // Whether the melody has unsaved changes, as UnsavedState tells them.
    bool modified() const { return unsaved_.isModified(melody()); }
    // The page's title, as the desktop's window title is made.
    std::string windowTitle() const { return unsaved_.title(melody()); }
    // The name given with the last keepMelody; "" before any.
    std::string keptFileName() const { return unsaved_.fileName(); }
    // The fragment of the melody's link (without '#'), the pupil's name in
    // it when `pupil` ({grade, group, number, name}) has one; null for none.
    std::string linkFragment(val pupil) const
    {
        MelodyFile file = melody();
        // Only the names asked for: the melody's own stay out otherwise.
        file.pupil = pupil.isNull() || pupil.isUndefined() ? PupilName{} : PupilFrom(pupil);
        return melodyLinkFragment(file, !file.pupil.empty());
    }
    // Opens a link's melody (a fragment, or a whole link) as openMelody opens
    // a file: "" when it was taken, else why not; a refused link changes
    // nothing.
    std::string openLink(const std::string &text) { return take(parseMelodyLink(text)); }
    // Who uses this device ({grade, group, number, name}, as the page keeps
    // it): false, changing nothing, when a part is no text a melody file
    // may carry. The melody follows it as MelodyPupil says.
    bool setDevicePupil(val entry) { return names_.setDevice(PupilFrom(entry)); }
    val devicePupil() const { return PupilValue(names_.device()); }
    // The names the melody carries, as its file will.
    val pupil() const { return PupilValue(names_.melody()); }
    // The MIDI file, its track named `name` (UTF-8; none when empty).
    val midiFile(const std::string &name) const { return Bytes(standardMidiFile(melody(), name)); }
    // The phrase's messages for an offline render: [ms, bytes] pairs.
    val phraseEvents() const
    {
        val list = val::array();
        for (const TimedMessage &event :
             onkai::phraseEvents(model_.SlotChoice, lesson_.options(), lesson_.plan())) {
            val pair = val::array();
            pair.call<void>("push", event.ms, MessageBytes(event.message));
            list.call<void>("push", pair);
        }
        return list;
    }
    int phraseLengthMs() const { return onkai::phraseLengthMs(lesson_.options(), lesson_.plan()); }
    void drawOn(val surface) const
    {
        PageSurface page(std::move(surface));
        onkai::DrawScore(model_, LeftEdge, page, lesson_.options().scale, lesson_.plan());
    }

    // LessonView
    void setGridPicture(int index, int row, bool chosen) override
    {
        view_.call<void>("setGridPicture", index, row, chosen);
    }
    void DrawScore() override
    {
        PageSurface page(surface_);
        onkai::DrawScore(model_, LeftEdge, page, lesson_.options().scale, lesson_.plan());
    }
    void clearScore() override { surface_.call<void>("clear"); }

private:
    // Takes a melody read from a file or a link: "" when it was taken, else
    // why not; a refused one changes nothing.
    std::string take(const MelodyParse &parsed)
    {
        if (!parsed.melody)
            return onkai::text(*parsed.refusal, Language::Japanese);
        lesson_.applyOptions(parsed.melody->options, false);
        lesson_.setMelody(parsed.melody->choices);
        names_.melodyTaken(parsed.melody->pupil);
        undo_.clear();
        return {};
    }

    static int LeftEdge(int slot) { return layout::kSlotX.at(std::size_t(slot)); }

    val view_;
    val surface_;
    const EventLesson *eventsPtr_ = nullptr;
    MelodyModel model_;
    PageOut out_;
    LessonClock clock_;
    NoPump pump_;
    Module1 sound_;
    Lesson lesson_;
    EventLesson events_;
    UndoSteps undo_;
    UnsavedState unsaved_;
    MelodyPupil names_;
    // The slots each waiting pick began with, the innermost last.
    std::vector<UndoSteps::Slots> pickBefore_;
};

// One melody file read on its own, for the class view: its melody or why it
// was refused, and what the view shows and writes of it. Holds no lesson and
// sends nothing; playback goes through a WebLesson given its text().
class ClassMelody {
public:
    explicit ClassMelody(const std::string &text) : ClassMelody(parseMelodyBytes(text)) {}
    explicit ClassMelody(MelodyFile melody) : melody_(std::move(melody)) {}
    // A link's melody (a fragment, or a whole link), with its name if it has
    // one; refused as parseMelodyLink refuses it.
    static ClassMelody FromLink(const std::string &text)
    {
        return ClassMelody(parseMelodyLink(text));
    }

    // "" when the file was read, else the reason (Japanese). A refused file's
    // melody is empty and its options the defaults.
    std::string error() const { return error_; }
    val options() const
    {
        val options = val::object();
        options.set("scale", int(melody_.options.scale));
        options.set("instrument", int(melody_.options.instrument));
        options.set("quarterMs", melody_.options.quarterMs);
        return options;
    }
    // Who made it, as the file says: every part "" where it says nothing.
    val pupil() const { return PupilValue(melody_.pupil); }
    val slotChoices() const { return val::array(melody_.choices.begin(), melody_.choices.end()); }
    // The melody file's bytes as this program writes them (UTF-8 text).
    std::string text() const { return melodyBytes(melody_); }
    val midiFile(const std::string &name) const { return Bytes(standardMidiFile(melody_, name)); }
    void drawOn(val surface) const
    {
        MelodyModel model;
        model.SlotChoice = melody_.choices;
        fillPitchOffsets(model, melody_.options.scale);
        PageSurface page(std::move(surface));
        onkai::DrawScore(model, LeftEdge, page, melody_.options.scale, *melody_.lesson);
    }
    // Where slot `slot`'s note head stands on the staff, in staff units:
    // {x, y}, y as for the row chosen, or null y for a slot without a choice.
    val noteAt(int slot) const
    {
        val at = val::object();
        if (slot < 0 || std::size_t(slot) >= melody_.lesson->pupilSlots.size())
            return val::null();
        at.set("x", staff::SlotAnchorX(LeftEdge(slot), slot, *melody_.lesson) + staff::kHeadDx);
        const int choice = melody_.choices.at(std::size_t(slot));
        at.set("y", choice == 0
                        ? val::null()
                        : val(staff::StaffY(melody_.options.scale, choice) + staff::kStemFootDy));
        return at;
    }
    // The phrase's steps as ４小節再生 plays them at this melody's tempo:
    // [{slot (-1 for a printed note or a rest), ms from the phrase's start}].
    val phraseSteps() const
    {
        val steps = val::array();
        int ms = 0;
        for (const PhraseStep &step : kPhrase) {
            val entry = val::object();
            entry.set("slot", step.slot);
            entry.set("ms", ms);
            steps.call<void>("push", entry);
            ms += stepMs(step, melody_.options.quarterMs);
        }
        return steps;
    }
    int phraseLengthMs() const { return onkai::phraseLengthMs(melody_.options); }
    // The fragment of this melody's link (without '#'), with a pupil's name
    // only when `pupil` ({grade, group, number, name}) gives one, as
    // WebLesson::linkFragment.
    std::string linkFragment(val pupil) const
    {
        MelodyFile file = melody_;
        file.pupil = PupilFrom(pupil);
        return melodyLinkFragment(file, !file.pupil.empty());
    }
    // This melody's bars 1 and 2 with `closing`'s bars 3 and 4 (joinPair).
    ClassMelody pairWith(const ClassMelody &closing) const
    {
        return ClassMelody(joinPair(melody_, closing.melody_));
    }

private:
    explicit ClassMelody(MelodyParse parsed)
    {
        if (parsed.melody)
            melody_ = std::move(*parsed.melody);
        else
            error_ = onkai::text(*parsed.refusal, Language::Japanese);
    }
    static int LeftEdge(int slot) { return layout::kSlotX.at(std::size_t(slot)); }

    MelodyFile melody_;
    std::string error_;
};

namespace {

// A WAV file from the two channels an offline render gave, at the desktop
// export's level.
val WavFile(val left, val right, double rate)
{
    std::vector<float> l = emscripten::convertJSArrayToNumberVector<float>(left);
    std::vector<float> r = emscripten::convertJSArrayToNumberVector<float>(right);
    normalizePeak(l, r);
    return Bytes(wavFileBytes(l, r, int(rate)));
}

// Where an entry of a table of the lesson's options stands in it.
template <typename Table, typename Id>
int IndexIn(const Table &table, Id id)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id == id)
            return int(i);
    }
    return 0;
}

// A link read: {melody: {slots, scale, instrument, quarterMs (the scale and
// instrument as indexes into the core's tables), pupil: {grade, group,
// number, name}, text (the melody file's text)}, error: ''}, or {melody:
// null, error (Japanese), errorInEnglish}.
val MelodyFromLink(const std::string &text)
{
    const MelodyParse parsed = parseMelodyLink(text);
    val result = val::object();
    if (!parsed.melody) {
        result.set("error", onkai::text(*parsed.refusal, Language::Japanese));
        result.set("errorInEnglish", onkai::text(*parsed.refusal, Language::English));
        result.set("melody", val::null());
        return result;
    }
    result.set("error", std::string());
    result.set("errorInEnglish", std::string());
    const MelodyFile &file = *parsed.melody;
    val melody = val::object();
    melody.set("slots", val::array(file.choices.begin(), file.choices.end()));
    melody.set("scale", IndexIn(kScales, file.options.scale));
    melody.set("instrument", IndexIn(kInstruments, file.options.instrument));
    melody.set("quarterMs", file.options.quarterMs);
    melody.set("pupil", PupilValue(file.pupil));
    melody.set("text", melodyBytes(file));
    result.set("melody", melody);
    return result;
}

// The QR code of `text` (its UTF-8 bytes): {version, size, modules (a
// Uint8Array of size × size, rows from the top, 1 dark)}, or null when it is
// too long for one.
val QrCodeOf(const std::string &text)
{
    const std::optional<QrCode> code = encodeQr(text);
    if (!code)
        return val::null();
    std::string modules(code->modules.size(), '\0');
    for (std::size_t i = 0; i < modules.size(); ++i)
        modules[i] = code->modules[i] ? 1 : 0;
    val result = val::object();
    result.set("version", code->version);
    result.set("size", code->size);
    result.set("modules", Bytes(modules));
    return result;
}

std::string MelodyFileBaseOf(val pupil, const std::string &fileBase)
{
    return melodyFileBase(PupilFrom(pupil), fileBase);
}

std::string OfferedMelodyBaseOf(val pupil, const std::string &keptFileName)
{
    return offeredMelodyBase(PupilFrom(pupil), keptFileName);
}

// The export's download name for the form of `suffix`; empty for a suffix
// that names no form.
std::string ExportFileNameOf(const std::string &keptFileName, const std::string &suffix)
{
    const std::optional<ExportKind> kind = exportKindOfSuffix(suffix);
    return kind ? exportFileName(keptFileName, *kind) : std::string();
}

std::string ExportFileBaseOf(const std::string &keptFileName)
{
    return exportFileBase(keptFileName);
}

std::string MelodyFileNameOf(const std::string &base)
{
    return melodyFileName(base);
}

std::string TypedMelodyFileNameOf(const std::string &typed)
{
    return typedMelodyFileName(typed);
}

bool IsPupilNameOf(val pupil)
{
    return isPupilName(PupilFrom(pupil));
}

// The printed sheet's lesson line for the options as the page keeps them
// (the scale and instrument as their enum values).
std::string LessonLineOf(int scale, int instrument, int quarterMs)
{
    return sheet::lessonLine({ScaleId(scale), InstrumentId(instrument), quarterMs});
}

std::string GridButtonNameOf(int index, bool chosen, int scale)
{
    return gridButtonName(index, chosen, ScaleId(scale));
}

}  // namespace

}  // namespace onkai

EMSCRIPTEN_BINDINGS(onkai)
{
    using namespace onkai;
    emscripten::class_<WebLesson>("WebLesson")
        .constructor<val, val>()
        .function("click", &WebLesson::click)
        .function("play", &WebLesson::play)
        .function("reset", &WebLesson::reset)
        .function("exit", &WebLesson::exit)
        .function("undo", &WebLesson::undo)
        .function("advance", &WebLesson::advance)
        .function("nextDueMs", &WebLesson::nextDueMs)
        .function("depth", &WebLesson::depth)
        .function("ended", &WebLesson::ended)
        .function("applyOptions", &WebLesson::applyOptions)
        .function("options", &WebLesson::options)
        .function("slotChoices", &WebLesson::slotChoices)
        .function("buttonOn", &WebLesson::buttonOn)
        .function("melodyText", &WebLesson::melodyText)
        .function("openMelody", &WebLesson::openMelody)
        .function("keepMelody", &WebLesson::keepMelody)
        .function("modified", &WebLesson::modified)
        .function("windowTitle", &WebLesson::windowTitle)
        .function("keptFileName", &WebLesson::keptFileName)
        .function("linkFragment", &WebLesson::linkFragment)
        .function("openLink", &WebLesson::openLink)
        .function("setDevicePupil", &WebLesson::setDevicePupil)
        .function("devicePupil", &WebLesson::devicePupil)
        .function("pupil", &WebLesson::pupil)
        .function("midiFile", &WebLesson::midiFile)
        .function("phraseEvents", &WebLesson::phraseEvents)
        .function("phraseLengthMs", &WebLesson::phraseLengthMs)
        .function("drawOn", &WebLesson::drawOn);
    emscripten::class_<ClassMelody>("ClassMelody")
        .constructor<std::string>()
        .function("error", &ClassMelody::error)
        .function("options", &ClassMelody::options)
        .function("pupil", &ClassMelody::pupil)
        .function("slotChoices", &ClassMelody::slotChoices)
        .function("text", &ClassMelody::text)
        .function("midiFile", &ClassMelody::midiFile)
        .function("drawOn", &ClassMelody::drawOn)
        .function("noteAt", &ClassMelody::noteAt)
        .function("phraseSteps", &ClassMelody::phraseSteps)
        .function("phraseLengthMs", &ClassMelody::phraseLengthMs)
        .function("pairWith", &ClassMelody::pairWith)
        .function("linkFragment", &ClassMelody::linkFragment)
        .class_function("fromLink", &ClassMelody::FromLink);
    emscripten::function("wavFile", &WavFile);
    emscripten::function("gridButtonName", &GridButtonNameOf);
    emscripten::function("lessonLine", &LessonLineOf);
    emscripten::function("melodyFromLink", &MelodyFromLink);
    emscripten::function("qrCode", &QrCodeOf);
    emscripten::function("melodyFileBase", &MelodyFileBaseOf);
    emscripten::function("isPupilName", &IsPupilNameOf);
    emscripten::function("offeredMelodyBase", &OfferedMelodyBaseOf);
    emscripten::function("exportFileName", &ExportFileNameOf);
    emscripten::function("exportFileBase", &ExportFileBaseOf);
    emscripten::function("melodyFileName", &MelodyFileNameOf);
    emscripten::function("typedMelodyFileName", &TypedMelodyFileNameOf);
    emscripten::constant("kTwoBarSteps", kDesignedLesson.twoBarSteps);
    emscripten::constant("kFourBarSteps", kDesignedLesson.fourBarSteps);
}
