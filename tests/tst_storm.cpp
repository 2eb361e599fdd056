// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Click storms: random grid clicks, play clicks and resets nested inside one
// another's waits, with the model, the sound and what is shown checked each
// time every handler has returned.
#include "builtinpictures.h"
#include "drawscore.h"
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "qtgeometry.h"
#include "staffcanvas.h"
#include "storm.h"

#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

// Lesson storms use seeds 1 to 1000 and window storms 1000001 to 1000050, so no seed in a failure
// report belongs to both tests.
constexpr int kLessonSequences = 1000;
constexpr quint32 kLessonFirstSeed = 1;
constexpr int kWindowSequences = 50;
constexpr quint32 kWindowFirstSeed = 1'000'001;
constexpr int kWindowPassMs = 1;  // FormFixture's clock moves 1 ms per pass
// Caps how many failing sequences are described. Failures past the fifth go unlisted, but the test
// still fails because the list is not empty.
constexpr qsizetype kReportedFailures = 5;

// QImage equality also depends on the pixel format, so both sides of a comparison go through this
// one format first. It has no alpha channel.
QImage Rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

QString Describe(const StormResult &result)
{
    // The problems are inserted last, so a percent sign inside their text can't be taken for one
    // of the placeholders.
    return QStringLiteral("seed %1 (%2 calls, depth %3): %4")
        .arg(result.seed)
        .arg(result.calls)
        .arg(result.maxDepth)
        .arg(result.problems.join(QStringLiteral("; ")));
}

// The real window over the fixture's recording output and fake clock, driven
// by real mouse clicks on its buttons.
struct WindowStorm {
    WindowStorm()
    {
        const QString dir = FormFixture::DefaultPictureDir();
        for (int row = 0; row < kRowCount; ++row) {
            normal[size_t(row)] =
                Rgb(QImage(dir + "/" + toQString(runtimePictureName(row, false)), "JPG"));
            chosen[size_t(row)] =
                Rgb(QImage(dir + "/" + toQString(runtimePictureName(row, true)), "JPG"));
            // The built-in pictures are drawn for a given pixel ratio, so they must be made with
            // the window's own ratio or they would not match what its buttons show.
            builtin[size_t(row)] = Rgb(rowPicture(row, f.window.devicePixelRatioF()));
        }
        f.window.Load();
        f.window.show();
    }

    // Only a grid action uses its index; the other kinds each have a single button. The switch has
    // no default, so the compiler can warn when a new kind is left out.
    FaceButton *ButtonFor(const StormAction &action) const
    {
        switch (action.kind) {
            case StormAction::Kind::Grid:
                return Command4(f.window, action.index);
            case StormAction::Kind::TwoBars:
                return Command2(f.window);
            case StormAction::Kind::FourBars:
                return Command3(f.window);
            case StormAction::Kind::Reset:
                return Command1(f.window);
        }
        return nullptr;
    }

    // Each button shows the file picture its flag calls for (or, never set,
    // its built-in one), and the staff shows exactly the model's melody.
    QStringList check()
    {
        QStringList problems;
        const MelodyModel &model = f.window.model();
        for (int i = 0; i < kGridButtonCount; ++i) {
            const QImage shown = Rgb(Command4(f.window, i)->picture().toImage());
            // The pictures differ by row and not by column, so the row alone picks the expected
            // one.
            const auto row = size_t(rowOfIndex(i));
            // A lit button must show the chosen picture of its row. An unlit one may show either
            // the file picture or the built-in one, since a button that was never set still has
            // the latter.
            const bool ok = model.ButtonOn[size_t(i)] != 0
                                ? shown == chosen[row]
                                : shown == normal[row] || shown == builtin[row];
            if (!ok)
                problems << QStringLiteral("button %1 does not show the picture of ButtonOn %2")
                                .arg(i)
                                .arg(model.ButtonOn[size_t(i)]);
        }
        // The expected staff starts from an empty picture at the window's ratio and is drawn once
        // from the model. A note left over from an earlier pick therefore differs just as a
        // missing one does.
        StaffCanvas expected(staffPicture(f.window.devicePixelRatioF()));
        onkai::DrawScore(
            model, [this](int slot) { return Command4(f.window, gridIndex(slot, 0))->x(); },
            expected);
        if (expected.image() != f.window.staff().image())
            problems << QStringLiteral("the staff does not show the model's melody");
        // ButtonFor never returns the exit button, so no click of the storm may end the program.
        if (f.ended != 0)
            problems << QStringLiteral("the program was ended");
        return problems;
    }

    FormFixture f;
    std::array<QImage, kRowCount> normal, chosen, builtin;
};

// Plays one seeded sequence on a fresh window and gathers its outcome. Each failed check adds one
// to the violations, and so does each out-of-range error the storm counted.
StormResult RunWindowStorm(quint32 seed, const StormLimits &limits)
{
    WindowStorm w;
    SettledChecks checks(w.f.window.model(), w.f.sound, w.f.out);
    Storm storm(seed, limits, kWindowPassMs);
    // Every pass of the pump gives the storm a turn, which is how it can click again while an
    // earlier click's handler is still waiting.
    w.f.pump.onPass = [&storm] { storm.Pass(); };

    StormResult result;
    result.seed = seed;
    storm.Run(
        [&w](const StormAction &action) { QTest::mouseClick(w.ButtonFor(action), Qt::LeftButton); },
        [&] {
            const QStringList found = checks.check() + w.check();
            result.violations += int(found.size());
            result.problems += found;
        });
    // The callback refers to the storm, which is destroyed before the window and its pump because
    // it was declared later.
    w.f.pump.onPass = nullptr;
    result.violations += storm.outOfRange();
    result.problems += storm.outOfRangeWhat();
    result.calls = storm.calls();
    result.nested = storm.nested();
    result.maxDepth = storm.maxDepth();
    result.callsByKind = storm.callsByKind();
    return result;
}

// Sums up a run of sequences: the first failing ones, and how stormy they were.
struct Sweep {
    QStringList failures;
    int deepest = 0;
    int nested = 0;
    int nestedSequences = 0;
    std::array<int, kStormKinds> callsByKind{};

    // Depth is kept as a maximum and the rest as sums. Three sequences with 0, 4 and 1 nested
    // calls give 5 nested calls in 2 nested sequences.
    void Add(const StormResult &result)
    {
        if (result.violations != 0 && failures.size() < kReportedFailures)
            failures << Describe(result);
        deepest = std::max(deepest, result.maxDepth);
        nested += result.nested;
        nestedSequences += result.nested > 0 ? 1 : 0;
        for (size_t k = 0; k < callsByKind.size(); ++k)
            callsByKind[k] += result.callsByKind[k];
    }
};

}  // namespace

// The first test breaks a state on purpose to show that the checks notice it. Without that, an
// empty failure list from the two storm tests would prove little.
class TestStorm : public QObject {
    Q_OBJECT

private slots:
    void checksCatchBrokenStates_data();
    void checksCatchBrokenStates();
    void lessonStorms();
    void windowStorms();
};

void TestStorm::checksCatchBrokenStates_data()
{
    // The first column selects the branch that does the damage, and the second is text that must
    // appear among the problems. A name without a branch damages nothing, so its row fails.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("said");
    QTest::newRow("two lit buttons in a column") << "two lit"
                                                 << "slot 3 has 2 lit buttons";
    QTest::newRow("choice without its lit button") << "stale choice"
                                                   << "slot 5: SlotChoice 2";
    QTest::newRow("row out of range") << "row"
                                      << "CurrentRow 6 out of range";
    QTest::newRow("key left sounding") << "held key"
                                       << "key 69 was left sounding";
    QTest::newRow("staff not redrawn") << "staff"
                                       << "the staff does not show";
    QTest::newRow("handler threw out_of_range") << "throw"
                                                << "threw out_of_range";
}

void TestStorm::checksCatchBrokenStates()
{
    QFETCH(QString, breakage);
    QFETCH(QString, said);
    LessonRig rig(1);
    MelodyModel &model = rig.model;
    SettledChecks &checks = rig.checks;
    StormView &view = rig.view;
    // Button 20 is in slot 3, so that slot has one lit button before the damage. The "two lit" and
    // "staff" rows rely on this.
    rig.lesson.gridClick(20);
    // The state must pass every check first, so that whatever is found later comes from the
    // damage.
    QCOMPARE(checks.check() + view.check(), QStringList{});

    // A single top-level call applies the damage once.
    StormLimits oneCall;
    oneCall.topLevelCalls = 1;
    Storm storm(1, oneCall, 1);
    // The damage runs as a storm action so that the exception from the "throw" row, an index one
    // past the last slot, is caught and recorded by the storm. The settled callback is empty
    // because the checks run after the storm.
    storm.Run(
        [&](const StormAction &) {
            if (breakage == "two lit")
                model.ButtonOn[size_t(gridIndex(3, 4))] = 1;
            else if (breakage == "stale choice")
                model.SlotChoice[5] = 2;
            else if (breakage == "row")
                model.CurrentRow = 6;
            else if (breakage == "held key")
                rig.out.sendShort(rig.sound.MidiOutHandle(), soundingMessage(9));
            else if (breakage == "staff")
                model.SlotChoice[3] = 5;  // a choice changed without a redraw
            else if (breakage == "throw")
                model.SlotChoice.at(size_t(kSlotCount)) = 1;
        },
        [] {});
    // The expected text only has to be contained, so other problems caused by the same damage do
    // no harm.
    const QStringList found = checks.check() + view.check() + storm.outOfRangeWhat();
    QVERIFY2(found.join('\n').contains(said), qPrintable(found.join('\n')));
}

void TestStorm::lessonStorms()
{
    const StormLimits limits;
    Sweep sweep;
    for (int i = 0; i < kLessonSequences; ++i)
        sweep.Add(RunLessonStorm(kLessonFirstSeed + quint32(i), limits));

    QVERIFY2(sweep.failures.isEmpty(), qPrintable(sweep.failures.join('\n')));
    // The storms were storms: they nested to the depth bound, most sequences
    // nested something, and every kind of handler was called.
    QCOMPARE(sweep.deepest, limits.maxDepth);
    // More than 500 of the 1000 sequences must have nested at least one call.
    QVERIFY2(sweep.nestedSequences > kLessonSequences / 2,
             qPrintable(QString::number(sweep.nestedSequences)));
    for (int calls : sweep.callsByKind)
        QVERIFY(calls > 0);
    qInfo("%d sequences, %d nested calls, deepest %d", kLessonSequences, sweep.nested,
          sweep.deepest);
}

void TestStorm::windowStorms()
{
    const StormLimits limits;
    Sweep sweep;
    for (int i = 0; i < kWindowSequences; ++i)
        sweep.Add(RunWindowStorm(kWindowFirstSeed + quint32(i), limits));

    QVERIFY2(sweep.failures.isEmpty(), qPrintable(sweep.failures.join('\n')));
    // Fifty sequences have fewer chances to reach the full depth bound than a thousand, so a depth
    // of 4 is enough here.
    QVERIFY(sweep.deepest >= 4);
    QVERIFY(sweep.nestedSequences > kWindowSequences / 2);
    for (int calls : sweep.callsByKind)
        QVERIFY(calls > 0);
    qInfo("%d sequences, %d nested calls, deepest %d", kWindowSequences, sweep.nested,
          sweep.deepest);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestStorm)
#include "tst_storm.moc"
