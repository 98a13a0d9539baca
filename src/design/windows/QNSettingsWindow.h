#pragma once
// The kit's settings frame for the maker's apps: a window with a sidebar of pages and the chosen
// page beside it, remembering the last page shown. Pages build their views on demand each time
// they are shown. Main thread only; made in code only.
#include "design/surfaces/QNKitView.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class SettingsStore;
class QNSettingsSidebarItem;

// One page of the settings window. `make` returns the page's views, made anew at each call.
struct QNSettingsPage {
    QString id;
    QString title;
    QString symbol;
    std::optional<QString> help;
    std::function<QList<QWidget*>()> make;
};

// A stack whose content starts at the top, as a page inside a scroll area should.
class QNFlippedStack : public QWidget {
    Q_OBJECT
public:
    explicit QNFlippedStack(QWidget* parent = nullptr);
    QVBoxLayout* stack() const { return m_stack; }

private:
    QVBoxLayout* m_stack;
};

class QNSettingsWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize size {880, 580};
    static constexpr QSize minSize {760, 460};
    static constexpr int pageWidth = 560;
    static inline const QString rememberKey = QStringLiteral("QNSettingsLastPage");

    // At least one page is required. Builds and centres the window on the remembered page (the
    // first when none or an unknown one is remembered); does not show it.
    QNSettingsWindow(const QString& appName, const std::optional<QString>& own, QList<QNSettingsPage> pages,
        std::shared_ptr<SettingsStore> defaults, QObject* parent = nullptr);
    ~QNSettingsWindow() override;

    QWidget* window() const { return m_window; }
    const QList<QNSettingsPage>& pages() const { return m_pages; }
    std::optional<QString> own() const { return m_own; }
    QString current() const { return m_current; }
    void setCurrent(const QString& id) { m_current = id; }
    QNSettingsSidebarItem* item(const QString& id) const { return m_items.value(id); }
    QNFlippedStack* page() const { return m_page; }
    QScrollArea* scroll() const { return m_scroll; }
    QLabel* pageTitle() const { return m_pageTitle; }
    QLabel* pageHelp() const { return m_pageHelp; }

    // Switches to a page (an unknown id changes nothing), storing its id at once.
    void show(const QString& id);
    // Shows the page when one is named, then brings the window to the front.
    void present(const std::optional<QString>& page = std::nullopt);
    // Where zooming puts the window: the free part of its screen.
    QRect zoomFrame() const;

private:
    QList<QNSettingsPage> m_pages;
    std::optional<QString> m_own;
    std::shared_ptr<SettingsStore> m_defaults;
    QString m_current;
    QPointer<QWidget> m_window;
    QVBoxLayout* m_list;
    QHash<QString, QNSettingsSidebarItem*> m_items;
    QScrollArea* m_scroll;
    QNFlippedStack* m_page;
    QLabel* m_pageTitle;
    QLabel* m_pageHelp;
};

// One entry of the sidebar: an icon and a title that runs its action when released over it, or
// on Space or Return while it has the focus.
class QNSettingsSidebarItem : public QNKitView<QWidget> {
    Q_OBJECT
public:
    QNSettingsSidebarItem(
        const QString& title, const QString& symbol, std::function<void()> pressed, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QLabel* icon() const { return m_icon; }
    bool isHovering() const { return m_hovering; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QColor background() const { return m_background; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString m_symbol;
    QLabel* m_icon;
    QLabel* m_label;
    std::function<void()> m_pressed;
    bool m_hovering = false;
    bool m_selected = false;
    QColor m_background;
};
