#include "ui/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/commands.h"

namespace lorix {

namespace {

const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 245);

void drawPage(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawRect(3, 1, 9, 12);
}

void drawFingerprint(QPainter& p, QPointF centre, double scale, QColor colour) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1));
    for (int r = 1; r <= 3; ++r) {
        const double rx = 1.3 * r * scale;
        const double ry = 1.8 * r * scale;
        p.drawArc(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), 0, 180 * 16);
        p.drawLine(QPointF(centre.x() - rx, centre.y()), QPointF(centre.x() - rx, centre.y() + ry * 0.6));
        p.drawLine(QPointF(centre.x() + rx, centre.y()), QPointF(centre.x() + rx, centre.y() + ry * 0.6));
    }
}

void drawListLines(QPainter& p) {
    p.setPen(kInk);
    for (int y = 4; y <= 10; y += 3) p.drawLine(5, y, 10, y);
}

void drawScanner(QPainter& p, QColor body) {
    p.setPen(kInk);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
    p.setBrush(QColor(120, 200, 255));
    p.drawRect(4, 5, 8, 4);
}

void drawMagnifier(QPainter& p, bool plus) {
    p.setBrush(QColor(220, 240, 255));
    p.setPen(QPen(kInk, 1.5));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 13.5));
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(4, 6), QPointF(8, 6));
    if (plus) p.drawLine(QPointF(6, 4), QPointF(6, 8));
}

void drawStopSign(QPainter& p) {
    p.setPen(QColor(120, 0, 0));
    p.setBrush(QColor(220, 30, 30));
    QPolygonF octagon;
    for (QPointF q : {QPointF(5, 1), QPointF(10, 1), QPointF(14, 5), QPointF(14, 10), QPointF(10, 14), QPointF(5, 14),
                      QPointF(1, 10), QPointF(1, 5)}) {
        octagon << q;
    }
    p.drawPolygon(octagon);
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(QPointF(4.5, 7.5), QPointF(10.5, 7.5));
}

void drawGear(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(QColor(160, 160, 170));
    QPainterPath gear;
    gear.addEllipse(QPointF(7.5, 7.5), 5, 5);
    p.drawPath(gear);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(7.5, 7.5);
        p.rotate(45.0 * i);
        p.drawRect(QRectF(-1, -7, 2, 2.5));
        p.restore();
    }
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(7.5, 7.5), 2, 2);
}

// Three stacked frames, the front one holding a print.
void drawStageFrames(QPainter& p) {
    p.setPen(kInk);
    for (int i = 2; i >= 0; --i) {
        p.setBrush(i == 0 ? kPaper : QColor(200, 200, 195));
        p.drawRect(1 + 2 * i, 4 - 2 * i, 9, 9);
    }
    drawFingerprint(p, {5.5, 9}, 0.6, QColor(0, 90, 160));
}

void drawQuestionMark(QPainter& p) {
    p.setPen(QColor(0, 60, 150));
    p.setBrush(QColor(60, 120, 220));
    p.drawEllipse(QRectF(1.5, 0.5, 13, 13));
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1.5, 0.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
}

void drawIcon(QPainter& p, int id) {
    switch (id) {
        case kCmdFingerprintFile:
            drawPage(p);
            drawFingerprint(p, {7.5, 8}, 1.0, QColor(0, 90, 160));
            break;
        case kCmdFingerprintFileList:
            p.setPen(kInk);
            p.setBrush(kPaper);
            p.drawRect(5, 0, 9, 11);
            drawPage(p);
            drawListLines(p);
            break;
        case kCmdCompaqScanner: drawScanner(p, QColor(200, 200, 200)); break;
        case kCmdUareUScanner:
            drawScanner(p, QColor(170, 190, 230));
            drawFingerprint(p, {8, 8}, 0.7, QColor(0, 0, 120));
            break;
        case kCmdStopOperation: drawStopSign(p); break;
        case kCmdFileListNew:
            drawPage(p);
            drawListLines(p);
            p.setPen(QPen(QColor(0, 140, 0), 2));
            p.drawLine(12, 9, 12, 14);
            p.drawLine(10, 11, 15, 11);
            break;
        case kCmdClearLog:
            drawPage(p);
            drawListLines(p);
            p.setPen(QPen(QColor(200, 0, 0), 2));
            p.drawLine(9, 8, 14, 13);
            p.drawLine(14, 8, 9, 13);
            break;
        case kCmdSettings: drawGear(p); break;
        case kCmdZoomIn: drawMagnifier(p, true); break;
        case kCmdZoomOut: drawMagnifier(p, false); break;
        case kCmdExtractionStages: drawStageFrames(p); break;
        case kCmdAbout: drawQuestionMark(p); break;
        default: break;
    }
}

}  // namespace

QIcon toolbarIcon(int commandId) {
    QPixmap pixmap(kToolbarIconWidth, kToolbarIconHeight);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawIcon(painter, commandId);
    }
    return QIcon(pixmap);
}

}  // namespace lorix
