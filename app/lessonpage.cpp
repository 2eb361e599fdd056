// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonpage.h"

#include "builtinpictures.h"
#include "drawscore.h"
#include "fontsubstitutes.h"
#include "layout.h"
#include "melodymodel.h"
#include "qtgeometry.h"
#include "staffcanvas.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace onkai {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kLinePenMm = 0.35;  // the name and date lines
constexpr int kStaffPictureWidth = 1390;
constexpr int kStaffPictureHeight = 250;

QRectF toDevice(const QRectF &mm, double dpi)
{
    const double k = dpi / kMmPerInch;
    return {mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k};
}

QFont pageFont(double heightPx, bool gothic)
{
    QFont font(QString::fromUtf16(gothic ? layout::kGothicFace : layout::kMinchoFace));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(heightPx))));
    return font;
}

}  // namespace

QImage staffImage(const std::array<int, kSlotCount> &choices, ScaleId scale, qreal devicePixelRatio)
{
    QImage background = staffPicture(devicePixelRatio);
    if (devicePixelRatio > 2 && !background.isNull()) {
        // The notes are drawn again at this resolution; only the printed
        // staff behind them is enlarged from the high-resolution picture.
        background =
            background.scaled(static_cast<int>(std::lround(kStaffPictureWidth * devicePixelRatio)),
                              static_cast<int>(std::lround(kStaffPictureHeight * devicePixelRatio)),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        background.setDevicePixelRatio(devicePixelRatio);
    }
    StaffCanvas canvas(background);
    MelodyModel model;
    model.SlotChoice = choices;
    // The window reads each slot's left edge from its top grid button, which
    // stands at its designed place.
    DrawScore(
        model, [](int slot) { return layout::kSlotX.at(static_cast<size_t>(slot)); }, canvas,
        scale);
    return canvas.image();
}

void setUpLessonPage(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool paintLessonPage(QPagedPaintDevice &device, const MelodyFile &melody)
{
    installFontSubstitutes();
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double dpi = device.logicalDpiX();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF title = toDevice(page::kTitleMm, dpi);
    painter.setPen(toQColor(layout::kLabel1.colour));
    painter.setFont(pageFont(title.height() * 0.8, true));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8(layout::kLabel1.text));

    const QRectF staff = toDevice(page::kStaffMm, dpi);
    const double wantedRatio = staff.width() / kStaffPictureWidth;
    const double maxRatio =
        page::kStaffPrintDpi * page::kStaffMm.width() / kMmPerInch / kStaffPictureWidth;
    const QImage image =
        staffImage(melody.choices, melody.options.scale, std::clamp(wantedRatio, 1.0, maxRatio));
    painter.drawImage(staff, image);

    painter.setPen(QPen(Qt::black, kLinePenMm * dpi / kMmPerInch));
    painter.setFont(pageFont(toDevice(page::kNameMm, dpi).height() * 0.6, false));
    for (const auto &[place, caption] : {std::pair{page::kNameMm, QStringLiteral("名前")},
                                         std::pair{page::kDateMm, QStringLiteral("日付")}}) {
        const QRectF box = toDevice(place, dpi);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, caption);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
    }
    return painter.end();
}

}  // namespace onkai
