// The "Extraction stages" pane: the stages of the last extraction of the current picture in
// pipeline order with their times, stepped through by list, slider or arrow keys, zoomed by the
// picture views' steps and panned by dragging, with overlay toggles and saving of the stage shown.
// It shows what the application's stage keeper holds; the keeper records while the pane is open.
#pragma once

#include <QDockWidget>
#include <QImage>
#include <functional>

#include "app/pictures/stage_drawing.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QScrollArea;
class QSlider;
class QToolButton;

namespace lorix {

class StageTraceKeeper;

class CStagePane : public QDockWidget {
    Q_OBJECT
public:
    explicit CStagePane(QWidget* parent = nullptr);

    // The keeper whose stages the pane shows, and the switch that makes it record: on while the
    // pane is open.
    void setKeeper(const StageTraceKeeper* keeper, std::function<void(bool)> record);
    // Re-reads the keeper when it holds another extraction than the one shown.
    void refreshIfChanged();

    int stageCount() const;
    int currentStage() const;
    void setCurrentStage(int index);
    // Steps by delta stages, staying within the list.
    void step(int delta);
    // The list rows as shown: "NN  name  t ms".
    QStringList stageRows() const;
    QString currentStageName() const;

    float zoom() const { return zoom_; }
    // The picture views' steps: doubling and halving, up to 128 times either way; zooming in
    // stops before the picture shown passes 16 million pixels.
    void zoomIn();
    void zoomOut();

    StageOverlays overlays() const;
    void setOverlays(const StageOverlays& overlays);

    // The picture shown, as drawn (at the zoom, with the overlays).
    const QImage& shownImage() const { return shown_; }
    // Saves the picture shown as PNG; false when there is none or the file cannot be written.
    bool saveShownStage(const QString& path);
    // Asks where to save (a file dialog; tests replace it). An empty answer saves nothing.
    std::function<QString(QWidget* parent, const QString& suggestedName)> chooseSavePath;

    QListWidget* stageList() const { return list_; }
    QSlider* slider() const { return slider_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QHBoxLayout* buildToolRow(QWidget* body);
    QScrollArea* buildPictureArea(QWidget* body);
    void rebuild();
    void redraw();
    void updateRecording();
    void saveFromButton();

    const StageTraceKeeper* keeper_ = nullptr;
    std::function<void(bool)> record_;
    bool open_ = false;  // opened and not closed again: the keeper records
    uint64_t shownGeneration_ = ~uint64_t{0};
    float zoom_ = 1.0f;
    QImage shown_;
    QString shownName_;  // the stage last shown, kept when the next picture's stages come
    QListWidget* list_ = nullptr;
    QSlider* slider_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* canvas_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* field_ = nullptr;
    QCheckBox* mask_ = nullptr;
    QCheckBox* minutiae_ = nullptr;
    QCheckBox* singular_ = nullptr;
    QPoint dragStart_;
    QPoint scrollStart_;
    bool dragging_ = false;
};

}  // namespace lorix
