#pragma once
// The program's message boxes: the confirmation question (caution icon, a title, a message
// with its explanation, and Yes / No with No as the default) and the notice with one
// button, both shown window-modal over their parent. Tests answer them in advance with
// setNextAnswer; any answer closes a notice.

#include <QString>

class QDialog;
class QWidget;

namespace platform {

class MessageBox {
  public:
    enum Answer { Yes, No };

    // True when the user chose Yes; any other way of leaving the question counts as No.
    static bool Confirm(QWidget* parent, const QString& title, const QString& message,
                        const QString& explanation, const QString& yesText, const QString& noText);

    // A notice that something is wrong, with one button. Asked for while another box is up,
    // it comes up once that one has closed (this call returns at once then), over the window
    // that asked or, where that has closed meanwhile, over the main window; nothing when one
    // saying the same is up or waiting already.
    static void Warn(QWidget* parent, const QString& title, const QString& message,
                     const QString& explanation, const QString& buttonText);

    // Shows a sheet that stands where a box would (the welcome): it counts as a box while it
    // is up, so that a notice asked for meanwhile comes once it has closed. Its result.
    static int ShowAsBox(QDialog& sheet);

    // The next box returns this answer without showing anything.
    static void setNextAnswer(Answer answer);
    static void clearNextAnswer();
    // The message and explanation of the last box (shown or answered in advance), and how
    // many boxes there were.
    static QString lastMessage();
    static QString lastExplanation();
    static int questionCount();
};

} // namespace platform
