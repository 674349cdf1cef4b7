#include "ui/about_dlg.h"

#include <QFont>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lorix {

namespace {

struct AboutLine {
    const char* family;
    int weight;
    double height;  // share of the client height
    QColor colour;
    double top;  // share of the client height
};

const AboutLine kLineStyles[5] = {
    {"Times New Roman", QFont::Bold, 0.2, QColor(192, 0, 0), 0.055},
    {"Times New Roman", QFont::Normal, 0.1, QColor(0, 0, 192), 0.29},
    {"Courier New", QFont::Normal, 0.04, Qt::black, 0.60},
    {"Courier New", QFont::Normal, 0.04, Qt::black, 0.65},
    {"Courier New", QFont::Normal, 0.04, Qt::black, 0.70},
};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About"));
    // 313 x 205 dialog units at the usual 8-point dialog font.
    resize(470, 333);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

QStringList CAboutDlg::lines() {
    return {QString::fromLatin1(kProgramNameAndVersion), QString::fromLatin1(kProgramNameAndVersion),
            QStringLiteral("The Lorix developers, 2026"), QStringLiteral("E-mail: lorix@example.org"),
            QStringLiteral("Web: https://lorix.example.org")};
}

void CAboutDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    const QStringList texts = lines();
    const int h = height();
    // The fonts are made for each paint, sized by the client height.
    for (int i = 0; i < 5; ++i) {
        const AboutLine& style = kLineStyles[i];
        QFont font(QString::fromLatin1(style.family));
        font.setWeight(static_cast<QFont::Weight>(style.weight));
        font.setPixelSize(std::max(1, static_cast<int>(style.height * h)));
        painter.setFont(font);
        painter.setPen(style.colour);
        const int top = static_cast<int>(style.top * h);
        const QRect band(0, top, width(), static_cast<int>(style.height * h) + 4);
        painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop, texts[i]);
    }
}

}  // namespace lorix
