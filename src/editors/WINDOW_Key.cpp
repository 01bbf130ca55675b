#include "editors/WINDOW_Key.h"

#include "core/Fendrel.h"
#include "records/Finders.h"
#include "widgets/FormBuilder.h"
#include "widgets/Sheets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using platform::LockBottom;
using platform::LockLeft;
using platform::LockRight;
using platform::LockTop;

namespace {
const QSize kSheetSize(476, 364);
} // namespace

WINDOW_Key::WINDOW_Key(QWidget* parent) : QDialog(parent) {
    widgets::MakeSheet(this, QStringLiteral("Key"));
    widgets::MakeWhite(this);
    setSizeGripEnabled(true);
    setMinimumSize(kSheetSize);
    setMaximumSize(32000, 32000);
    resize(kSheetSize);
    _CreateControls0();
    Event_Open();
}

void WINDOW_Key::_CreateControls0() {
    widgets::FormBuilder b(this, kSheetSize);
    const platform::Locks leftTop = LockLeft | LockTop;
    const platform::Locks acrossTop = LockLeft | LockTop | LockRight;
    using widgets::kCaption;

    BUTTON_Ok =
        b.Button({"BUTTON_Ok", QRect(294, 324, 162, 20), LockRight | LockBottom}, QStringLiteral("OK"), 5);
    BUTTON_Ok->setDefault(true);
    BUTTON_Ok->setEnabled(false);
    BUTTON_Cancel = b.Button({"BUTTON_Cancel", QRect(20, 324, 90, 20), LockLeft | LockBottom},
                             QStringLiteral("Cancel"), 6);
    TEXT_Header = b.Label({"TEXT_Header", QRect(20, 14, 433, 32), acrossTop}, QStringLiteral("New Key"),
                          widgets::kSheetHeader);

    // The remarks grow with the sheet.
    INPUT_Description = b.Remarks(
        {"INPUT_Description", QRect(20, 192, 436, 100), LockLeft | LockTop | LockRight | LockBottom}, 4,
        Qt::ScrollBarAlwaysOn);
    TEXT_Description =
        b.Label({"TEXT_Description", QRect(20, 170, 97, 20), acrossTop}, QStringLiteral("Remarks"), kCaption);

    INPUT_KeyNumber = b.Field({"INPUT_KeyNumber", QRect(20, 80, 75, 22), leftTop}, 0);
    // Wider than its field, so a longer caption ("Schlüsselnummer") is not cut off.
    TEXT_KeyNumber =
        b.Label({"TEXT_KeyNumber", QRect(20, 58, 184, 20), leftTop}, QStringLiteral("KeyNumber"), kCaption);
    INPUT_Serial = b.Field({"INPUT_Serial", QRect(216, 136, 240, 22), acrossTop}, 3);
    TEXT_Serial =
        b.Label({"TEXT_Serial", QRect(216, 114, 237, 20), acrossTop}, QStringLiteral("Serial No"), kCaption);
    INPUT_Shortname = b.Field({"INPUT_Shortname", QRect(216, 81, 240, 22), acrossTop}, 1);
    TEXT_Shortname = b.Label({"TEXT_Shortname", QRect(216, 59, 220, 20), acrossTop},
                             QStringLiteral("Shortname"), kCaption);
    INPUT_Ort = b.Field({"INPUT_Ort", QRect(20, 136, 184, 22), leftTop}, 2);
    TEXT_Ort = b.Label({"TEXT_Ort", QRect(20, 114, 164, 20), leftTop}, QStringLiteral("Ort"), kCaption);

    // Shows the outcome of the check; the user cannot change it.
    INPUT_isUnique = b.CheckBox({"INPUT_isUnique", QRect(99, 80, 105, 20)}, QStringLiteral("is unique"), 13);
    INPUT_isUnique->setEnabled(false);
    INPUT_isUnique->setFocusPolicy(Qt::NoFocus);

    InputTimer = DeltaInputKey.Timer();

    b.ChainTabs();

    connect(BUTTON_Ok, &QPushButton::clicked, this, &WINDOW_Key::BUTTON_Ok_Action);
    connect(BUTTON_Cancel, &QPushButton::clicked, this, &WINDOW_Key::BUTTON_Cancel_Action);
    // textChanged also fires when code sets the text: that is how a stored key's number
    // gets checked and its OK enabled.
    connect(INPUT_KeyNumber, &QLineEdit::textChanged, this, &WINDOW_Key::INPUT_KeyNumber_TextChange);
    connect(InputTimer, &QTimer::timeout, this, &WINDOW_Key::InputTimer_Action);
}

void WINDOW_Key::Event_Open() {
    SetLanguage();
    ClearKeyData();
    CheckSubmitButton();
    InputTimer->stop();
}

void WINDOW_Key::SetLanguage() {
    INPUT_isUnique->setText(Fendrel::TEXT_isUnique());
    TEXT_KeyNumber->setText(Fendrel::TEXT_KeyNumber());
    TEXT_Serial->setText(Fendrel::TEXT_SerialNo());
    TEXT_Shortname->setText(Fendrel::TEXT_Shortname());
    TEXT_Ort->setText(Fendrel::TEXT_Location());
    TEXT_Description->setText(Fendrel::TEXT_Remarks());
    BUTTON_Cancel->setText(Fendrel::BUTTON_Cancel());
    BUTTON_Ok->setText(Fendrel::BUTTON_Save());
}

void WINDOW_Key::ClearKeyData() {
    INPUT_KeyNumber->setFocus();
    for (QLineEdit* field : {INPUT_KeyNumber, INPUT_Shortname, INPUT_Serial, INPUT_Ort})
        field->clear();
    INPUT_Description->clear();
    CurrentKeyNumber.clear();
    DeltaInputKey.Forget();
}

void WINDOW_Key::AssignObject(KeyPtr key) {
    if (!key)
        return;
    ThisObject = key;
    INPUT_KeyNumber->setText(key->KeyNumber);
    INPUT_Shortname->setText(key->Shortname);
    INPUT_Description->setPlainText(key->Description);
    INPUT_Serial->setText(key->Serial);
    INPUT_Ort->setText(key->Ort);
    INPUT_KeyNumber->setFocus();
}

void WINDOW_Key::Edit(bool existing) {
    const QString title = existing ? Fendrel::TEXT_KeyEdit() : Fendrel::TEXT_NewKey();
    setWindowTitle(title);
    TEXT_Header->setText(title);
}

void WINDOW_Key::INPUT_KeyNumber_TextChange() {
    // Emptying the field leaves a pending count pending, for the number it had.
    if (INPUT_KeyNumber->text().isEmpty())
        return;
    CurrentKeyNumber = INPUT_KeyNumber->text().trimmed();
    InputTimer->start();
    DeltaInputKey.Stamp();
}

void WINDOW_Key::InputTimer_Action() {
    if (DeltaInputKey.Over())
        isUnique = CheckUniqueness();
    // Unique only when the count ran and found no other key: a failed count claims nothing.
    INPUT_isUnique->setChecked(isUnique.has_value() && *isUnique == 0);
    CheckSubmitButton();
}

std::optional<qint32> WINDOW_Key::CheckUniqueness() {
    if (CurrentKeyNumber.isEmpty())
        return 0;
    // The key's own stored row bears its number too and is left out.
    return records::CountOtherKeysWithNumber(CurrentKeyNumber, ThisObject ? ThisObject->Identifier : 0);
}

void WINDOW_Key::CheckSubmitButton() {
    BUTTON_Ok->setEnabled(!INPUT_KeyNumber->text().isEmpty());
}

void WINDOW_Key::BUTTON_Ok_Action() {
    Save();
}

void WINDOW_Key::BUTTON_Cancel_Action() {
    reject();
}

void WINDOW_Key::Save() {
    if (!ThisObject)
        return;
    // The fields go into a copy, as typed: a save that fails leaves the shown key as it was.
    OBJECT_Key edited = *ThisObject;
    edited.KeyNumber = INPUT_KeyNumber->text();
    edited.Shortname = INPUT_Shortname->text();
    edited.Serial = INPUT_Serial->text();
    edited.Ort = INPUT_Ort->text();
    edited.Description = widgets::RemarksText(INPUT_Description);
    // Only the fields above are written, and only while the file still holds them as the
    // sheet was given them; the status belongs to lending and returning.
    if (const records::SaveResult saved = edited.SaveEdits(*ThisObject); !saved) {
        widgets::SayWhyNotSaved(this, saved);
        return;
    }
    *ThisObject = edited;
    Q_EMIT Saved();
    accept();
}
