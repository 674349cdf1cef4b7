#include "ui/sim_log_view.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QVBoxLayout>

namespace lorix {

CSimLogView::CSimLogView(QWidget* parent) : QWidget(parent) {}

void CSimLogView::initialUpdate() {
    if (control_) return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    control_ = new QListWidget(this);
    // Lines run down a column and wrap into the next one, like a multi-column list box.
    control_->setFlow(QListView::TopToBottom);
    control_->setWrapping(true);
    control_->setResizeMode(QListView::Adjust);
    control_->setUniformItemSizes(true);
    control_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    control_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(control_);
    setColumnWidth(kInitialSimilarityColumnWidth);
}

void CSimLogView::clearLines() {
    if (control_) control_->clear();
}

void CSimLogView::addLine(const QString& line) {
    if (control_) control_->addItem(line);
}

void CSimLogView::setColumnWidth(int pixels) {
    if (!control_) return;
    columnWidth_ = pixels;
    control_->setGridSize(QSize(pixels, control_->fontMetrics().height() + 2));
}

int CSimLogView::columnWidthForCharacters(int characters) const {
    const QFontMetrics metrics = control_ ? control_->fontMetrics() : fontMetrics();
    return (metrics.averageCharWidth() + 2) * characters;
}

}  // namespace lorix
