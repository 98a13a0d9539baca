#pragma once
// The card editor's kind menu: a pop-up of the card kinds, each with its symbol. It draws its own
// closed face (the chosen kind's symbol and name) so that in a right-to-left interface the name
// has the room beside the symbol, where the styled pop-up's own label cut it mid-word.
#include <QComboBox>

class KindMenu : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Where the chosen item's name is drawn, in the menu's own coordinates.
    QRect nameRoom() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect field() const;
};
