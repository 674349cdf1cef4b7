#include "ui/pic_views.h"

#include <QPainter>
#include <QPen>

#include "ui/feature_shapes.h"

namespace lorix {

namespace {

QVector<QRgb> makeColourTable(bool grey) {
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        // The tint raises green by one every 14 entries: black shows bright green.
        table[i] = grey ? qRgb(i, i, i) : qRgb(i, 235 + i / 14, i);
    }
    return table;
}

QRectF boxRect(const EllipseBox& box) { return QRectF(box.left, box.top, box.right - box.left, box.bottom - box.top); }

}  // namespace

const QVector<QRgb>& greyColourTable() {
    static const QVector<QRgb> table = makeColourTable(true);
    return table;
}

const QVector<QRgb>& tintedColourTable() {
    static const QVector<QRgb> table = makeColourTable(false);
    return table;
}

int scaledExtent(int extent, float scale) {
    return static_cast<int>(static_cast<double>(extent) * static_cast<double>(scale));
}

void paintPicture(QPainter& painter, const PictureBlock& picture, bool grey, float scale) {
    if (picture.empty()) return;
    // The block is bottom-up, so as a QImage its first line is the picture's bottom row; it is
    // drawn mirrored vertically instead of being copied.
    QImage image(picture.block, picture.width, picture.height, picture.stride, QImage::Format_Indexed8);
    const QVector<QRgb>& own = grey ? picture.greyColours : picture.tintedColours;
    image.setColorTable(own.size() == 256 ? own : grey ? greyColourTable() : tintedColourTable());
    const int w = scaledExtent(picture.width, scale);
    const int h = scaledExtent(picture.height, scale);
    if (w <= 0 || h <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(0, h);
    painter.scale(1, -1);
    painter.drawImage(QRect(0, 0, w, h), image);
    painter.restore();
}

void paintFeatures(QPainter& painter, const FingerprintFeatures& features, const SingularPoints& singular,
                   float imageRatio, float displayScale) {
    const FeatureShapes shapes = featureShapes(features, singular, imageRatio, displayScale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    QPen pen(QColor(255, 0, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    for (const QLine& line : shapes.minutiaLines) painter.drawLine(line);
    for (const EllipseBox& box : shapes.minutiaCircles) painter.drawEllipse(boxRect(box));
    pen.setWidth(3);
    painter.setPen(pen);
    for (const QLine& line : shapes.singularLines) painter.drawLine(line);
    for (const EllipseBox& box : shapes.singularCircles) painter.drawEllipse(boxRect(box));
    painter.restore();
}

class CPicView::Canvas : public QWidget {
public:
    Canvas(const CPicView* view, QWidget* parent) : QWidget(parent), view_(view) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        view_->draw(painter);
    }

private:
    const CPicView* view_;
};

CPicView::CPicView(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(this, this)) {
    setWidget(canvas_);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundRole(QPalette::Base);
    canvas_->resize(0, 0);
}

QSize CPicView::scrollSize() const {
    if (picture_.empty()) return {0, 0};
    return {scaledExtent(picture_.width, displayScale), scaledExtent(picture_.height, displayScale)};
}

void CPicView::refresh() {
    canvas_->resize(scrollSize());
    viewport()->update();
    canvas_->update();
    if (isVisible()) repaint();
}

QImage CPicView::render(QSize size) const {
    if (size.isEmpty()) size = scrollSize();
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    return image;
}

void CLeftPicView::draw(QPainter& painter) const { paintPicture(painter, picture(), true, displayScale); }

CRightPicView::CRightPicView(QWidget* parent) : CPicView(parent) {}

void CRightPicView::setFeatures(const FingerprintFeatures* features, const SingularPoints* singular) {
    features_ = features;
    singular_ = singular;
}

void CRightPicView::draw(QPainter& painter) const {
    paintPicture(painter, picture(), false, displayScale);
    static const SingularPoints kNoSingularPoints{};
    static const FingerprintFeatures kNoFeatures{};
    paintFeatures(painter, features_ ? *features_ : kNoFeatures, singular_ ? *singular_ : kNoSingularPoints, imageRatio,
                  displayScale);
}

}  // namespace lorix
