#pragma once
// The one confirmation question of the program: caution icon, a title, a message with its
// explanation, and Yes / No with No as the default, shown window-modal over its parent.
// Tests answer it in advance with setNextAnswer.

#include <QString>

class QWidget;

namespace platform {

class MessageBox {
  public:
    enum Answer { Yes, No };

    // True when the user chose Yes; any other way of leaving the question counts as No.
    static bool Confirm(QWidget* parent, const QString& title, const QString& message,
                        const QString& explanation, const QString& yesText, const QString& noText);

    // The next Confirm returns this answer without showing anything.
    static void setNextAnswer(Answer answer);
    static void clearNextAnswer();
    // The message of the last question asked (shown or answered in advance).
    static QString lastMessage();
    static int questionCount();
};

} // namespace platform
