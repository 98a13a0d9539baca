#include "design/tokens/QNQtLook.h"

#include "design/surfaces/QNKitView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QErrorMessage>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <cmath>

namespace QN {

void paintRaisedPanel(QWidget* panel, QWidget* detail)
{
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QN::raised().resolved());
    pal.setColor(QPalette::WindowText, QN::text().resolved());
    panel->setPalette(pal);
    QPalette secondary = detail->palette();
    secondary.setColor(QPalette::WindowText, QN::text2().resolved());
    detail->setPalette(secondary);
}

QPalette qtPalette(QNLook look)
{
    const auto c = [look](const QNColor& token) { return token.resolve(look); };
    QPalette pal;
    pal.setColor(QPalette::Window, c(panel()));
    pal.setColor(QPalette::WindowText, c(text()));
    pal.setColor(QPalette::Base, c(surface()));
    pal.setColor(QPalette::AlternateBase, c(panel2()));
    pal.setColor(QPalette::Text, c(text()));
    pal.setColor(QPalette::PlaceholderText, c(text3()));
    pal.setColor(QPalette::Button, c(raised()));
    pal.setColor(QPalette::ButtonText, c(text()));
    pal.setColor(QPalette::BrightText, c(onAccent()));
    pal.setColor(QPalette::Highlight, c(accent()));
    pal.setColor(QPalette::HighlightedText, c(onAccent()));
    pal.setColor(QPalette::ToolTipBase, c(raised()));
    pal.setColor(QPalette::ToolTipText, c(text()));
    pal.setColor(QPalette::Link, c(accentText()));
    pal.setColor(QPalette::LinkVisited, c(accentText()));
    // The frames Qt's styles draw from these: opaque, as the style blends them itself.
    const QColor ground = c(panel());
    const QColor edge = c(line2());
    const QColor line = QColor::fromRgbF(ground.redF() + (edge.redF() - ground.redF()) * edge.alphaF(),
        ground.greenF() + (edge.greenF() - ground.greenF()) * edge.alphaF(),
        ground.blueF() + (edge.blueF() - ground.blueF()) * edge.alphaF());
    pal.setColor(QPalette::Light, look == QNLook::dark ? ground.lighter(130) : Qt::white);
    pal.setColor(QPalette::Midlight, look == QNLook::dark ? ground.lighter(115) : ground.darker(105));
    pal.setColor(QPalette::Mid, line);
    pal.setColor(QPalette::Dark, line.darker(120));
    pal.setColor(QPalette::Shadow, QColor(0, 0, 0, look == QNLook::dark ? 160 : 80));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, c(text3()));
    }
    pal.setColor(QPalette::Disabled, QPalette::Highlight, c(fill()));
    return pal;
}

QString scrollBarStyle(QNLook look)
{
    const QColor handle = look == QNLook::dark ? QColor(255, 255, 255, 84) : QColor(0, 0, 0, 84);
    const QString colour = QStringLiteral("rgba(%1, %2, %3, %4)")
                               .arg(handle.red())
                               .arg(handle.green())
                               .arg(handle.blue())
                               .arg(handle.alphaF(), 0, 'f', 2);
    return QStringLiteral(
        "QScrollBar { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 10px; margin: 2px; }"
        "QScrollBar:horizontal { height: 10px; margin: 2px; }"
        "QScrollBar::handle { background: %1; border-radius: 3px; }"
        "QScrollBar::handle:vertical { min-height: 40px; }"
        "QScrollBar::handle:horizontal { min-width: 40px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(colour);
}

namespace {

const char* const kitScrollBar = "qnScrollBar";

void restyle(QScrollBar* bar)
{
    const QString style = scrollBarStyle(effectiveLook(bar));
    if (bar->styleSheet() != style)
        bar->setStyleSheet(style);
}

bool isQtOwn(QWidget* widget)
{
    return qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget) || qobject_cast<QMessageBox*>(widget)
        || qobject_cast<QFileDialog*>(widget) || qobject_cast<QInputDialog*>(widget)
        || qobject_cast<QProgressDialog*>(widget) || qobject_cast<QErrorMessage*>(widget)
        || qobject_cast<QComboBox*>(widget) || qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget);
}

// Qt's own file dialog in a right-to-left interface: the folder it looks in is a path, outside
// text that reads left to right (mirrored, "/home/ann/tmp" reads "tmp/ann/home/" once elided); and
// its buttons are made as wide as their words laid out, which a fallback face for Arabic makes
// wider than the button's own measure.
// The list's sizes and dates are figures with units ("1.57 KiB"): laid out right to left they
// read "KiB 1.57". Each such cell is laid out left to right; names keep the list's direction.
class FileFigures : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == 1 || index.column() == 3)
            option->direction = Qt::LeftToRight;
    }
};

void fitFileDialog(QFileDialog* dialog)
{
    if (auto* folder = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
        folder->setLayoutDirection(Qt::LeftToRight);
    // The typed path or name in the line below the list reads as a path too.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setLayoutDirection(Qt::LeftToRight);
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        list && list->itemDelegate() && list->itemDelegate()->objectName() != QLatin1String("qnFileFigures")) {
        auto* figures = new FileFigures(list);
        figures->setObjectName(QStringLiteral("qnFileFigures"));
        list->setItemDelegate(figures);
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        QTextLayout layout(button->text().remove(QLatin1Char('&')), button->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const int words = line.isValid() ? int(std::ceil(line.naturalTextWidth())) : 0;
        const int padding = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) + 8;
        button->setMinimumWidth(std::max(button->minimumWidth(), words + padding));
    }
}

class QtLookFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show && e->type() != QNKit::lookChangedEvent())
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (isQtOwn(widget))
            widget->setPalette(qtPalette(effectiveLook(widget)));
        if (auto* files = qobject_cast<QFileDialog*>(widget); files && e->type() == QEvent::Show) {
            fitFileDialog(files);
            // The dialog names its buttons again as it settles (its accept mode, its translation):
            // measured once more after that.
            QPointer<QFileDialog> later(files);
            QTimer::singleShot(0, files, [later] {
                if (later)
                    fitFileDialog(later);
            });
        }
        // A scroll bar styled by its owner keeps that style; every other one takes the kit's.
        if (auto* bar = qobject_cast<QScrollBar*>(widget);
            bar && (bar->styleSheet().isEmpty() || bar->property(kitScrollBar).toBool())) {
            bar->setProperty(kitScrollBar, true);
            restyle(bar);
        }
        return false;
    }
};

} // namespace

void styleScrollBar(QScrollBar* bar)
{
    bar->setProperty(kitScrollBar, true);
    restyle(bar);
}

void followLooksInQtWidgets()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new QtLookFollower(qApp));
}

} // namespace QN
