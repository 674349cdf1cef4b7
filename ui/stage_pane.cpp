#include "ui/stage_pane.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/pictures/stage_images.h"
#include "app/pictures/stage_trace_keeper.h"
#include "lorix/images.h"
#include "ui/commands.h"
#include "ui/toolbar_icons.h"

namespace lorix {

namespace {

constexpr float kZoomLimit = 128;
// The pane draws the whole stage at its zoom: zooming in stops before the picture passes this.
constexpr double kMaxShownPixels = double(1 << 24);

QImage toQImage(const RgbPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    QImage image(picture.rgb.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888);
    return image.copy();  // the picture goes; the image keeps its own pixels
}

QString defaultSavePath(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save stage as PNG"), suggested,
                                        QStringLiteral("PNG images (*.png)"));
}

}  // namespace

CStagePane::CStagePane(QWidget* parent) : QDockWidget(QStringLiteral("Extraction stages"), parent) {
    setObjectName(QStringLiteral("stagePane"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    chooseSavePath = defaultSavePath;

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);

    list_ = new QListWidget(body);
    list_->setObjectName(QStringLiteral("stageList"));
    list_->setMaximumHeight(180);
    layout->addWidget(list_);

    slider_ = new QSlider(Qt::Horizontal, body);
    slider_->setObjectName(QStringLiteral("stageSlider"));
    slider_->setPageStep(1);
    layout->addWidget(slider_);

    layout->addLayout(buildToolRow(body));
    layout->addWidget(buildPictureArea(body), 1);

    status_ = new QLabel(body);
    layout->addWidget(status_);
    setWidget(body);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && slider_->value() != row) slider_->setValue(row);
        redraw();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { setCurrentStage(value); });
    connect(this, &QDockWidget::visibilityChanged, this, [this] { updateRecording(); });
    // The arrow keys step wherever the focus is in the pane; the picture pans by dragging.
    const QList<QWidget*> watched{list_, slider_, scroll_, scroll_->viewport(), canvas_};
    for (QWidget* w : watched) w->installEventFilter(this);
    rebuild();
}

// Zoom, the overlay toggles and saving, in one row.
QHBoxLayout* CStagePane::buildToolRow(QWidget* body) {
    auto* tools = new QHBoxLayout;
    auto* zoomIn = new QToolButton(body);
    zoomIn->setIcon(toolbarIcon(kCmdZoomIn));
    zoomIn->setToolTip(QStringLiteral("Zoom In"));
    auto* zoomOut = new QToolButton(body);
    zoomOut->setIcon(toolbarIcon(kCmdZoomOut));
    zoomOut->setToolTip(QStringLiteral("Zoom Out"));
    field_ = new QCheckBox(QStringLiteral("Orientation field"), body);
    mask_ = new QCheckBox(QStringLiteral("Mask outline"), body);
    minutiae_ = new QCheckBox(QStringLiteral("Minutiae"), body);
    singular_ = new QCheckBox(QStringLiteral("Singular points"), body);
    auto* save = new QPushButton(QStringLiteral("Save PNG..."), body);
    tools->addWidget(zoomIn);
    tools->addWidget(zoomOut);
    for (QCheckBox* box : {field_, mask_, minutiae_, singular_}) {
        tools->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { redraw(); });
    }
    tools->addStretch(1);
    tools->addWidget(save);
    connect(zoomIn, &QToolButton::clicked, this, &CStagePane::zoomIn);
    connect(zoomOut, &QToolButton::clicked, this, &CStagePane::zoomOut);
    connect(save, &QPushButton::clicked, this, &CStagePane::saveFromButton);
    return tools;
}

QScrollArea* CStagePane::buildPictureArea(QWidget* body) {
    scroll_ = new QScrollArea(body);
    scroll_->setObjectName(QStringLiteral("stageView"));
    scroll_->setBackgroundRole(QPalette::Dark);
    scroll_->setAlignment(Qt::AlignCenter);
    canvas_ = new QLabel(scroll_);
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_->setWidget(canvas_);
    scroll_->setWidgetResizable(false);
    return scroll_;
}

void CStagePane::setKeeper(const StageTraceKeeper* keeper, std::function<void(bool)> record) {
    keeper_ = keeper;
    record_ = std::move(record);
    shownGeneration_ = ~uint64_t{0};
    if (keeper_ && record_) record_(open_);
    refreshIfChanged();
}

void CStagePane::updateRecording() {
    // Only the pane's own opening and closing count: the window going away hides it without
    // closing it, when the keeper may be gone already.
    const bool open = !isHidden();
    if (open == open_) return;
    open_ = open;
    if (!keeper_) return;
    if (record_) record_(open);
    refreshIfChanged();
}

void CStagePane::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    updateRecording();
}

void CStagePane::refreshIfChanged() {
    if (keeper_ && keeper_->generation() == shownGeneration_) return;
    rebuild();
}

void CStagePane::rebuild() {
    const QString previous = shownName_;
    shownGeneration_ = keeper_ ? keeper_->generation() : 0;
    const QSignalBlocker blockList(list_), blockSlider(slider_);
    list_->clear();
    const int count = keeper_ ? static_cast<int>(keeper_->stages().size()) : 0;
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const TracedStage& s = keeper_->stages()[size_t(i)];
        total += s.milliseconds;
        list_->addItem(QStringLiteral("%1  %2  %3 ms")
                           .arg(i + 1, 2, 10, QLatin1Char('0'))
                           .arg(QString::fromStdString(s.name))
                           .arg(s.milliseconds, 0, 'f', 1));
    }
    slider_->setRange(0, std::max(0, count - 1));
    slider_->setEnabled(count > 1);
    // The same stage stays in view from one picture to the next; a new pane starts at the end.
    int row = count - 1;
    for (int i = 0; i < count; ++i)
        if (QString::fromStdString(keeper_->stages()[size_t(i)].name) == previous) row = i;
    if (row >= 0) {
        list_->setCurrentRow(row);
        slider_->setValue(row);
    }
    QString status = count ? QStringLiteral("%1 stages, %2 ms").arg(count).arg(total, 0, 'f', 1)
                           : QStringLiteral("No stages: extract a fingerprint while this pane is open");
    if (count && !keeper_->hasImages()) status += QStringLiteral("; the picture is too large to keep its stage images");
    status_->setText(status);
    redraw();
}

void CStagePane::redraw() {
    const int index = currentStage();
    if (index >= 0) shownName_ = currentStageName();
    shown_ = keeper_ && index >= 0 ? toQImage(stagePicture(*keeper_, index, overlays(), zoom_)) : QImage();
    canvas_->setPixmap(shown_.isNull() ? QPixmap() : QPixmap::fromImage(shown_));
    canvas_->resize(shown_.isNull() ? QSize(0, 0) : shown_.size());
}

int CStagePane::stageCount() const { return list_->count(); }
int CStagePane::currentStage() const { return list_->currentRow(); }

QString CStagePane::currentStageName() const {
    const int index = currentStage();
    if (!keeper_ || index < 0 || index >= static_cast<int>(keeper_->stages().size())) return {};
    return QString::fromStdString(keeper_->stages()[size_t(index)].name);
}

void CStagePane::setCurrentStage(int index) {
    if (index < 0 || index >= stageCount() || index == currentStage()) return;
    list_->setCurrentRow(index);
}

void CStagePane::step(int delta) {
    if (stageCount() == 0) return;
    setCurrentStage(std::clamp(currentStage() + delta, 0, stageCount() - 1));
}

QStringList CStagePane::stageRows() const {
    QStringList rows;
    for (int i = 0; i < list_->count(); ++i) rows << list_->item(i)->text();
    return rows;
}

void CStagePane::zoomIn() {
    if (!(zoom_ < kZoomLimit)) return;
    if (!shown_.isNull() && 4.0 * shown_.width() * shown_.height() > kMaxShownPixels) return;
    zoom_ *= 2;
    redraw();
}

void CStagePane::zoomOut() {
    if (!(1 / zoom_ < kZoomLimit)) return;
    zoom_ /= 2;
    redraw();
}

StageOverlays CStagePane::overlays() const {
    return {field_->isChecked(), mask_->isChecked(), minutiae_->isChecked(), singular_->isChecked()};
}

void CStagePane::setOverlays(const StageOverlays& o) {
    {
        const QSignalBlocker a(field_), b(mask_), c(minutiae_), d(singular_);
        field_->setChecked(o.orientationField);
        mask_->setChecked(o.maskOutline);
        minutiae_->setChecked(o.minutiae);
        singular_->setChecked(o.singularPoints);
    }
    redraw();
}

bool CStagePane::saveShownStage(const QString& path) {
    const int index = currentStage();
    if (!keeper_ || index < 0 || path.isEmpty()) return false;
    const RgbPicture picture = stagePicture(*keeper_, index, overlays(), zoom_);
    return writePng(picture.width, picture.height, picture.rgb, path.toStdString()) == 0;
}

void CStagePane::saveFromButton() {
    const int index = currentStage();
    if (!keeper_ || index < 0) return;
    const QString suggested = QString::fromStdString(stageFileName(index + 1, keeper_->stages()[size_t(index)].name));
    const QString path = chooseSavePath(this, suggested);
    if (path.isEmpty()) return;
    if (!saveShownStage(path))
        QMessageBox::warning(this, QStringLiteral("WARNING"), QStringLiteral("Cannot write the file %1").arg(path));
}

bool CStagePane::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Up) return step(-1), true;
            if (key == Qt::Key_Right || key == Qt::Key_Down) return step(1), true;
            if (key == Qt::Key_Plus) return zoomIn(), true;
            if (key == Qt::Key_Minus) return zoomOut(), true;
            break;
        }
        case QEvent::MouseButtonPress:
            if (watched == canvas_ || watched == scroll_->viewport()) {
                dragging_ = true;
                dragStart_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                scrollStart_ = {scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value()};
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (dragging_) {
                const QPoint moved = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragStart_;
                scroll_->horizontalScrollBar()->setValue(scrollStart_.x() - moved.x());
                scroll_->verticalScrollBar()->setValue(scrollStart_.y() - moved.y());
                return true;
            }
            break;
        case QEvent::MouseButtonRelease: dragging_ = false; break;
        default: break;
    }
    return QDockWidget::eventFilter(watched, event);
}

}  // namespace lorix
