#pragma once
// The open vault's view: the toolbar (kind segments, search, New, Lock), the shelf bar, the list
// column (title, health card, security bar, notices, the wallet of tiles, the empty state), the
// detail pane, the Overview and backed-up Trash views, and the undo bar. Every change of the vault
// or of the navigation ends in reload(); commands change the shelf or the kind filter and reload,
// and never redraw single rows. Main thread only; a new view is made at every unlock.
#include "app/main/MainSeams.h"
#include "app/main/MainViewHost.h"
#include "app/main/Row.h"
#include "app/main/Shelf.h"
#include "window/MainList.h"
#include "window/MainViewParts.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QNButton;
class QNCard;
class QNChip;
class QNIconButton;
class QNSegmented;
class QNToolbar;
class QVBoxLayout;
class UndoBar;
class UsageBar;
class VaultSession;
class WalletCanvas;
class WalletShelfBar;

class MainView : public QWidget, public MainViewHost {
    Q_OBJECT
public:
    using Kind = VaultRecord::Kind;
    // Where the view reads the vault; by default the session's snapshot.
    using Source = std::function<MainList::Data()>;

    explicit MainView(VaultSession& session, MainSeams seams, Source source = {}, QWidget* parent = nullptr);
    ~MainView() override;

    // --- State ---
    VaultSession& session() const { return m_session; }
    const Shelf& shelf() const { return m_shelf; }
    std::optional<Kind> kindFilter() const { return m_kindFilter; }
    const QList<Row>& shown() const { return m_shown; }
    const std::optional<Row>& detailRow() const { return m_detailRow; }
    QString searchText() const;
    int lastLogins() const { return m_lastLogins; }
    int lastPoints() const { return m_lastPoints; }
    const MainList::SearchTexts& searchTexts() const { return m_texts; }

    // --- The rebuild ---
    void reload(bool typing = false);
    void arrive();
    // Site icons arrived: the list redraws its tiles while it is shown.
    void iconsArrived();

    // --- Navigation (also for other folders) ---
    void select(const QUuid& id) override;
    void selectKey(const QString& key) override;
    void offerUndo(const QString& message, Undo undo) override;
    void choose(const Shelf& shelf) override;
    void startSearch(const QString& text) override;
    bool hasRows() const override { return !m_shown.isEmpty(); }
    bool hasRow(const QUuid& id) const override;
    void demoUndo();

    // --- Kind segments ---
    void pickKind(int index);
    void pickMoreKind(Kind kind);
    QMenu* moreMenu();

    // --- Shelf bar and its menus (each menu built at the press; the caller pops it up) ---
    void chipPressed(int index);
    QMenu* chipMenu(int menuChip);
    void pickChipMenu(int item);
    QMenu* sharingMenu();
    QMenu* trashMenu();
    QMenu* settingsMenu();
    void menuShelf(const QString& title);
    void openOverview();
    void openHealthShelf();

    // --- Commands ---
    void showNew();
    void newRecord(const QString& kind);
    void newCard(const QString& cardKind);
    void newFromTemplate(const QString& id);
    void addOfKind(Kind kind);
    void addFiles();
    // Locks and uploads the files one after the other; stops at the first failure.
    QCoro::Task<void> upload(QStringList files);
    // Takes the regular files among dropped paths; false when none was one.
    bool dropFiles(const QStringList& paths);
    void bringIn();
    void bringInKeys();
    void bringInNotes();
    void scanComputer();
    void checkAll() override;
    void tidyUp();
    void sortProjects() override;
    void askSomeone();
    void showPlansFromGuide();
    void openSettings();
    void saveKit();
    // A set-up step's button.
    void runSetup(MainSeams::SetupCommand command);
    void allowFilling();
    void refresh();
    void leakSwitched(bool on);
    void focusSearch();
    void focusSearchField();
    // Merges every group of duplicates, then offers Undo.
    QCoro::Task<void> mergeDuplicates() override;

    // --- Views, for the controller, tests and the demo ---
    QNToolbar* toolbar() const { return m_toolbar; }
    QNSegmented* kinds() const { return m_kinds; }
    QLineEdit* searchField() const { return m_search; }
    QNButton* newButton() const { return m_newButton; }
    QNIconButton* lockButton() const { return m_lock; }
    QMenu* newMenu() const { return m_newMenu; }
    WalletShelfBar* shelfBar() const { return m_shelfBar; }
    QList<QNChip*> chips() const { return m_chipViews; }
    QList<QWidget*> trailingButtons() const { return m_trailingViews; }
    WalletCanvas* canvas() const { return m_canvas; }
    QWidget* canvasColumn() const { return m_canvasColumn; }
    QWidget* detail() const { return m_detail; }
    QWidget* dashboard() const { return m_dashboard; }
    QWidget* trashBackupView() const { return m_trashBackup; }
    UndoBar* undoBar() const { return m_undoBar; }
    QLabel* listTitle() const { return m_listTitle; }
    QLabel* listCount() const { return m_listCount; }
    QWidget* emptyBox() const { return m_emptyBox; }
    QWidget* securityBar() const { return m_securityBar; }
    QWidget* healthCard() const;
    QLabel* healthWordLabel() const { return m_healthWord; }
    QLabel* scoreLabel() const { return m_score; }
    QNButton* mergeButton() const { return m_mergeButton; }
    QNButton* fixButton() const { return m_fixButton; }
    QNButton* checkAllButton() const { return m_checkAllButton; }
    QNButton* closeUnusedButton() const { return m_closeUnusedButton; }
    QWidget* notices() const { return m_notices; }
    // The titles of the listed items, in list order.
    QStringList titles() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void build();
    void buildToolbar();
    void buildListColumn();
    void buildHealthCard();
    void buildSecurityBar();
    void buildPanes();
    QMenu* buildNewMenu();
    void fillShelves();
    void countShelvesFor(const MainList::Data& data);
    void securityFigures();
    void showHealth(int points, int logins);
    void fillNotices(bool searching);
    void showEmpty(bool searching);
    // `afterFrame`: the pane is built once the window has drawn the frame a keystroke asked for.
    void showDetail(const std::optional<Row>& row, bool afterFrame = false);
    void placeRegions();
    // Shows a menu below a button, leading edge to leading edge. popUnder leaves the menu to its
    // owner (the New menu is built once and shown again and again); popOnce hands a menu built for
    // one press to the menu itself, which deletes itself once closed.
    void popUnder(QMenu* menu, QWidget* under);
    void popOnce(QMenu* menu, QWidget* under);
    void add(Kind kind);
    void addCard(VaultCardKind kind);
    void afterSave(const Shelf& shelf, std::optional<Kind> filter, const std::optional<QUuid>& id);
    void warn(const std::exception& error);
    double now() const;
    MainList::Data data() const;

    VaultSession& m_session;
    MainSeams m_seams;
    Source m_source;
    MainList::Data m_data;

    Shelf m_shelf;
    std::optional<Kind> m_kindFilter;
    QList<Row> m_shown;
    MainViewParts::ReleaseLater<QList<Row>> m_shownBefore {this};
    // The snapshot the list was last drawn from, and whether a search drew it: a keystroke that
    // finds the same rows from it leaves the list as drawn. Null draws the list anew.
    MainList::Data m_drawnFrom;
    bool m_drawnSearching = false;
    std::optional<Row> m_detailRow;
    // A keystroke's list reaches the screen first; the pane it chose is built right after.
    MainViewParts::AfterFrame m_paneLater {[this] { showDetail(m_detailRow); }};
    MainList::SearchTexts m_texts;
    int m_lastLogins = 0;
    int m_lastPoints = 0;
    std::optional<int> m_countedScore;
    MainList::ShelfCounts m_counts;
    MainList::Data m_countedFrom; // the snapshot m_counts were made from
    MainList::Data m_counting; // the snapshot being counted on the thread pool
    QList<Shelf> m_chipShelves;
    QList<QList<MainList::ShelfItem>> m_menuChips;
    QList<MainList::ShelfItem> m_chipMenuItems;

    QNToolbar* m_toolbar = nullptr;
    QNSegmented* m_kinds = nullptr;
    QLineEdit* m_search = nullptr;
    QNButton* m_newButton = nullptr;
    QNIconButton* m_lock = nullptr;
    QMenu* m_newMenu = nullptr;
    WalletShelfBar* m_shelfBar = nullptr;
    QList<QNChip*> m_chipViews;
    QList<QWidget*> m_trailingViews;
    QWidget* m_canvasColumn = nullptr;
    QWidget* m_listHeader = nullptr;
    WalletCanvas* m_canvas = nullptr;
    QWidget* m_panelEdge = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_dashboard = nullptr;
    QWidget* m_trashBackup = nullptr;
    UndoBar* m_undoBar = nullptr;
    QLabel* m_listTitle = nullptr;
    QLabel* m_listCount = nullptr;
    QWidget* m_notices = nullptr;
    QVBoxLayout* m_noticesBox = nullptr;
    QWidget* m_emptyBox = nullptr;
    QWidget* m_securityBar = nullptr;
    QLabel* m_score = nullptr;
    QCheckBox* m_leakSwitch = nullptr;
    QNButton* m_checkAllButton = nullptr;
    QNButton* m_closeUnusedButton = nullptr;
    QNButton* m_fixButton = nullptr;
    QNButton* m_mergeButton = nullptr;
    QNCard* m_health = nullptr;
    QLabel* m_healthWord = nullptr;
    QLabel* m_healthNumber = nullptr;
    UsageBar* m_healthBar = nullptr;
    QWidget* m_healthPress = nullptr;
};
