#pragma once
// The "who" field of a sheet that addresses another person: an address field over a row of up to
// four chips suggesting people from the book of people as the person types. A chip puts its
// address in the field and tells the owner through onPick. Main thread only.
#include "detail/PeopleBook.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class VaultSession;

class PeoplePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int shown = 4;

    explicit PeoplePicker(VaultSession& session, const QString& placeholder = {}, const QString& value = {});

    QLineEdit* field() const { return m_field; }
    std::function<void(const PeopleBook::Person&)> onPick;

    // The people the chips suggest for a text, at most four.
    static QList<PeopleBook::Person> suggestions(const QList<PeopleBook::Person>& book, const QString& text);
    // Rebuilds the chips from the book and the field's text.
    void refresh();
    // A chip was clicked: the person with this address.
    void picked(const QString& email);

    // The chips' widgets, first first; hidden row when none.
    QWidget* chipRow() const { return m_chips; }
    QList<QWidget*> chips() const;

private:
    VaultSession& m_session;
    QLineEdit* m_field;
    QWidget* m_chips;
};
