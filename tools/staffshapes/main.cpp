// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// onkai-staffshapes: writes the outlines of the staff picture's signs (the
// treble clef, the quarter rest, the digit 4 and the note head) as the core's
// path segments, each in its design frame with its bounding box.
//
//   onkai-staffshapes FILE
//
// The outlines are made here with Qt's path unions from the signs' pen
// strokes (musicshapes.cpp), so that the core holds them as plain numbers.
// Every number is written so that it reads back as the same double. Exits
// non-zero, with a message on stderr, when FILE cannot be written.

#include <QFile>
#include <QPainterPath>
#include <QRectF>
#include <QTextStream>
#include <cstdio>
#include <string>

#include "musicshapes.h"

namespace {

// The shortest text that reads back as exactly `v`.
std::string exact(double v)
{
    for (int digits = 1; digits <= 17; ++digits) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v)
            return text;
    }
    return {};
}

std::string point(double x, double y)
{
    return "{" + exact(x) + ", " + exact(y) + "}";
}

// `path` as the definition of the core's outline `name`.
std::string outline(const char *name, const QPainterPath &path)
{
    const char *rule = path.fillRule() == Qt::OddEvenFill ? "EvenOdd" : "NonZero";
    const std::string segments = std::string("k") + name + "Segments";
    std::string out = "constexpr PathSegment " + segments + "[] = {\n";
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                out += "    {M, " + point(e.x, e.y) + "},\n";
                break;
            case QPainterPath::LineToElement:
                out += "    {L, " + point(e.x, e.y) + "},\n";
                break;
            case QPainterPath::CurveToElement: {
                const QPainterPath::Element c2 = path.elementAt(i + 1);
                const QPainterPath::Element end = path.elementAt(i + 2);
                out += "    {C, " + point(end.x, end.y) + ", " + point(e.x, e.y) + ", " +
                       point(c2.x, c2.y) + "},\n";
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    const QRectF box = path.boundingRect();
    out += "};\n\n}  // namespace\n\nconst ShapeOutline k" + std::string(name) +
           " = {\n    FillRule::" + rule + ", " + segments + ",\n    {" + exact(box.x()) + ", " +
           exact(box.y()) + ", " + exact(box.width()) + ", " + exact(box.height()) +
           "}};\n\nnamespace {\n\n";
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: onkai-staffshapes FILE\n");
        return 2;
    }
    std::string text =
        "// SPDX-FileCopyrightText: 2026 onkai developers\n"
        "// SPDX-License-Identifier: MIT\n"
        "// Written by tools/staffshapes (the staffshapes target) from the signs' pen\n"
        "// strokes; do not edit.\n"
        "// clang-format off\n"
        "#include \"staffink.h\"\n\n"
        "namespace onkai::staffshapes {\n\n"
        "namespace {\n\n"
        "constexpr auto M = PathSegment::Kind::MoveTo;\n"
        "constexpr auto L = PathSegment::Kind::LineTo;\n"
        "constexpr auto C = PathSegment::Kind::CubicTo;\n\n";
    text += outline("TrebleClef", onkai::trebleClefOutline());
    text += outline("QuarterRest", onkai::quarterRestOutline());
    text += outline("DigitFour", onkai::digitFourOutline());
    text += outline("NoteHead", onkai::noteHeadOutline());
    text += "}  // namespace\n\n}  // namespace onkai::staffshapes\n";

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.flush()) {
        std::fprintf(stderr, "onkai-staffshapes: cannot write %s: %s\n", argv[1],
                     qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
