#include "platform/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <optional>

namespace platform {

namespace {
std::optional<MessageBox::Answer> nextAnswer;
QString lastAskedMessage;
int askedCount = 0;
} // namespace

bool MessageBox::Confirm(QWidget* parent, const QString& title, const QString& message,
                         const QString& explanation, const QString& yesText, const QString& noText) {
    lastAskedMessage = message;
    ++askedCount;
    if (nextAnswer) {
        const Answer answer = *nextAnswer;
        nextAnswer.reset();
        return answer == Yes;
    }

    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(message);
    box.setInformativeText(explanation);
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == yes;
}

void MessageBox::setNextAnswer(Answer answer) {
    nextAnswer = answer;
}

void MessageBox::clearNextAnswer() {
    nextAnswer.reset();
}

QString MessageBox::lastMessage() {
    return lastAskedMessage;
}

int MessageBox::questionCount() {
    return askedCount;
}

} // namespace platform
