#pragma once
// The contact editor: a sheet over the main window that creates or changes one contact, a
// person (title and names) or a company (two company lines), with its numbers, addresses,
// remarks and picture. It edits a copy of the contact it is given and writes the copy back
// into that contact only once the copy has been saved; the opener refreshes its lists when
// the sheet has finished, whatever closed it. A hidden field carries the address-book
// card's identifier through the edit, so the contact keeps its card.

#include "records/OBJECT_Contact.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class PictureCanvas;
}

class WINDOW_Contact : public QDialog {
    Q_OBJECT
  public:
    // Builds the sheet and runs its open handling (texts set, fields and picture emptied).
    explicit WINDOW_Contact(QWidget* parent = nullptr);

    // The contact shown; it changes only when a save succeeds.
    ContactPtr ThisObject;

    // Controls, in the order in which they are made; each carries its name as objectName.
    QPushButton* BUTTON_Ok = nullptr;
    QPushButton* BUTTON_Cancel = nullptr;
    QLabel* TEXT_Header = nullptr;
    QPlainTextEdit* INPUT_Description = nullptr;
    QLabel* TEXT_Description = nullptr;
    QLineEdit* INPUT_Title = nullptr;
    QLabel* TEXT_Title = nullptr;
    QLineEdit* INPUT_Vorname = nullptr;
    QLabel* TEXT_Vorname = nullptr;
    QLineEdit* INPUT_Nachname = nullptr;
    QLabel* TEXT_Nachname = nullptr;
    QLineEdit* INPUT_Firma = nullptr;
    QLabel* TEXT_Firma = nullptr;
    QLineEdit* INPUT_Website = nullptr;
    QLabel* TEXT_Website = nullptr;
    QLineEdit* INPUT_Telefon = nullptr;
    QLabel* TEXT_Telefon = nullptr;
    QLineEdit* INPUT_Telefax = nullptr;
    QLabel* TEXT_Telefax = nullptr;
    QLineEdit* INPUT_Mobile = nullptr;
    QLabel* TEXT_Mobile = nullptr;
    QLineEdit* INPUT_Email = nullptr;
    QLabel* TEXT_Email = nullptr;
    platform::PictureCanvas* PIC = nullptr;
    QLineEdit* INPUT_Firma2ndLine = nullptr;
    QCheckBox* INPUT_NaturalPerson = nullptr;
    QLineEdit* INPUT_CustomerNumber = nullptr;
    QLabel* TEXT_CustomerNumber = nullptr;

    // Shows a contact: fills the fields, puts up its picture and its kind, and titles the
    // sheet by whether the contact is stored. nullptr does nothing.
    void AssignObject(ContactPtr contact);
    // The title and header: editing a stored contact or making a new one.
    void Edit(bool existing);
    void ClearContactData();
    // Stores the fields; on success the shown contact takes them, Saved is sent and the
    // sheet closes. A failed save says why and keeps the sheet open.
    void Save();
    void SetLanguage();

    void BUTTON_Ok_Action();
    void BUTTON_Cancel_Action();
    void PIC_Paint(QPainter& g);
    void INPUT_NaturalPerson_Action();

    // The picture the sheet shows and would store.
    std::shared_ptr<QImage> Picture() const;

  Q_SIGNALS:
    // The contact has been stored; sent before the sheet closes.
    void Saved();

  private:
    void _CreateControls0();
    void Event_Open();
    // Puts up the default picture of the kind and enables or empties the personal names.
    void ShowKind(bool person);
    double ScalingFactor() const;
};
