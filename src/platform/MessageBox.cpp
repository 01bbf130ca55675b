#include "platform/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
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

// What a notice says: one that says the same as one waiting, or as the one up now, is not
// said again (a box left up while the file is held in bursts would be followed by one for
// each burst).
struct Words {
    QString title;
    QString message;
    QString explanation;
    bool operator==(const Words&) const = default;
};

QList<Words>& noticesUp() {
    static QList<Words> notices;
    return notices;
}

struct WaitingNotice {
    QPointer<QWidget> parent;
    bool overWindow = false; // it had a parent, which may have closed since
    Words words;
    QString buttonText;
};

QList<WaitingNotice>& waitingNotices() {
    static QList<WaitingNotice> notices;
    return notices;
}

bool Said(const Words& words) {
    return noticesUp().contains(words) ||
           std::any_of(waitingNotices().cbegin(), waitingNotices().cend(),
                       [&words](const WaitingNotice& notice) { return notice.words == words; });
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

void ShowNotice(QWidget* parent, const Words& words, const QString& buttonText) {
    if (Ask(words.message, words.explanation))
        return;
    QMessageBox box(parent);
    SetUp(box, parent, words.title, words.message, words.explanation);
    QPushButton* ok = box.addButton(buttonText, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    const BoxUp up;
    noticesUp().append(words);
    box.exec();
    noticesUp().removeLast();
}

// The program's main window, where there is one that is shown.
QWidget* MainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

// Over the window that asked; where that has closed meanwhile, over the main window. Not the
// active one: right after a box has closed no window is.
QWidget* ParentOf(const WaitingNotice& notice) {
    if (!notice.overWindow)
        return nullptr;
    if (notice.parent && notice.parent->isVisible())
        return notice.parent;
    return MainWindow();
}

// The notices that waited, oldest first, one after the other, once no box is up.
void ShowWaitingNotices() {
    while (boxesUp == 0 && !waitingNotices().isEmpty()) {
        const WaitingNotice notice = waitingNotices().takeFirst();
        ShowNotice(ParentOf(notice), notice.words, notice.buttonText);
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
    const Words words{title, message, explanation};
    if (boxesUp > 0) {
        if (!Said(words))
            waitingNotices().append({parent, parent != nullptr, words, buttonText});
        return;
    }
    ShowNotice(parent, words, buttonText);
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
