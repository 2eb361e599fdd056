#include "picturemaker.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <functional>

#include "musicshapes.h"
#include "picturetables.h"

namespace onkai {

namespace {

const QString kSignFamily = QStringLiteral("IPAPGothic");  // a proportional Japanese Gothic
// The signs' outlines are taken at a large size, unhinted, and scaled down.
constexpr int kSignDesignPx = 200;
// The weight of the font's own strokes, as a fraction of its pixel size; the
// outline is widened by a pen so the strokes come to rowpicture::kStrokePx.
constexpr double kSignStemPerPx = 0.075;

QRectF Area(const PixelBox &box)
{
    return QRectF(box.x.first, box.y.first, box.x.length(), box.y.length());
}

QImage Render(QSize size, int scale, const std::function<void(QPainter &)> &paint)
{
    QImage image(size * scale, QImage::Format_RGB32);
    image.fill(kPaperColour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    paint(painter);
    return image;
}

void FillRect(QPainter &painter, const QRectF &rect, QRgb colour)
{
    QPainterPath path;
    path.addRect(rect);
    painter.fillPath(path, QColor(colour));
}

QRectF SpanRect(PixelSpan columns, double top, double bottom)
{
    return QRectF(QPointF(columns.first, top), QPointF(columns.last + 1, bottom));
}

}  // namespace

std::optional<PictureMaker> PictureMaker::Create(QString *error)
{
    QFont font(kSignFamily);
    font.setPixelSize(kSignDesignPx);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetricsF metrics(font);
    for (const Scale &scale : kScales) {
        for (const ScaleRow &row : scale.rows) {
            for (const char16_t *c = row.sign; *c != 0; ++c) {
                if (!metrics.inFontUcs4(*c)) {
                    *error = QStringLiteral("font \"%1\" (asked for \"%2\") has no glyph for U+%3")
                                 .arg(QFontInfo(font).family(), kSignFamily)
                                 .arg(static_cast<unsigned>(*c), 4, 16, QLatin1Char('0'));
                    return std::nullopt;
                }
            }
        }
    }
    font.setFamily(QFontInfo(font).family());
    return PictureMaker(font);
}

QImage PictureMaker::rowPicture(int row, int scale) const
{
    return rowPicture(ScaleId::Minyo, row, scale);
}

QImage PictureMaker::rowPicture(ScaleId scaleId, int row, int scale) const
{
    QPainterPath glyph;
    glyph.addText(0, 0, signFont_, QString::fromUtf16(RowOf(scaleId, row).sign));
    const QRectF glyphBounds = glyph.boundingRect();
    const QRectF box = Area(rowpicture::SignBox(scaleId, row));

    // Scale s and widening pen p so that the font's stems (stem * s) plus the
    // pen come to the stroke width, and the ink (s * glyph + p) fills the box
    // along its tighter axis: s = (box - stroke) / (glyph - stem).
    const double stem = kSignStemPerPx * kSignDesignPx;
    const double stroke = rowpicture::kStrokePx;
    const double s = std::min((box.width() - stroke) / (glyphBounds.width() - stem),
                              (box.height() - stroke) / (glyphBounds.height() - stem));
    const double pen = std::max(0.0, stroke - stem * s);

    QTransform place;
    place.translate(box.center().x(), box.center().y());
    place.scale(s, s);
    place.translate(-glyphBounds.center().x(), -glyphBounds.center().y());
    const QPainterPath sign = place.map(glyph);

    return Render(rowpicture::kSize, scale, [&](QPainter &painter) {
        if (rowpicture::HasBar(scaleId, row))
            FillRect(painter, Area(rowpicture::BarOf(scaleId, row)), kInkColour);
        painter.fillPath(sign, QColor(kInkColour));
        if (pen > 0) {
            painter.strokePath(
                sign, QPen(QColor(kInkColour), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    });
}

QImage PictureMaker::playPicture(int scale) const
{
    using namespace playpicture;
    // Vertices on pixel edges, so the left side fills column kLeftX exactly
    // and the tip ends within pixel (kTipX, kTipY).
    const QPolygonF triangle(
        {QPointF(kLeftX, kTopY), QPointF(kLeftX, kBottomY + 1), QPointF(kTipX + 1, kTipY + 0.5)});
    return Render(kSize, scale, [&](QPainter &painter) {
        FillRect(painter, QRectF(QPointF(0, 0), kSize), kGroundColour);
        QPainterPath path;
        path.addPolygon(triangle);
        path.closeSubpath();
        painter.fillPath(path, QColor(kTriangleColour));
    });
}

QImage PictureMaker::staffPicture(int scale) const
{
    using namespace staffpicture;
    const double halfLine = kLineThickness / 2;
    const double staffTop = kLineCentresY.front() - halfLine;
    const double staffBottom = kLineCentresY.back() + halfLine;
    const PixelSpan staffColumns{kLinesFirstX, kFinalThickLine.last};
    const double headCentreY = (kNoteHeadRows.first + kNoteHeadRows.last + 1) / 2.0;

    return Render(kSize, scale, [&](QPainter &painter) {
        for (double centre : kLineCentresY)
            FillRect(painter, SpanRect(staffColumns, centre - halfLine, centre + halfLine),
                     kInkColour);
        for (PixelSpan bar : kBarLines)
            FillRect(painter, SpanRect(bar, staffTop, staffBottom), kInkColour);
        FillRect(painter, SpanRect(kFinalThinLine, staffTop, staffBottom), kInkColour);
        FillRect(painter, SpanRect(kFinalThickLine, staffTop, staffBottom), kInkColour);

        const QColor ink(kInkColour);
        painter.fillPath(FittedInto(TrebleClefOutline(), Area(kTrebleClef)), ink);

        const PixelBox upper{kTimeSignature.x, {kTimeSignature.y.first, kTimeSignatureUpperLastY}};
        const PixelBox lower{kTimeSignature.x, {kTimeSignatureLowerFirstY, kTimeSignature.y.last}};
        painter.fillPath(FittedInto(DigitFourOutline(), Area(upper)), ink);
        painter.fillPath(FittedInto(DigitFourOutline(), Area(lower)), ink);

        for (const PrintedNote &note : kPrintedNotes) {
            painter.fillPath(FittedInto(NoteHeadOutline(), Area({note.head, kNoteHeadRows})), ink);
            FillRect(painter, SpanRect(note.stem, kStemTopY, headCentreY), kInkColour);
        }
        for (PixelSpan rest : kQuarterRests)
            painter.fillPath(FittedInto(QuarterRestOutline(), Area({rest, kQuarterRestRows})), ink);
    });
}

}  // namespace onkai
