#pragma once
// A column of check boxes, one for each of the maker's apps other than the one showing it: a box
// turned off means that app is no longer let in without asking. Each change goes straight to the
// trust kit. Built once; later changes to the lists do not redraw it.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;

class QNTrustedAppsList : public QWidget {
    Q_OBJECT
public:
    // `own`: this app's bundle id ("com.quenor.vault" here), left out of the list.
    explicit QNTrustedAppsList(
        const std::optional<QString>& own = QStringLiteral("com.quenor.vault"), QWidget* parent = nullptr);

    const QStringList& ids() const { return m_ids; }
    const QList<QCheckBox*>& boxes() const { return m_boxes; }
    const QList<QLabel*>& icons() const { return m_icons; }

public Q_SLOTS:
    void toggled(QCheckBox* box);

private:
    QStringList m_ids;
    QList<QCheckBox*> m_boxes;
    QList<QLabel*> m_icons;
};
