// The two picture panes. The left shows the input image in grey; the right shows the processed
// image in the green-tinted palette with the minutiae and singular points drawn over it in red.
// Both draw the image's own 8-bit bottom-up pixel block, stretched by displayScale.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <QVector>
#include <cstdint>

#include "lorix/engine.h"

namespace lorix {

// An 8-bit pixel block laid out bottom-up: the first stride bytes hold the bottom row.
struct PictureBlock {
    const uint8_t* block = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    // The image's own palettes; the standard grey and tinted ones when empty.
    QVector<QRgb> greyColours;
    QVector<QRgb> tintedColours;
    bool empty() const { return !block || width <= 0 || height <= 0; }
};

inline PictureBlock pictureBlock(const uint8_t* block, int width, int height, int stride) {
    PictureBlock picture;
    picture.block = block;
    picture.width = width;
    picture.height = height;
    picture.stride = stride;
    return picture;
}

const QVector<QRgb>& greyColourTable();
const QVector<QRgb>& tintedColourTable();

// Stretches the block onto the painter with its top-left corner at (0, 0), no pixel copied.
void paintPicture(QPainter& painter, const PictureBlock& picture, bool grey, float scale);
// Draws the features over an image shown at displayScale.
void paintFeatures(QPainter& painter, const FingerprintFeatures& features, const SingularPoints& singular,
                   float imageRatio, float displayScale);

// The drawn size of an image: trunc(extent * scale).
int scaledExtent(int extent, float scale);

class CPicView : public QScrollArea {
    Q_OBJECT
public:
    float displayScale = 1.0f;

    void setPicture(const PictureBlock& picture) { picture_ = picture; }
    const PictureBlock& picture() const { return picture_; }

    // Sets the scroll size from the image size and displayScale and repaints at once.
    void refresh();
    QSize scrollSize() const;

    // Renders what the view shows, at its scale, on a white background of the given size (the
    // scroll size when none is given).
    QImage render(QSize size = QSize()) const;

protected:
    explicit CPicView(QWidget* parent);
    virtual void draw(QPainter& painter) const = 0;

private:
    class Canvas;
    friend class Canvas;
    PictureBlock picture_;
    QWidget* canvas_;
};

class CLeftPicView : public CPicView {
    Q_OBJECT
public:
    explicit CLeftPicView(QWidget* parent = nullptr) : CPicView(parent) {}

protected:
    void draw(QPainter& painter) const override;
};

class CRightPicView : public CPicView {
    Q_OBJECT
public:
    explicit CRightPicView(QWidget* parent = nullptr);

    float imageRatio = 100.0f;
    // The features of the last extraction; the view draws what these point at.
    void setFeatures(const FingerprintFeatures* features, const SingularPoints* singular);

protected:
    void draw(QPainter& painter) const override;

private:
    const FingerprintFeatures* features_ = nullptr;
    const SingularPoints* singular_ = nullptr;
};

}  // namespace lorix
