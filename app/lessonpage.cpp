// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonpage.h"

#include "builtinpictures.h"
#include "drawscore.h"
#include "fontsubstitutes.h"
#include "layout.h"
#include "melodylink.h"
#include "melodymodel.h"
#include "painterstaff.h"
#include "qrcode.h"
#include "qtgeometry.h"
#include "staffcanvas.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace onkai {

namespace {

// Draws lesson sheets page by page onto a paged device, or into a PDF held in memory.
// paintLessonPages opens the painter and hands each sheet to drawPage, which places title, lesson
// line, staff, writing lines and link code from positions in millimetres, converted by toDevice at
// the device's resolution. Fonts and pens are painter state, so each step sets what it needs
// before drawing, and the helpers that change the transform or hints restore them. The site
// address is shared by all sheets and decides whether a code is printed. staffImage draws the same
// staff as a picture, without a page.
constexpr double kMmPerInch = 25.4;

using page::kCaptionGapMm;
using page::kClassLine;
using page::kDateLine;
using page::kFieldGapMm;
using page::kLessonTextShare;
using page::kLinePenMm;
using page::kTitleTextShare;
using page::WritingPart;

QRectF toDevice(const QRectF &mm, double dpi)
{
    // Device units per millimetre: at 300 dpi, 25.4 mm becomes 300 units.
    const double k = dpi / kMmPerInch;
    return {mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k};
}

double toDevice(double mm, double dpi)
{
    return mm * dpi / kMmPerInch;
}

QFont pageFont(double heightPx, bool gothic)
{
    QFont font(QString::fromUtf16(gothic ? layout::kGothicFace : layout::kMinchoFace));
    // The size is set in device pixels, so text keeps its proportion to the page at any
    // resolution. Qt rejects a pixel size of zero or less, hence the floor of 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(heightPx))));
    return font;
}

void drawStaff(QPainter &painter, const QRectF &place, const MelodyFile &melody)
{
    painter.save();
    painter.translate(place.topLeft());
    // With the translation made first, the picture's origin lands on the top left of `place`.
    // Width and height scale separately, so the staff fills `place` even where the proportions
    // differ.
    painter.scale(place.width() / staffpicture::kSize.width(),
                  place.height() / staffpicture::kSize.height());
    PainterStaff surface(painter);
    MelodyModel model;
    model.SlotChoice = melody.choices;
    // The window reads each slot's left edge from its top grid button, which
    // stands at its designed place.
    DrawScore(
        model, [](int slot) { return layout::kSlotX.at(static_cast<size_t>(slot)); }, surface,
        melody.options.scale);
    painter.restore();
}

// Draws `parts` from the left margin along the baseline `baselineMm`; the
// i-th blank shows fills[i] on it where that is given and not empty: in the
// middle of a short blank, from the start of one that runs to the margin.
template <size_t N>
void drawWritingLine(QPainter &painter, double dpi, double baselineMm,
                     const std::array<WritingPart, N> &parts, const QStringList &fills = {})
{
    // Counts blanks only, not captions, so fills[0] belongs to the first blank wherever it stands
    // in `parts`.
    qsizetype blank = 0;
    // Captions and fills are measured with the painter's current font, so the caller must set it
    // beforehand.
    const QFontMetricsF metrics(painter.font());
    const double baseline = toDevice(baselineMm, dpi);
    const double rightEdge = toDevice(page::kMarginMm + page::kTextWidthMm, dpi);
    double x = toDevice(page::kMarginMm, dpi);
    for (size_t i = 0; i < N; ++i) {
        const WritingPart &part = parts.at(i);
        if (i > 0) {
            // A caption and its blank stand close together; two neighbouring captions get the
            // wider field gap.
            const bool besideBlank = part.caption == nullptr || parts.at(i - 1).caption == nullptr;
            x += toDevice(besideBlank ? kCaptionGapMm : kFieldGapMm, dpi);
        }
        if (part.caption) {
            const QString caption = QString::fromUtf8(part.caption);
            painter.drawText(QPointF(x, baseline), caption);
            x += metrics.horizontalAdvance(caption);
        } else {
            // A blank without a positive length runs to the right margin, so only the last part of
            // a line can sensibly be one.
            const double end = part.blankMm > 0 ? x + toDevice(part.blankMm, dpi) : rightEdge;
            painter.drawLine(QPointF(x, baseline), QPointF(end, baseline));
            // value() gives an empty string past the end of the list, so a line with fewer fills,
            // or none, keeps its remaining blanks empty.
            const QString fill = fills.value(blank++);
            if (!fill.isEmpty()) {
                const double fillBaseline = baseline - toDevice(page::kFillAboveLineMm, dpi);
                const double width = metrics.horizontalAdvance(fill);
                // Centres the fill but never starts it left of the blank: from 100 to 200, a fill
                // 40 wide starts at 130, while one 140 wide would start at 80 and is held at 100,
                // running over on the right.
                const double start = part.blankMm > 0 ? std::max(x, (x + end - width) / 2)
                                                      : x + toDevice(kCaptionGapMm, dpi);
                painter.drawText(QPointF(start, fillBaseline), fill);
            }
            x = end;
        }
    }
}

// The one stored site address, created on first use and shared by the setter, the getter and every
// page.
QString &siteOfSheets()
{
    static QString site;
    return site;
}

// The QR code of `link` filling `place`, its light margin included.
void drawLinkCode(QPainter &painter, const QRectF &place, const QString &link)
{
    const std::optional<QrCode> code = encodeQr(link.toStdString());
    // Text that cannot be encoded leaves the place untouched, without even the white ground.
    if (!code)
        return;
    // The light margin counts on both sides, so code and margin together span the width of
    // `place`. Height is not consulted: `place` is expected to be square.
    const double module = place.width() / (code->size + 2 * kQrQuietModules);
    QPainterPath dark;
    for (int y = 0; y < code->size; ++y) {
        for (int x = 0; x < code->size; ++x) {
            if (code->dark(x, y))
                dark.addRect(place.x() + (x + kQrQuietModules) * module,
                             place.y() + (y + kQrQuietModules) * module, module, module);
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(place, Qt::white);
    // Joining the modules into one outline, filled without antialiasing, keeps thin light seams
    // from showing between neighbouring dark squares.
    painter.fillPath(dark.simplified(), Qt::black);
    painter.restore();
}

void drawPage(QPainter &painter, double dpi, const LessonSheet &sheet)
{
    const QRectF title = toDevice(page::kTitleMm, dpi);
    painter.setPen(toQColor(layout::kLabel1.colour));
    painter.setFont(pageFont(title.height() * kTitleTextShare, true));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8(layout::kLabel1.text));

    const QRectF lesson = toDevice(page::kLessonLineMm, dpi);
    painter.setPen(Qt::black);
    painter.setFont(pageFont(lesson.height() * kLessonTextShare, true));
    painter.drawText(lesson, Qt::AlignLeft | Qt::AlignVCenter,
                     toQString(sheet::lessonLine(sheet.melody.options)));
    if (!sheet.fileName.isEmpty())
        painter.drawText(lesson, Qt::AlignRight | Qt::AlignVCenter, sheet.fileName);

    drawStaff(painter, toDevice(page::kStaffMm, dpi), sheet.melody);

    painter.setPen(QPen(Qt::black, toDevice(kLinePenMm, dpi)));
    // Must come before the writing lines, which measure their text with this font.
    painter.setFont(pageFont(toDevice(page::kWritingTextMm, dpi), false));
    const PupilName &pupil = sheet.melody.pupil;
    // The fills follow the order of the blanks in kClassLine; changing one means changing the
    // other.
    drawWritingLine(painter, dpi, page::kClassLineYMm, kClassLine,
                    {toQString(pupil.grade), toQString(pupil.group), toQString(pupil.number),
                     toQString(pupil.name)});
    drawWritingLine(painter, dpi, page::kDateLineYMm, kDateLine);

    // The name stays off the code: the sheet has its own lines for it.
    if (!lessonSheetSite().isEmpty())
        drawLinkCode(painter, toDevice(page::kLinkCodeMm, dpi),
                     QString::fromStdString(
                         melodyLink(lessonSheetSite().toStdString(), sheet.melody, false)));
}

}  // namespace

// Affects pages painted afterwards; an empty address leaves the code off them.
void setLessonSheetSite(const QString &site)
{
    siteOfSheets() = site;
}

const QString &lessonSheetSite()
{
    return siteOfSheets();
}

bool isSiteAddress(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    // QUrl lowercases the scheme, so the comparison with the raw text ignores case and an address
    // typed with HTTPS still passes. The other tests on `url` look at the text as typed, refusing
    // any # or white space.
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") &&
           !parsed.host().isEmpty() && !url.contains(u'#') &&
           !url.contains(QRegularExpression(QStringLiteral("\\s"))) &&
           url.startsWith(scheme + u':', Qt::CaseInsensitive);
}

QImage staffImage(const std::array<int, kSlotCount> &choices, ScaleId scale, const LessonPlan &plan)
{
    // Each call draws on its own fresh canvas, so no earlier melody shows through.
    StaffCanvas canvas(staffPicture());
    MelodyModel model;
    model.SlotChoice = choices;
    DrawScore(
        model, [](int slot) { return layout::kSlotX.at(static_cast<size_t>(slot)); }, canvas, scale,
        plan);
    return canvas.image();
}

// Call it before painting begins. Zero margins are requested so that the millimetre positions
// count from the paper's corner.
void setUpLessonPage(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool paintLessonPages(QPagedPaintDevice &device, const std::vector<LessonSheet> &sheets)
{
    // Done before the first page font is made, so that the substitutes can apply to it.
    installFontSubstitutes();
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double dpi = device.logicalDpiX();
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Beginning the painter already opens the first page, so a new one is requested only from
        // the second sheet on. An empty list therefore gives one blank page and still succeeds.
        if (i > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        drawPage(painter, dpi, sheets[i]);
    }
    return painter.end();
}

QByteArray lessonPdf(const std::vector<LessonSheet> &sheets, int dpi)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // The resolution is set before painting because paintLessonPages reads it back to convert
        // millimetres.
        writer.setResolution(dpi);
        writer.setTitle(QString::fromUtf8(layout::kLabel1.text));
        writer.setCreator(QStringLiteral("onkai"));
        setUpLessonPage(writer);
        // A failure yields an empty array, never a partly written document. On success the writer
        // is destroyed at the end of this block, before the bytes are returned.
        if (!paintLessonPages(writer, sheets))
            return {};
    }
    return bytes;
}

}  // namespace onkai
