// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

namespace onkai {

// A widget whose drawing inside its rectangle depends on the scale (pictures
// drawn at the scaled size, line heights). The scaler calls it after setting
// the widget's scaled geometry and font; 1 means the design size.
class ScaledContent {
public:
    virtual ~ScaledContent() = default;
    virtual void setContentScale(qreal scale) = 0;
};

// Scales a fixed-layout form's children together, keeping the design's
// proportions. While the form has its design size every child has exactly
// its design rectangle and font. At any other size the design is scaled by
// the largest factor that fits, centred, the margins showing the form's back
// colour; rectangles are mapped edge by edge, so controls that touch or
// overlap in the design still do.
//
// The scaler is a child of the form and lives as long as it. Children are
// recorded by Register, or when the form is next resized (first shown): their
// geometry and font at that moment are taken as the design. Everything runs
// on the window thread.
class FormScaler : public QObject {
    Q_OBJECT

public:
    // REQUIRES: form is a top-level widget whose children are placed in
    // pixels of a designSize client area.
    FormScaler(QWidget *form, QSize designSize);

    // Records every direct child widget of the form not yet recorded.
    void registerChildren();
    // Records one child built later; it then scales with the rest at once.
    void registerChild(QWidget *child);
    // Moves a recorded child (recording it first if need be): the scaler
    // places its children, so one that moves at run time moves through here.
    void setDesignGeometry(QWidget *child, const QRect &design);

    // Moves and sizes the form, before it is first shown, so that it lies
    // wholly in its screen's available area: the design place when the design
    // fits there, otherwise scaled down with the design's frame allowance.
    void fitToScreen(QRect designPlace);

    qreal scale() const { return scale_; }
    QPointF offset() const { return offset_; }

    // The child's rectangle in design pixels, whatever the form's size; its
    // geometry if it was never recorded.
    QRect designGeometry(const QWidget *child) const;
    // The same for a child of any form: asks the form's scaler if it has one.
    static QRect designGeometryOf(const QWidget *child);
    static FormScaler *of(const QWidget *form);

    // The scaled rectangle of a design rectangle at the current scale.
    QRect map(const QRect &design) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect design;
        QFont font;
        bool ownFont;  // the child set a font of its own
    };

    void apply();
    void applyTo(const Entry &entry) const;
    QFont scaledFont(const QFont &design) const;

    QWidget *form_;
    QSize designSize_;
    QFont formFont_;
    bool formOwnFont_;
    bool formFontChanged_ = false;
    qreal scale_ = 1;
    QPointF offset_;
    std::vector<Entry> entries_;
};

}  // namespace onkai
