// A splitter that keeps the shares of its panes through resizes of the window. The shares are
// recomputed from the pane sizes when the user releases a splitter bar, so a division the user
// made survives later resizing.
#pragma once

#include <QSplitter>
#include <vector>

namespace lorix {

class CSplitterWndEx : public QSplitter {
    Q_OBJECT
public:
    // rows x columns; one of them is 1 (Qt splitters divide along one direction).
    CSplitterWndEx(int rows, int columns, QWidget* parent = nullptr);

    void setRowShare(int row, float share);
    void setColumnShare(int column, float share);
    const std::vector<float>& rowRatios() const { return rowRatios_; }
    const std::vector<float>& columnRatios() const { return columnRatios_; }

    // Gives every pane its share of the client size (done on each size change).
    void applyShares();
    // Takes the shares from the current pane sizes (done when a splitter bar is released).
    void recomputeShares();

protected:
    void resizeEvent(QResizeEvent* event) override;
    QSplitterHandle* createHandle() override;

private:
    // The shares along the splitter's own direction.
    std::vector<float>& dividedShares();
    int clientExtent() const;

    std::vector<float> rowRatios_;
    std::vector<float> columnRatios_;
};

}  // namespace lorix
