/*
 * Implements the contact editor sheet. The constructor builds the controls through
 * widgets::FormBuilder and then runs Event_Open, which sets the localized texts and empties the
 * fields; the opener then calls AssignObject, which fills the fields and sets the kind, focus,
 * picture and title. PIC is drawn by PIC_Paint from PIC->Backdrop, or from the kind's default
 * picture when there is no backdrop. OK runs Save, which fills a copy of ThisObject from the
 * fields and, only after SaveEdits succeeds, writes it back, emits Saved and closes.
 */
#include "editors/WINDOW_Contact.h"

#include "core/Fendrel.h"
#include "core/Pictures.h"
#include "platform/PictureCanvas.h"
#include "platform/ScaleFactor.h"
#include "widgets/FormBuilder.h"
#include "widgets/Sheets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// The design size; every QRect below is a position within it.
const QSize kSheetSize(750, 488);
} // namespace

WINDOW_Contact::WINDOW_Contact(QWidget* parent) : QDialog(parent) {
    widgets::MakeSheet(this, QStringLiteral("Contact"));
    widgets::MakeWhite(this);
    // Fixed, so the sheet cannot be resized and the figures stay where they were placed.
    setFixedSize(kSheetSize);
    _CreateControls0();
    Event_Open();
}

void WINDOW_Contact::_CreateControls0() {
    widgets::FormBuilder b(this, kSheetSize);
    using widgets::kCaption;

    BUTTON_Ok = b.Button({"BUTTON_Ok", QRect(568, 448, 162, 20)}, QStringLiteral("OK"), 0);
    // As the default button, OK is pressed by Enter in any line field.
    BUTTON_Ok->setDefault(true);
    BUTTON_Cancel = b.Button({"BUTTON_Cancel", QRect(20, 448, 90, 20)}, QStringLiteral("Cancel"), 1);
    TEXT_Header = b.Label({"TEXT_Header", QRect(20, 14, 536, 32)}, QStringLiteral("New Contact"),
                          widgets::kSheetHeader);

    // Remarks, right column.
    INPUT_Description =
        b.Remarks({"INPUT_Description", QRect(359, 236, 371, 174)}, 13, Qt::ScrollBarAlwaysOn);
    TEXT_Description =
        b.Label({"TEXT_Description", QRect(359, 214, 371, 20)}, QStringLiteral("Remarks"), kCaption);

    // The names of a person.
    INPUT_Title = b.Field({"INPUT_Title", QRect(20, 80, 113, 22)}, 2);
    TEXT_Title = b.Label({"TEXT_Title", QRect(20, 58, 113, 20)}, QStringLiteral("Title"), kCaption);
    INPUT_Vorname = b.Field({"INPUT_Vorname", QRect(145, 80, 202, 22)}, 3);
    TEXT_Vorname = b.Label({"TEXT_Vorname", QRect(145, 58, 202, 20)}, QStringLiteral("Vorname"), kCaption);
    INPUT_Nachname = b.Field({"INPUT_Nachname", QRect(359, 80, 224, 22)}, 4);
    TEXT_Nachname = b.Label({"TEXT_Nachname", QRect(359, 58, 197, 20)}, QStringLiteral("Nachname"), kCaption);

    // Company and web site.
    INPUT_Firma = b.Field({"INPUT_Firma", QRect(20, 136, 327, 22)}, 5);
    TEXT_Firma = b.Label({"TEXT_Firma", QRect(20, 114, 255, 20)}, QStringLiteral("Firma"), kCaption);
    INPUT_Website = b.Field({"INPUT_Website", QRect(359, 136, 224, 22)}, 8);
    TEXT_Website = b.Label({"TEXT_Website", QRect(359, 114, 224, 20)}, QStringLiteral("Website"), kCaption);

    // Numbers and e-mail, left column.
    INPUT_Telefon = b.Field({"INPUT_Telefon", QRect(20, 288, 327, 22)}, 10);
    TEXT_Telefon = b.Label({"TEXT_Telefon", QRect(20, 266, 255, 20)}, QStringLiteral("Phone"), kCaption);
    INPUT_Telefax = b.Field({"INPUT_Telefax", QRect(20, 338, 327, 22)}, 11);
    TEXT_Telefax = b.Label({"TEXT_Telefax", QRect(20, 316, 255, 20)}, QStringLiteral("Fax"), kCaption);
    INPUT_Mobile = b.Field({"INPUT_Mobile", QRect(20, 388, 327, 22)}, 12);
    TEXT_Mobile = b.Label({"TEXT_Mobile", QRect(20, 366, 255, 20)}, QStringLiteral("Mobile"), kCaption);
    INPUT_Email = b.Field({"INPUT_Email", QRect(20, 236, 327, 22)}, 9);
    TEXT_Email = b.Label({"TEXT_Email", QRect(20, 214, 327, 20)}, QStringLiteral("Email"), kCaption);

    // The picture.
    PIC = b.Canvas({"PIC", QRect(602, 80, 128, 128)});
    // Drawing is handed to PIC_Paint; the lambda captures this.
    PIC->Paint = [this](QPainter& g) { PIC_Paint(g); };

    // The second company line and the kind.
    INPUT_Firma2ndLine = b.Field({"INPUT_Firma2ndLine", QRect(20, 160, 327, 22)}, 6);
    INPUT_NaturalPerson =
        b.CheckBox({"INPUT_NaturalPerson", QRect(20, 182, 327, 20)}, QStringLiteral("Company is person"), 7);

    // The address-book card's identifier, kept out of sight above the sheet.
    INPUT_CustomerNumber = b.Field({"INPUT_CustomerNumber", QRect(0, -57, 224, 22)}, 26);
    INPUT_CustomerNumber->setEnabled(false);
    INPUT_CustomerNumber->setFocusPolicy(Qt::NoFocus);
    INPUT_CustomerNumber->hide();
    TEXT_CustomerNumber =
        b.Label({"TEXT_CustomerNumber", QRect(0, -79, 197, 20)}, QStringLiteral("Number"), kCaption);
    TEXT_CustomerNumber->hide();

    b.ChainTabs();

    connect(BUTTON_Ok, &QPushButton::clicked, this, &WINDOW_Contact::BUTTON_Ok_Action);
    connect(BUTTON_Cancel, &QPushButton::clicked, this, &WINDOW_Contact::BUTTON_Cancel_Action);
    // A click by the user, not a state set from code.
    connect(INPUT_NaturalPerson, &QCheckBox::clicked, this, &WINDOW_Contact::INPUT_NaturalPerson_Action);
}

void WINDOW_Contact::Event_Open() {
    // The texts come first; ClearContactData then sets the default picture and the focus.
    SetLanguage();
    ClearContactData();
}

void WINDOW_Contact::SetLanguage() {
    TEXT_Title->setText(Fendrel::TEXT_Title());
    TEXT_Firma->setText(Fendrel::TEXT_Company());
    TEXT_Vorname->setText(Fendrel::TEXT_Firstname());
    TEXT_Nachname->setText(Fendrel::TEXT_Familyname());
    TEXT_Website->setText(Fendrel::TEXT_Website());
    TEXT_Email->setText(Fendrel::TEXT_Email());
    TEXT_Telefon->setText(Fendrel::TEXT_Phone());
    TEXT_Telefax->setText(Fendrel::TEXT_Fax());
    TEXT_Mobile->setText(Fendrel::TEXT_Mobile());
    TEXT_Description->setText(Fendrel::TEXT_Remarks());
    INPUT_NaturalPerson->setText(Fendrel::TEXT_NaturalPerson());
    BUTTON_Cancel->setText(Fendrel::BUTTON_Cancel());
    BUTTON_Ok->setText(Fendrel::BUTTON_Save());
}

void WINDOW_Contact::ClearContactData() {
    INPUT_Title->setFocus();
    // A new sheet starts with the person picture, matching the unchecked box below.
    PIC->Backdrop = platform::PictureForScale(user_male128(), user_male128x2(), ScalingFactor());
    for (QLineEdit* field : {INPUT_Vorname, INPUT_Nachname, INPUT_Firma, INPUT_Firma2ndLine})
        field->clear();
    INPUT_NaturalPerson->setChecked(false);
    for (QLineEdit* field :
         {INPUT_Website, INPUT_Email, INPUT_Mobile, INPUT_Telefon, INPUT_Telefax, INPUT_CustomerNumber})
        field->clear();
    INPUT_Description->clear();
    // update() schedules a repaint so the new Backdrop shows.
    PIC->update();
}

void WINDOW_Contact::AssignObject(ContactPtr contact) {
    // A null contact leaves ThisObject and every field unchanged.
    if (!contact)
        return;
    ThisObject = contact;
    const OBJECT_Contact& c = *contact;
    INPUT_Title->setText(c.Titel);
    INPUT_Vorname->setText(c.Vorname);
    INPUT_Nachname->setText(c.Nachname);
    INPUT_Firma->setText(c.Firma);
    INPUT_Firma2ndLine->setText(c.Firma2ndLine);

    // Setting the box from code runs no action, so the kind's state is applied here.
    INPUT_NaturalPerson->setChecked(c.NaturalPerson);
    // For a company this empties and disables the title and names just filled in, so a later Save
    // stores them empty; it also puts up the kind's default picture.
    ShowKind(c.NaturalPerson);
    if (c.NaturalPerson)
        INPUT_Title->setFocus();
    else
        INPUT_Firma->setFocus();

    // Coming after ShowKind, the contact's own picture replaces the kind's default; a null or
    // empty image keeps the default.
    if (c.Image && !c.Image->isNull())
        PIC->Backdrop = std::make_shared<QImage>(*c.Image);

    INPUT_Website->setText(c.Website);
    INPUT_Email->setText(c.Email);
    INPUT_Mobile->setText(c.Mobile);
    INPUT_Telefon->setText(c.Telefon);
    INPUT_Telefax->setText(c.Telefax);
    INPUT_CustomerNumber->setText(c.CustomerNumber);
    INPUT_Description->setPlainText(c.Description);
    PIC->update();

    // A positive Identifier marks a stored contact; 0 or less titles the sheet as a new one.
    Edit(c.Identifier > 0);
}

void WINDOW_Contact::Edit(bool existing) {
    const QString title = existing ? Fendrel::TEXT_EditContact() : Fendrel::TEXT_NewContact();
    setWindowTitle(title);
    TEXT_Header->setText(title);
}

void WINDOW_Contact::ShowKind(bool person) {
    const double factor = ScalingFactor();
    PIC->Backdrop = person ? platform::PictureForScale(user_male128(), user_male128x2(), factor)
                           : platform::PictureForScale(factory128(), factory128x2(), factor);
    for (QLineEdit* field : {INPUT_Title, INPUT_Vorname, INPUT_Nachname}) {
        // A company has no personal names; a person's fields come back empty.
        if (!person)
            field->clear();
        field->setEnabled(person);
    }
    PIC->update();
}

void WINDOW_Contact::INPUT_NaturalPerson_Action() {
    ShowKind(INPUT_NaturalPerson->isChecked());
}

std::shared_ptr<QImage> WINDOW_Contact::Picture() const {
    return PIC->Backdrop;
}

void WINDOW_Contact::PIC_Paint(QPainter& g) {
    // Nothing is drawn until a contact is assigned, even though ClearContactData already set a
    // backdrop.
    if (!ThisObject)
        return;
    const QRect canvas(QPoint(0, 0), PIC->size());
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    if (const auto& backdrop = PIC->Backdrop; backdrop && !backdrop->isNull()) {
        // The whole picture, scaled to the canvas, whatever its size and the display's scale.
        g.drawImage(canvas, *backdrop);
        return;
    }
    // At a factor above 1.0, for example 2.0, the x2 picture is scaled into the canvas rectangle;
    // at 1.0 or less the plain picture is drawn unscaled at the top-left corner.
    const bool twin = ScalingFactor() > 1.0;
    // The fallback follows the stored contact's kind, not the current state of the check box.
    const PicturePtr fallback = ThisObject->NaturalPerson ? (twin ? user_male128x2() : user_male128())
                                                          : (twin ? factory128x2() : factory128());
    if (!fallback || fallback->isNull())
        return;
    if (twin)
        g.drawImage(canvas, *fallback);
    else
        g.drawImage(QPoint(0, 0), *fallback);
}

void WINDOW_Contact::BUTTON_Ok_Action() {
    Save();
}

void WINDOW_Contact::BUTTON_Cancel_Action() {
    // Closes without saving; ThisObject stays as it was.
    reject();
}

void WINDOW_Contact::Save() {
    // Without a contact, OK does nothing and the sheet stays open.
    if (!ThisObject)
        return;
    // The fields go into a copy: a save that fails leaves the shown contact as it was.
    OBJECT_Contact edited = *ThisObject;
    edited.Titel = INPUT_Title->text();
    edited.Vorname = INPUT_Vorname->text();
    edited.Nachname = INPUT_Nachname->text();
    edited.Firma = INPUT_Firma->text();
    edited.Firma2ndLine = INPUT_Firma2ndLine->text();
    edited.NaturalPerson = INPUT_NaturalPerson->isChecked();
    edited.Website = INPUT_Website->text();
    edited.Email = INPUT_Email->text();
    edited.Mobile = INPUT_Mobile->text();
    edited.Telefon = INPUT_Telefon->text();
    edited.Telefax = INPUT_Telefax->text();
    edited.CustomerNumber = INPUT_CustomerNumber->text();
    edited.Description = widgets::RemarksText(INPUT_Description);

    // A contact with a picture of its own stores what the canvas shows; one without gets
    // the double-resolution person picture, a company as well.
    if (edited.Image && !edited.Image->isNull()) {
        // With no picture on the canvas, the contact keeps the image it already had.
        if (PIC->Backdrop && !PIC->Backdrop->isNull())
            edited.Image = *PIC->Backdrop;
    } else if (const PicturePtr fallback = user_male128x2(); fallback && !fallback->isNull()) {
        edited.Image = *fallback;
    }

    // The columns the sheet does not show stay as stored, and nothing is written once
    // another writer has changed one that it shows since the sheet was given the contact.
    if (const records::SaveResult saved = edited.SaveEdits(*ThisObject); !saved) {
        widgets::SayWhyNotSaved(this, saved);
        return;
    }
    *ThisObject = edited;
    // Saved goes out before accept(), so its receivers run while the sheet is still open.
    Q_EMIT Saved();
    accept();
}

double WINDOW_Contact::ScalingFactor() const {
    // Before the sheet has a window of its own, its parent's display decides.
    if (!windowHandle() && parentWidget())
        return platform::ScaleFactor(parentWidget());
    return platform::ScaleFactor(this);
}
