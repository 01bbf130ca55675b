#include "platform/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include <optional>

namespace platform {

namespace {
std::optional<MessageBox::Answer> nextAnswer;
QString lastAskedMessage;
QString lastAskedExplanation;
int askedCount = 0;

// Counts the box and takes the answer given in advance, if there is one.
std::optional<MessageBox::Answer> Ask(const QString& message, const QString& explanation) {
    lastAskedMessage = message;
    lastAskedExplanation = explanation;
    ++askedCount;
    std::optional<MessageBox::Answer> answer = nextAnswer;
    nextAnswer.reset();
    return answer;
}
} // namespace

bool MessageBox::Confirm(QWidget* parent, const QString& title, const QString& message,
                         const QString& explanation, const QString& yesText, const QString& noText) {
    if (const std::optional<Answer> answer = Ask(message, explanation))
        return *answer == Yes;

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

void MessageBox::Warn(QWidget* parent, const QString& title, const QString& message,
                      const QString& explanation, const QString& buttonText) {
    if (Ask(message, explanation))
        return;
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(message);
    box.setInformativeText(explanation);
    QPushButton* ok = box.addButton(buttonText, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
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

QString MessageBox::lastExplanation() {
    return lastAskedExplanation;
}

int MessageBox::questionCount() {
    return askedCount;
}

} // namespace platform
