#pragma once
// The key editor: a sheet over the main window that creates a key or changes a stored one
// (key number, short name, location, serial number, remarks). Half a second after the
// typing in the key-number field pauses, it counts the other keys that bear the number and
// ticks "is unique" when there are none; the check informs and blocks nothing. It edits a
// copy of the key it is given and writes the copy back only once the copy has been saved;
// the opener refreshes its lists when the sheet has finished, whatever closed it.

#include "records/OBJECT_Key.h"
#include "widgets/TypingPause.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class WINDOW_Key : public QDialog {
    Q_OBJECT
  public:
    // Builds the sheet and runs its open handling (texts set, fields emptied, OK disabled).
    explicit WINDOW_Key(QWidget* parent = nullptr);

    // The key shown; it changes only when a save succeeds.
    KeyPtr ThisObject;

    // Controls, in the order in which they are made; each carries its name as objectName.
    QPushButton* BUTTON_Ok = nullptr;
    QPushButton* BUTTON_Cancel = nullptr;
    QLabel* TEXT_Header = nullptr;
    QPlainTextEdit* INPUT_Description = nullptr;
    QLabel* TEXT_Description = nullptr;
    QLineEdit* INPUT_KeyNumber = nullptr;
    QLabel* TEXT_KeyNumber = nullptr;
    QLineEdit* INPUT_Serial = nullptr;
    QLabel* TEXT_Serial = nullptr;
    QLineEdit* INPUT_Shortname = nullptr;
    QLabel* TEXT_Shortname = nullptr;
    QLineEdit* INPUT_Ort = nullptr;
    QLabel* TEXT_Ort = nullptr;
    QCheckBox* INPUT_isUnique = nullptr;
    QTimer* InputTimer = nullptr;

    // Shows a key in the fields, the focus on its number. nullptr does nothing.
    void AssignObject(KeyPtr key);
    // The title and header: editing a stored key or making a new one.
    void Edit(bool existing);
    void ClearKeyData();
    // Stores the fields; on success the shown key takes them, Saved is sent and the sheet
    // closes. A failed save says why and keeps the sheet open.
    void Save();
    void SetLanguage();
    // OK is enabled while the key-number field holds anything, blanks included.
    void CheckSubmitButton();
    // How many other keys bear the pending number; 0 without a number, std::nullopt when
    // the count failed.
    std::optional<qint32> CheckUniqueness();

    void BUTTON_Ok_Action();
    void BUTTON_Cancel_Action();
    void INPUT_KeyNumber_TextChange();
    void InputTimer_Action();

  Q_SIGNALS:
    // The key has been stored; sent before the sheet closes.
    void Saved();

  private:
    void _CreateControls0();
    void Event_Open();

    // The last count: other keys with the number, or std::nullopt when it failed. Before
    // the first count it reads 0.
    std::optional<qint32> isUnique = 0;
    // The trimmed number the next count counts.
    QString CurrentKeyNumber;
    // The last non-empty change of the number; the count runs half a second (30 ticks) after it.
    widgets::TypingPause DeltaInputKey{this, "InputTimer", 30};
};
