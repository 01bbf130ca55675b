#include "platform/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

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

// The boxes up now. A notice asked for while one is up (one found by a step that a box
// interrupted, say) waits until the last has closed, and then comes up on its own: two boxes
// stacked hide the first, and the key that closes the upper one was meant for the other.
int boxesUp = 0;

class BoxUp {
  public:
    BoxUp() { ++boxesUp; }
    ~BoxUp() { --boxesUp; }
    BoxUp(const BoxUp&) = delete;
    BoxUp& operator=(const BoxUp&) = delete;
};

struct WaitingNotice {
    QPointer<QWidget> parent;
    bool overWindow = false; // it had a parent, which may have closed since
    QString title;
    QString message;
    QString explanation;
    QString buttonText;
};

QList<WaitingNotice>& waitingNotices() {
    static QList<WaitingNotice> notices;
    return notices;
}

// The caution icon, the texts, and window-modal over a parent.
void SetUp(QMessageBox& box, QWidget* parent, const QString& title, const QString& message,
           const QString& explanation) {
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(message);
    box.setInformativeText(explanation);
    if (parent)
        box.setWindowModality(Qt::WindowModal);
}

void ShowNotice(QWidget* parent, const QString& title, const QString& message, const QString& explanation,
                const QString& buttonText) {
    if (Ask(message, explanation))
        return;
    QMessageBox box(parent);
    SetUp(box, parent, title, message, explanation);
    QPushButton* ok = box.addButton(buttonText, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    const BoxUp up;
    box.exec();
}

// The notices that waited, one after the other, once no box is up.
void ShowWaitingNotices() {
    while (boxesUp == 0 && !waitingNotices().isEmpty()) {
        const WaitingNotice notice = waitingNotices().takeFirst();
        // Over the window that asked; where that has closed meanwhile, over the active one.
        QWidget* parent = notice.parent       ? notice.parent.data()
                          : notice.overWindow ? QApplication::activeWindow()
                                              : nullptr;
        ShowNotice(parent, notice.title, notice.message, notice.explanation, notice.buttonText);
    }
}
} // namespace

bool MessageBox::Confirm(QWidget* parent, const QString& title, const QString& message,
                         const QString& explanation, const QString& yesText, const QString& noText) {
    if (const std::optional<Answer> answer = Ask(message, explanation))
        return *answer == Yes;

    QMessageBox box(parent);
    SetUp(box, parent, title, message, explanation);
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    {
        const BoxUp up;
        box.exec();
    }
    const bool chosen = box.clickedButton() == yes;
    ShowWaitingNotices();
    return chosen;
}

void MessageBox::Warn(QWidget* parent, const QString& title, const QString& message,
                      const QString& explanation, const QString& buttonText) {
    if (boxesUp > 0) {
        waitingNotices().append({parent, parent != nullptr, title, message, explanation, buttonText});
        return;
    }
    ShowNotice(parent, title, message, explanation, buttonText);
    ShowWaitingNotices();
}

int MessageBox::ShowAsBox(QDialog& sheet) {
    int result = 0;
    {
        const BoxUp up;
        result = sheet.exec();
    }
    ShowWaitingNotices();
    return result;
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
