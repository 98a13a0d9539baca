#pragma once
// The sheet in which a person adds or edits a card of any kind: the card itself drawn beside a
// column of its fields, redrawn at every keystroke; above them the kind menu, wide or upright, the
// scan button and the colour swatches; under the card the button that turns it over and a check
// line with the live checks of a payment card and what a photo gave.
//
// Saving stores the record in its entry's own space (the vault space for a new card) and reloads
// the vault. Once a save has stored the card, later presses replace that entry: a reload that
// failed never leads to a second card.
#include "app/views/Sheet.h"
#include "core/cards/VaultCardLook.h"
#include "core/records/VaultEntry.h"
#include "detail/ItemEditorParts.h"
#include "platform/Clock.h"
#include "wallet/CardReader.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class CardFace;
class QComboBox;
class QLineEdit;
class QMenu;
class QNButton;
class QNSegmented;
class QPushButton;
class VaultSession;
class WrapLabel;

class CardEditorSheet : public Sheet {
    Q_OBJECT
public:
    using Done = EditorParts::Done;
    using Input = EditorParts::Input;

    // Whether the card editor takes a record: it has a look, or its kind and type name a card.
    static bool handles(const VaultRecord& record);
    // A new card of a kind, over `over`'s window.
    static CardEditorSheet* present(VaultCardKind kind, QWidget* over, Done done);
    // An existing card; a record saved before looks existed gets the look of its kind.
    static CardEditorSheet* present(const VaultEntry& entry, QWidget* over, Done done);

    CardEditorSheet(VaultRecord record, std::optional<VaultEntry> existing, Done done, VaultSession& session);
    ~CardEditorSheet() override;

    // Labels laid two to a row.
    static const QStringList& shortLabels();

    const VaultRecord& record() const { return m_record; }
    VaultCardKind kind() const;
    CardFace* face() const { return m_face; }
    QComboBox* kindMenu() const { return m_kindMenu; }
    QNSegmented* shape() const { return m_shape; }
    QLineEdit* nameField() const { return m_nameField; }
    QComboBox* bankBox() const { return m_bankBox; }
    const QList<Input>& inputs() const { return m_inputs; }
    // The first input of a label, or none.
    QLineEdit* input(const QString& label) const;
    QWidget* fieldsColumn() const { return m_fieldsColumn; }
    WrapLabel* checkLine() const { return m_checkLine; }
    QNButton* turnButton() const { return m_turnButton; }
    QNButton* scanButton() const { return m_scanButton; }
    QNButton* mainButton() const { return m_mainButton; }
    const QList<QPushButton*>& swatches() const { return m_swatches; }
    QString heading() const { return m_heading; }

    // The clock the expiry check reads (the system's unless a test sets one).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The title a card left unnamed gets, in the interface's language where it is a kind's name.
    static QString untitled(const VaultRecord& record);

    // Reads the fields into the record and redraws the card.
    void collect();
    // The live checks of a payment card; `final` once a field is left (names problems and
    // regroups the number).
    void check(bool final);
    void switchKind(VaultCardKind kind);
    void pickColour(int index); // -1: the bank's own colour
    void turnOver();
    // Reads pictures in order and fills the card from what they say.
    QCoro::Task<void> read(QList<CardReader::Picture> pictures);
    // Saves as the main button does; true once stored, reloaded and closed.
    QCoro::Task<bool> saveNow();

    // The scan menu as the scan button shows it: a camera item when a camera is there, then the
    // file item.
    QMenu* scanMenu();
    // The file item's panel; its files go to read() in the panel's order.
    void choosePhoto();
    // The camera item's panel; its one capture goes to read().
    void takePhoto();
    // Ctrl+V with a picture on the clipboard reads it; true when one was taken.
    bool pastePicture();

public Q_SLOTS:
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildFields();
    void setTitles();
    QList<QPushButton*> colourSwatches();
    void paintSwatches();
    void turnTo(bool back);
    void kindChosen(int index);
    void showScanMenu();
    void edited(QLineEdit* field, bool final);

    VaultSession& m_session;
    VaultRecord m_record;
    std::optional<VaultEntry> m_existing;
    Done m_done;
    QString m_heading;
    CardFace* m_face = nullptr;
    QComboBox* m_kindMenu = nullptr;
    QNSegmented* m_shape = nullptr;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_bankBox = nullptr;
    QList<Input> m_inputs;
    QWidget* m_fieldsColumn = nullptr;
    WrapLabel* m_checkLine = nullptr;
    QNButton* m_turnButton = nullptr;
    QNButton* m_scanButton = nullptr;
    QNButton* m_mainButton = nullptr;
    QList<QPushButton*> m_swatches;
    std::shared_ptr<EditorParts::SaveState> m_saving;
    Clock m_clock;
};
