#pragma once
#include <QHBoxLayout>
#include <QWidget>

// The bar across the top of the main window and the door: the app header and what screens add
// after it on the leading side, the screen's actions at the trailing end, a hairline under it.
// Dragging its empty parts moves the window.
class VaultToolbar : public QWidget {
    Q_OBJECT
public:
    // The app's name defaults to the application's display name.
    explicit VaultToolbar(const QString& appName = {}, QWidget* parent = nullptr);

    QHBoxLayout* leading() const { return m_leading; }
    QHBoxLayout* trailing() const { return m_trailing; }
    QWidget* header() const { return m_header; }
    QWidget* rule() const { return m_rule; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QHBoxLayout* m_leading;
    QHBoxLayout* m_trailing;
    QWidget* m_header;
    QWidget* m_rule;
};
