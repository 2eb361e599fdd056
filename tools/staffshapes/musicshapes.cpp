// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "musicshapes.h"

#include <QPolygonF>
#include <QTransform>
#include <cmath>
#include <initializer_list>

namespace onkai {

namespace {

// The clef is drawn along one centre line whose width swells and thins like a
// pen's: thick on the belly's outer curve and the spine, thin on the up-stroke
// and at the top of the loop, with a ball at the foot of its tail. Design
// units are about one staff picture pixel.
constexpr double kClefBallRadius = 4.2;
constexpr int kSamplesPerCurve = 48;  // enough that the outline's facets do not show at 2x

// Pen widths of the quarter rest, in a design frame of about 10 x 29 units.
constexpr double kRestTopWidth = 1.4;
constexpr double kRestThickWidth = 3.8;
constexpr double kRestHeelWidth = 2.2;
constexpr double kRestToeWidth = 2.8;

constexpr double kHeadTiltDegrees = -22.0;  // negative: rises to the right on screen
constexpr double kHeadAspect = 0.68;        // minor over major half-axis before tilting

// A cubic of a pen stroke, with the stroke's width where the cubic ends.
struct PenCubic {
    QPointF c1;
    QPointF c2;
    QPointF end;
    double width;
};

QPointF bezier(QPointF p0, const PenCubic &c, double u)
{
    const double v = 1 - u;
    return v * v * v * p0 + 3 * v * v * u * c.c1 + 3 * v * u * u * c.c2 + u * u * u * c.end;
}

QPointF bezierTangent(QPointF p0, const PenCubic &c, double u)
{
    const double v = 1 - u;
    return 3 * v * v * (c.c1 - p0) + 6 * v * u * (c.c2 - c.c1) + 3 * u * u * (c.end - c.c2);
}

QPainterPath roundDot(QPointF centre, double width)
{
    QPainterPath dot;
    dot.addEllipse(centre, width / 2, width / 2);
    return dot;
}

// The outline of a pen stroke along joined cubics whose width eases from one
// cubic's end width to the next, with round ends.
QPainterPath penStroke(QPointF start, double startWidth, std::initializer_list<PenCubic> cubics)
{
    QPolygonF left;
    QPolygonF right;
    QPointF from = start;
    double fromWidth = startWidth;
    for (const PenCubic &c : cubics) {
        for (int i = 0; i <= kSamplesPerCurve; ++i) {
            const double u = static_cast<double>(i) / kSamplesPerCurve;
            const double ease = u * u * (3 - 2 * u);
            const double half = (fromWidth + (c.width - fromWidth) * ease) / 2;
            const QPointF d = bezierTangent(from, c, u);
            const double length = std::hypot(d.x(), d.y());
            const QPointF normal(-d.y() / length, d.x() / length);
            const QPointF p = bezier(from, c, u);
            left << p + normal * half;
            right.prepend(p - normal * half);
        }
        from = c.end;
        fromWidth = c.width;
    }
    QPainterPath stroke;
    stroke.setFillRule(Qt::WindingFill);
    stroke.addPolygon(left + right);
    stroke.closeSubpath();
    return stroke.simplified()
        .united(roundDot(start, startWidth))
        .united(roundDot(from, fromWidth));
}

PenCubic straight(QPointF from, QPointF to, double width)
{
    return {from + (to - from) / 3, from + (to - from) * 2 / 3, to, width};
}

}  // namespace

QPainterPath trebleClefOutline()
{
    // From the inner end of the curl on the G line, up and round the belly,
    // up across the spine to the top of the loop, then down the spine through
    // the curl to the tail, which hooks to the left.
    QPainterPath clef = penStroke({64, 141}, 3.0,
                                  {
                                      {{66, 134}, {62, 126}, {57, 126}, 1.6},  // top of the curl
                                      {{50, 126}, {45, 135}, {45, 144}, 4.6},  // belly, left
                                      {{45, 154}, {51, 160}, {59, 160}, 3.6},  // belly, bottom
                                      {{69, 160}, {77, 152}, {77, 143}, 2.2},  // belly, right
                                      {{77, 132}, {73, 124}, {68, 118}, 1.6},
                                      {{61, 110}, {56, 103}, {56, 94}, 2.3},  // loop, left
                                      {{56, 84}, {60, 73}, {65, 73}, 1.6},    // loop, top
                                      {{70, 73}, {72, 78}, {71, 84}, 2.2},    // loop, right
                                      {{70, 93}, {64, 100}, {62, 110}, 3.0},
                                      {{61, 122}, {60, 135}, {60, 150}, 3.4},  // spine
                                      {{60, 162}, {60, 170}, {57, 174}, 2.6},
                                      {{55, 177}, {51, 177}, {49, 174}, 2.0},  // tail
                                  });
    QPainterPath ball;
    ball.addEllipse(QPointF(50, 171), kClefBallRadius, kClefBallRadius);
    return clef.united(ball);
}

QPainterPath quarterRestOutline()
{
    // A thin stroke down to the right that thickens, a heavy one back down to
    // the left, a lighter one down to the right again, and a hooked foot.
    const QPointF top(2.0, 0.5);
    const QPointF zig(7.6, 8.0);
    const QPointF zag(3.0, 15.0);
    const QPointF heel(7.6, 21.0);
    QPainterPath rest = penStroke(top, kRestTopWidth, {straight(top, zig, kRestThickWidth)});
    rest = rest.united(penStroke(zig, kRestThickWidth, {straight(zig, zag, kRestThickWidth)}));
    rest = rest.united(penStroke(zag, kRestThickWidth, {straight(zag, heel, kRestHeelWidth)}));
    rest = rest.united(
        penStroke(heel, kRestHeelWidth, {{{3.5, 19.0}, {0.2, 23.0}, {4.6, 28.5}, kRestToeWidth}}));
    return rest;
}

QPainterPath digitFourOutline()
{
    // Design frame 11 x 12: a heavy upright on the right, a diagonal from its
    // top down to the left, and a crossbar through the upright.
    const QPolygonF outer({{6.0, 0.0},
                           {9.2, 0.0},
                           {9.2, 7.6},
                           {11.0, 7.6},
                           {11.0, 9.6},
                           {9.2, 9.6},
                           {9.2, 12.0},
                           {6.0, 12.0},
                           {6.0, 9.6},
                           {0.0, 9.6},
                           {0.0, 7.8},
                           {6.0, 0.0}});
    const QPolygonF counter({{6.0, 3.4}, {6.0, 7.6}, {2.8, 7.6}, {6.0, 3.4}});
    QPainterPath four;
    four.setFillRule(Qt::OddEvenFill);
    four.addPolygon(outer);
    four.closeSubpath();
    four.addPolygon(counter);
    four.closeSubpath();
    return four;
}

QPainterPath noteHeadOutline()
{
    QPainterPath oval;
    oval.addEllipse(QPointF(0, 0), 1.0, kHeadAspect);
    return QTransform().rotate(kHeadTiltDegrees).map(oval);
}

}  // namespace onkai
