#include "ui/splitter_wnd_ex.h"

#include <QList>
#include <QMouseEvent>
#include <QResizeEvent>

namespace lorix {

namespace {

// The bar between two panes; releasing it takes the new division as the shares.
class ShareKeepingHandle : public QSplitterHandle {
public:
    ShareKeepingHandle(Qt::Orientation orientation, CSplitterWndEx* parent)
        : QSplitterHandle(orientation, parent), owner_(parent) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QSplitterHandle::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) owner_->recomputeShares();
    }

private:
    CSplitterWndEx* owner_;
};

}  // namespace

CSplitterWndEx::CSplitterWndEx(int rows, int columns, QWidget* parent)
    : QSplitter(rows > 1 ? Qt::Vertical : Qt::Horizontal, parent),
      rowRatios_(static_cast<size_t>(rows), 1.0f / static_cast<float>(rows)),
      columnRatios_(static_cast<size_t>(columns), 1.0f / static_cast<float>(columns)) {
    setChildrenCollapsible(false);
}

void CSplitterWndEx::setRowShare(int row, float share) { rowRatios_.at(static_cast<size_t>(row)) = share; }

void CSplitterWndEx::setColumnShare(int column, float share) { columnRatios_.at(static_cast<size_t>(column)) = share; }

std::vector<float>& CSplitterWndEx::dividedShares() {
    return orientation() == Qt::Vertical ? rowRatios_ : columnRatios_;
}

int CSplitterWndEx::clientExtent() const { return orientation() == Qt::Vertical ? height() : width(); }

void CSplitterWndEx::applyShares() {
    const int extent = clientExtent();
    if (extent <= 0 || count() == 0) return;
    QList<int> sizes;
    for (float share : dividedShares()) {
        sizes.append(static_cast<int>(static_cast<float>(extent) * share));
    }
    // Qt spreads what the bars take over the panes in proportion to these sizes.
    setSizes(sizes);
}

void CSplitterWndEx::recomputeShares() {
    const int extent = clientExtent();
    if (extent <= 0) return;
    const QList<int> current = sizes();
    std::vector<float>& shares = dividedShares();
    for (size_t i = 0; i < shares.size() && i < static_cast<size_t>(current.size()); ++i) {
        shares[i] = static_cast<float>(current[static_cast<qsizetype>(i)]) / static_cast<float>(extent);
    }
}

void CSplitterWndEx::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // A minimised window reports no new size to us; an empty one keeps the shares untouched.
    if (event->size().width() > 0 && event->size().height() > 0 && !window()->isMinimized()) {
        applyShares();
    }
}

QSplitterHandle* CSplitterWndEx::createHandle() { return new ShareKeepingHandle(orientation(), this); }

}  // namespace lorix
