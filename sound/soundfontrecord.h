// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace onkai {

// The soundfonts that loaded in full before, kept in a small text file (the
// user's cache folder, normally): each with the size, modification time and
// file number it had then and the FluidSynth version that loaded it. A
// soundfont that is still the same file, loaded by the same FluidSynth, will
// load again; the program then need not wait for that before its window.
//
// A record with an empty file name remembers nothing. Reading and writing
// are best effort: a missing, unreadable or unwritable file only means that
// soundfonts are loaded in full before they count. Writes replace the file
// whole, so two programs at once leave one of their records, never a torn one.
class SoundfontRecord {
public:
    SoundfontRecord(QString file, QString loaderVersion);

    bool loadedBefore(const QString &soundfont) const;
    void remember(const QString &soundfont) const;
    void forget(const QString &soundfont) const;

private:
    // The line that stands for the soundfont as it is now; empty if it
    // cannot be looked at.
    QString lineFor(const QString &soundfont) const;
    // Every line kept but those about `soundfont`, then `line` if not empty.
    void rewrite(const QString &soundfont, const QString &line) const;

    QString file_;
    QString loaderVersion_;
};

}  // namespace onkai
