// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "formscaler.h"

#include <QEvent>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace onkai {

namespace {

// Room left around the client area for the window frame when the design
// does not fit: the design's own place leaves this much above and beside it.
constexpr QMargins kFrameAllowance{8, 31, 8, 8};

}  // namespace

// Keeps the form's font as it is before scaling, then watches the form's events. The children are
// not recorded here but at each resize, in apply(), so controls added after this constructor still
// count as part of the design.
FormScaler::FormScaler(QWidget *form, QSize designSize)
    : QObject(form),
      form_(form),
      designSize_(designSize),
      formFont_(form->font()),
      formOwnFont_(form->testAttribute(Qt::WA_SetFont))
{
    Q_ASSERT(form && !designSize.isEmpty());
    setObjectName(QStringLiteral("FormScaler"));
    form->installEventFilter(this);
}

FormScaler *FormScaler::of(const QWidget *form)
{
    return form ? form->findChild<FormScaler *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void FormScaler::registerChildren()
{
    for (QWidget *child : form_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child that is a window of its own, such as a dialog, is placed in screen coordinates
        // and stays out of the scaling.
        if (!child->isWindow())
            registerChild(child);
    }
}

void FormScaler::registerChild(QWidget *child)
{
    Q_ASSERT(child && child->parentWidget() == form_);
    // The first record of a child stands. Recording it again after a resize would take its scaled
    // geometry and font for the design and scale them twice.
    for (const Entry &entry : entries_) {
        if (entry.widget == child)
            return;
    }
    // A child built while the form is scaled was placed in design pixels.
    entries_.push_back(
        {child, child->geometry(), child->font(), child->testAttribute(Qt::WA_SetFont)});
    if (scale_ != 1 || !offset_.isNull())
        applyTo(entries_.back());
}

void FormScaler::setDesignGeometry(QWidget *child, const QRect &design)
{
    registerChild(child);
    for (Entry &entry : entries_) {
        if (entry.widget == child) {
            entry.design = design;
            applyTo(entry);
        }
    }
}

QRect FormScaler::designGeometry(const QWidget *child) const
{
    for (const Entry &entry : entries_) {
        if (entry.widget == child)
            return entry.design;
    }
    // A child not yet recorded has not been moved by the scaler, so its present geometry is the
    // design's.
    return child->geometry();
}

QRect FormScaler::designGeometryOf(const QWidget *child)
{
    if (const FormScaler *scaler = of(child->parentWidget()))
        return scaler->designGeometry(child);
    return child->geometry();
}

QRect FormScaler::map(const QRect &design) const
{
    // Edges are rounded, not widths, so children that touch in the design still touch when scaled.
    // At scale 1.5 with no offset, left 3 and width 5 give edges 5 and 12, so width 7; a neighbour
    // starting at 8 also lands on 12.
    auto at = [](double origin, int v, double k) { return int(std::lround(origin + v * k)); };
    const int left = at(offset_.x(), design.left(), scale_);
    const int top = at(offset_.y(), design.top(), scale_);
    const int right = at(offset_.x(), design.left() + design.width(), scale_);
    const int bottom = at(offset_.y(), design.top() + design.height(), scale_);
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

void FormScaler::fitToScreen(QRect designPlace)
{
    QScreen *screen = form_->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (available.contains(designPlace))
        return;
    const QRect room = available.marginsRemoved(kFrameAllowance);
    const double k = std::min(double(room.width()) / designSize_.width(),
                              double(room.height()) / designSize_.height());
    // The fitting side exactly; the other rounded down, so it fits too.
    constexpr double kSlack = 1e-9;
    const QSize size(int(std::floor(designSize_.width() * k + kSlack)),
                     int(std::floor(designSize_.height() * k + kSlack)));
    // The resize this causes reaches eventFilter(), which scales the children.
    form_->setGeometry(QRect(room.topLeft(), size));
}

bool FormScaler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == form_ && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

QFont FormScaler::scaledFont(const QFont &design) const
{
    QFont font = design;
    // A QFont is sized in pixels or in points, and the unit not in use reads as -1. Pixel sizes
    // are whole and kept to at least 1.
    if (design.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(design.pixelSize() * scale_))));
    else if (design.pointSizeF() > 0)
        font.setPointSizeF(design.pointSizeF() * scale_);
    return font;
}

void FormScaler::applyTo(const Entry &entry) const
{
    QWidget *widget = entry.widget;
    if (!widget)
        return;
    const bool design = scale_ == 1 && offset_.isNull();
    // Giving a font to a child without its own would stop it following the form's. The font also
    // comes before the geometry because a label's size hint below depends on it.
    if (entry.ownFont)
        widget->setFont(design ? entry.font : scaledFont(entry.font));
    QRect rect = design ? entry.design : map(entry.design);
    // A label takes the size of its text, top-left corner fixed.
    if (!design && qobject_cast<QLabel *>(widget))
        rect.setSize(rect.size().expandedTo(widget->sizeHint()));
    widget->setGeometry(rect);
    if (auto *content = dynamic_cast<ScaledContent *>(widget))
        content->setContentScale(design ? 1.0 : scale_);
}

void FormScaler::apply()
{
    // Runs before the scale changes, so at the first resize the children are recorded where the
    // design put them.
    registerChildren();
    const QSize size = form_->size();
    if (size == designSize_) {
        scale_ = 1;
        offset_ = {};
    } else {
        // The smaller ratio keeps the whole design visible, and the spare room is split evenly. A
        // design of 800 by 600 in a form of 1200 by 750 gets scale 1.25 and offset (100, 0).
        scale_ = std::min(double(size.width()) / designSize_.width(),
                          double(size.height()) / designSize_.height());
        offset_ = {(size.width() - designSize_.width() * scale_) / 2,
                   (size.height() - designSize_.height() * scale_) / 2};
    }
    // Children without a font of their own follow the form's.
    if (scale_ == 1 && offset_.isNull()) {
        if (formFontChanged_)
            form_->setFont(formOwnFont_ ? formFont_ : QFont());
        formFontChanged_ = false;
    } else {
        form_->setFont(scaledFont(formFont_));
        formFontChanged_ = true;
    }
    // Comes after the form's font is set, since labels that inherit it are measured here.
    for (const Entry &entry : entries_)
        applyTo(entry);
}

}  // namespace onkai
