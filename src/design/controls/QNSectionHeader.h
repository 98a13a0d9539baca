#pragma once
#include <QWidget>

class QLabel;

// The overline title of a group, with an optional view at its trailing end.
class QNSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit QNSectionHeader(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    // The overline label of a title: upper case with letter spacing, in the tertiary text colour,
    // named by the title as written.
    static QLabel* overlineLabel(const QString& title);
    QLabel* titleLabel() const { return m_title; }
    QWidget* trailingView() const { return m_trailing; }

private:
    QLabel* m_title;
    QWidget* m_trailing;
};
