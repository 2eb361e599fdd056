// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "picturemaker.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <functional>
#include <vector>

#include "picturetables.h"
#include "staffdrawing.h"

namespace onkai {

namespace {

const QString kSignFamily = QStringLiteral("IPAPGothic");  // a proportional Japanese Gothic
// The signs' outlines are taken at a large size, unhinted, and scaled down.
constexpr int kSignDesignPx = 200;
// The weight of the font's own strokes, as a fraction of its pixel size; the
// outline is widened by a pen so the strokes come to rowpicture::kStrokePx.
constexpr double kSignStemPerPx = 0.075;

QRectF area(const PixelBox &box)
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

void fillRect(QPainter &painter, const QRectF &rect, QRgb colour)
{
    QPainterPath path;
    path.addRect(rect);
    painter.fillPath(path, QColor(colour));
}

}  // namespace

std::optional<PictureMaker> PictureMaker::create(QString *error)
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
    const QString text = QString::fromUtf16(rowOf(scaleId, row).sign);
    const QRectF box = area(rowpicture::signBox(scaleId, row));
    struct Part {
        QPainterPath path;
        double pen;
    };
    // The glyphs of `part` placed in `area`. Scale s and widening pen p are
    // such that the font's stems (stem * s) plus the pen come to `stroke`,
    // and the ink (s * glyph + p) fills the area along its tighter axis:
    // s = (area - stroke) / (glyph - stem). A condensed part fills the
    // area's height and is narrowed across to fit, as half-width katakana
    // are, though never below kMinCondensed of its height's scale; its pen is
    // set by the mean of the two scales, so that its upright and its level
    // strokes are about as wide as the others' on average.
    const auto fitted = [&](const QString &part, const QRectF &area, bool condensed,
                            double stroke) {
        QPainterPath glyph;
        glyph.addText(0, 0, signFont_, part);
        const QRectF glyphBounds = glyph.boundingRect();
        const double stem = kSignStemPerPx * kSignDesignPx;
        const double across = (area.width() - stroke) / (glyphBounds.width() - stem);
        const double down = (area.height() - stroke) / (glyphBounds.height() - stem);
        const double s = std::min(across, down);
        const double sy = condensed ? std::min(down, s / rowpicture::kMinCondensed) : s;
        QTransform place;
        place.translate(area.center().x(), area.center().y());
        place.scale(s, sy);
        place.translate(-glyphBounds.center().x(), -glyphBounds.center().y());
        return Part{place.map(glyph), std::max(0.0, stroke - stem * (s + sy) / 2)};
    };

    std::vector<Part> parts;
    if (!rowpicture::isWideSign(scaleId, row)) {
        parts.push_back(fitted(text, box, false, rowpicture::kStrokePx));
    } else {
        // The katakana at full height on the left, the sharp or flat smaller
        // at the upper right, as it is written after a note name.
        const bool accidental = accidentalOf(rowOf(scaleId, row)) != Accidental::None;
        const double signWidth = accidental ? rowpicture::kAccidentalSize.width() : 0;
        const QRectF kanaArea(box.left(), box.top(), box.width() - signWidth, box.height());
        parts.push_back(
            fitted(accidental ? text.chopped(1) : text, kanaArea, true, rowpicture::kStrokePx));
        if (accidental) {
            const QRectF signArea(QPointF(kanaArea.right(), box.top()),
                                  QSizeF(rowpicture::kAccidentalSize));
            parts.push_back(
                fitted(text.right(1), signArea, false, rowpicture::kAccidentalStrokePx));
        }
    }

    return Render(rowpicture::kSize, scale, [&](QPainter &painter) {
        if (rowpicture::hasBar(scaleId, row))
            fillRect(painter, area(rowpicture::barOf(scaleId, row)), kInkColour);
        for (const Part &part : parts) {
            painter.fillPath(part.path, QColor(kInkColour));
            if (part.pen > 0) {
                painter.strokePath(part.path, QPen(QColor(kInkColour), part.pen, Qt::SolidLine,
                                                   Qt::RoundCap, Qt::RoundJoin));
            }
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
        fillRect(painter, QRectF(QPointF(0, 0), kSize), kGroundColour);
        QPainterPath path;
        path.addPolygon(triangle);
        path.closeSubpath();
        painter.fillPath(path, QColor(kTriangleColour));
    });
}

QImage PictureMaker::staffPicture(int scale) const
{
    return Render(staffpicture::kSize, scale, paintStaffPicture);
}

}  // namespace onkai
