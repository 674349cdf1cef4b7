// The similarity pane: a multi-column list with one line per record that identification compared.
#pragma once

#include <QString>
#include <QWidget>

class QListWidget;

namespace lorix {

inline constexpr int kInitialSimilarityColumnWidth = 180;

class CSimLogView : public QWidget {
    Q_OBJECT
public:
    explicit CSimLogView(QWidget* parent = nullptr);

    // Creates the list with its first column width.
    void initialUpdate();
    bool controlCreated() const { return control_ != nullptr; }

    void clearLines();
    void addLine(const QString& line);
    void setColumnWidth(int pixels);
    // The width identification asks for: (average character width + 2) per character of the
    // longest line.
    int columnWidthForCharacters(int characters) const;
    int columnWidth() const { return columnWidth_; }

    QListWidget* control() const { return control_; }

private:
    QListWidget* control_ = nullptr;
    int columnWidth_ = 0;
};

}  // namespace lorix
